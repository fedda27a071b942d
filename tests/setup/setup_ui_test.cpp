// The installer's windows offscreen: the accelerators, the about text, and a whole
// install of build/dist into a temporary home driven through the Install buttons, after
// which the menu entry starts the installed ov, and an install over it that keeps the
// user's own files.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "common/env_guard.h"
#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "desktop_entry_check.h"
#include "setup/setup_inf.h"
#include "setup/ui/setup_windows.h"

namespace fs = std::filesystem;

namespace ov::setup {
namespace {

// Qt needs the application object before the first widget, so each SetupUi test calls this first.
// WhenModal also makes it the parent of its timers.
QApplication& App() { return ov::test::TestApplication(); }

// Calls f on the open modal dialog once it is there, every 20 ms until f says done.
void WhenModal(std::function<bool(QWidget*)> f) {
    // Arm this before the action that opens the dialog. A modal dialog keeps its caller waiting in
    // a nested event loop, and this timer is what runs inside that loop. The lambda holds a copy
    // of f, but f may refer to the caller's locals, so the dialog has to come up before the caller
    // returns.
    auto* timer = new QTimer(&App());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
        QWidget* w = QApplication::activeModalWidget();
        // Deletion is put off because the timer is still emitting the signal that runs this
        // lambda. Deleting it on the spot would destroy the lambda, and f with it, in mid-call.
        // While f returns false the timer stays and asks again.
        if (w && f(w)) timer->deleteLater();
    });
    timer->start(20);
}

TEST(SetupUi, AcceleratorsAndAbout) {
    App();
    InstallMainWindow w(QStringLiteral("/nonexistent"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.objectName(), "ModemInstall");
    EXPECT_EQ(w.windowTitle(), "Orvane 1.0 Install");
    EXPECT_EQ(w.Button(0)->height(), 200);
    // The third button starts at twice the rounded-down third of the width. At a width of 641 the
    // third is 213 and the button starts at 426, where 2 * 641 / 3 would give 427.
    EXPECT_EQ(w.Button(2)->x(), 2 * (w.width() / 3));
    QString about;
    // The key press below returns only after the dialog has closed, so about is filled by the time
    // it is checked. If no dialog came up it would still be empty and the first check would fail.
    WhenModal([&](QWidget* d) {
        about = d->objectName() + ":" + d->findChild<QLabel*>("aboutText")->text();
        static_cast<QDialog*>(d)->accept();
        return true;
    });
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(about.startsWith("ABOUT_INSTALL_DIALOG:"));
    EXPECT_TRUE(about.contains("orvane-ov.desktop")) << about.toStdString();
    EXPECT_FALSE(about.contains("No files will be placed outside"));
    // Alt accelerators are matched against the active window, so the main window has to be active
    // again after a dialog closes before the next key is sent.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QString box;
    // The text is gathered from all labels of the box, so the check does not depend on which label
    // holds the path.
    WhenModal([&](QWidget* d) {
        for (QLabel* l : d->findChildren<QLabel*>()) box += l->text();
        d->close();
        return true;
    });
    QTest::keyClick(&w, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(box.contains("/nonexistent/SETUP.INF")) << box.toStdString();
    // A picture is saved only when OV_SCREENSHOT_DIR is set; the checks do not depend on it.
    if (const char* dir = getenv("OV_SCREENSHOT_DIR"))
        w.grab().save(QString::fromLocal8Bit(dir) + "/setup-main-window.png");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(w.isVisible());
}

// Starts argv in dir; the process id, or -1.
pid_t Start(const std::vector<std::string>& args, const std::string& dir) {
    // The pointers refer to the strings in args, which outlive the call, and the list must end in
    // a null pointer. args must hold at least the program's path, since v[0] is what gets started.
    std::vector<char*> v;
    for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The directory changes in the child only; the test process keeps its own, which other tests
    // in it share.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = -1;
    // posix_spawn does no PATH search, so args[0] must be a path. It returns an error number
    // instead of setting errno. The child gets the environment as it stands at this call, and the
    // caller has to wait for the process.
    const int rc = posix_spawn(&pid, v[0], &fa, nullptr, v.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Installs dist into ~/Orvane through the main window and the install dialog, as a
// user would: Install Menu, then Enter for Install with the proposed destination,
// then Enter for OK. "" when the dialog finished, else what it showed; notice gets the finished
// dialog's notice when it is shown.
std::string InstallThroughTheWindows(const std::string& dist, QString* notice = nullptr) {
    InstallMainWindow w(QString::fromStdString(dist));
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return "the main window was not shown";
    std::string error;
    bool finished = false;
    bool installPressed = false;
    // The click that opens the dialog does not return while the dialog is open, so the limit is
    // checked at each poll, where Cancel can still end the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<InstallDialog*>(widget);
        if (!dialog) return false;
        const DialogState& s = dialog->Core().State();
        if (!s.error.empty() || std::chrono::steady_clock::now() > deadline) {
            // The message is taken before Cancel is clicked, as the click may close the dialog. An
            // error of the install itself takes precedence over the time limit.
            error = s.error.empty() ? "timed out" : s.error;
            dialog->CancelButton()->click();
            return true;
        }
        // Driven from the keyboard: Enter presses the step's default button, in the
        // destination field as on the dialog.
        if (dialog->OkButton()->isVisible()) {
            finished = true;
            // The notice is read before Enter closes the dialog. When none is visible, *notice
            // keeps the value the caller gave it.
            if (notice && dialog->NoticeText()->isVisible()) *notice = dialog->NoticeText()->text();
            if (const char* dir = getenv("OV_SCREENSHOT_DIR"))
                dialog->grab().save(QString::fromLocal8Bit(dir) + "/INSTALL_DIALOG.png");
            QTest::keyClick(dialog, Qt::Key_Return);
            return true;
        }
        // Enter goes out once the dialog has its text about the places and shows both the button
        // and the field. installPressed limits it to one press, since these conditions may still
        // hold at the next poll 20 ms later.
        if (!s.placesStatus.empty() && dialog->InstallButton()->isVisible() &&
            dialog->DestinationField()->isVisible() && !installPressed) {
            EXPECT_EQ(dialog->DestinationField()->text(), "~/Orvane");
            installPressed = true;
            QTest::keyClick(dialog->DestinationField(), Qt::Key_Return);
        }
        return false;
    });
    // Returns when the dialog has closed, so the locals the lambda refers to are still alive at
    // each poll.
    QTest::mouseClick(w.Button(0), Qt::LeftButton);
    if (!finished && error.empty()) error = "the install dialog did not finish";
    // Reaching OK without the key press counts as a failure too: nothing may be installed before
    // the user confirms the destination.
    if (finished && !installPressed) error = "the install ran without Enter";
    return error;
}

TEST(SetupUi, WholeInstallOfTheDistribution) {
    App();
    const std::string dist = OV_DIST_DIR;
    const ParseResult script = ReadSetupInf(dist);
    if (!script.inf) GTEST_SKIP() << "build the dist target first: " << script.error;
    test::TempDir home("setuphome");
    // HOME points into the temporary directory, and without the two XDG variables the menu files
    // go to .local/share and .config below it, where the checks look. home is declared first so
    // that it outlives the guards.
    test::EnvGuard h("HOME", home.Path().c_str()), d("XDG_DATA_HOME", nullptr),
        c("XDG_CONFIG_HOME", nullptr);

    ASSERT_EQ(InstallThroughTheWindows(dist), "");

    const std::string dest = home.Path() + "/Orvane";
    for (const FileEntry& f : script.inf->files) {
        const std::string sub = SubdirOf(*script.inf, f.destKey);
        // An empty subfolder adds no second slash: ov goes to dest/ov, while ANSIBBS.KTS in
        // VIDEOKEY goes to dest/VIDEOKEY/ANSIBBS.KTS.
        const std::string to = dest + "/" + (sub.empty() ? "" : sub + "/") + f.destFile;
        const std::string from = dist + "/" + f.source;
        EXPECT_EQ(test::ReadText(to), test::ReadText(from)) << to;
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat(to.c_str(), &a), 0) << to;
        ASSERT_EQ(::stat(from.c_str(), &b), 0) << from;
        // The mask drops the file type and keeps the permission bits, among them the execute bit
        // that starting ov below depends on.
        EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << to;
    }
    for (const DstDir& dir : script.inf->dstDirs)
        EXPECT_TRUE(fs::is_directory(dest + "/" + dir.subdir));

    const std::string item = home.Path() + "/.local/share/applications/orvane-ov.desktop";
    const std::string group =
        home.Path() + "/.local/share/desktop-directories/orvane-orvane.directory";
    EXPECT_TRUE(fs::exists(home.Path() + "/.config/menus/applications-merged/orvane-orvane.menu"));
    for (const std::string& f : {item, group}) {
        std::string out;
        const int rc = test::Validate(f, out);
        // A result of 77 is passed over without a verdict; any other result must be 0.
        if (rc != 77) {
            EXPECT_EQ(rc, 0) << f << ": " << out;
        }
    }

    const std::string entry = test::ReadText(item);
    const auto exec = test::ParseExec(test::EntryValue(entry, "Exec").value_or(""));
    ASSERT_TRUE(exec);
    // ov keeps its settings and work folders in the installation.
    ASSERT_EQ(*exec, (std::vector<std::string>{dest + "/ov", "--suite", dest}));
    EXPECT_EQ(test::EntryValue(entry, "Path"), dest);
    // Started with the very command and folder the menu entry gives, as a desktop would do it.
    const pid_t pid = Start(*exec, dest);
    ASSERT_GT(pid, 0);
    // ov is up once it has run for a while without ending.
    int status = 0;
    // Twenty waits of 100 ms make two seconds. With WNOHANG, waitpid gives 0 while the process
    // runs and its id once it has ended.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ov ended by itself, status " << status;
    }
    ::kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // ov has to catch SIGTERM and exit with 0. Being killed by the signal would make WIFEXITED
    // false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// setup run again over an installation: the programs are replaced, the user's own
// modem list and key table stay as they are, the shipped ones go beside them under a
// ".new" name, and the finished dialog says so. The help text the user left as it was
// shipped gets no second copy.
TEST(SetupUi, InstallingAgainKeepsTheUsersModemListAndKeyTable) {
    App();
    const std::string dist = OV_DIST_DIR;
    if (!ReadSetupInf(dist).inf) GTEST_SKIP() << "build the dist target first";
    test::TempDir home("setuphome");
    test::EnvGuard h("HOME", home.Path().c_str()), d("XDG_DATA_HOME", nullptr),
        c("XDG_CONFIG_HOME", nullptr);
    ASSERT_EQ(InstallThroughTheWindows(dist), "");
    const std::string dest = home.Path() + "/Orvane";
    const std::string modems = "My modem, AT&F&C1&D2\r\n";
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once. The five bytes are 00 04 1B 5B 41.
    const std::string keys = std::string("\0\x04\x1b[A", 5) + " my own keys";
    // Each stream is a temporary that closes at the end of its statement, so the changes are on
    // disk before the second install reads them.
    std::ofstream(dest + "/ORV.MDM", std::ios::binary | std::ios::trunc) << modems;
    std::ofstream(dest + "/VIDEOKEY/ANSIBBS.KTS", std::ios::binary | std::ios::trunc) << keys;
    std::ofstream(dest + "/ov", std::ios::binary | std::ios::trunc) << "an older ov";

    QString notice;
    ASSERT_EQ(InstallThroughTheWindows(dist, &notice), "");
    EXPECT_EQ(test::ReadText(dest + "/ORV.MDM"), modems);
    EXPECT_EQ(test::ReadText(dest + "/VIDEOKEY/ANSIBBS.KTS"), keys);
    EXPECT_EQ(test::ReadText(dest + "/ORV.MDM.new"), test::ReadText(dist + "/ORV.MDM"));
    EXPECT_EQ(test::ReadText(dest + "/VIDEOKEY/ANSIBBS.KTS.new"),
              test::ReadText(dist + "/VIDEOKEY/ANSIBBS.KTS"));
    // Compared inside EXPECT_TRUE so that a failure does not print two whole programs.
    EXPECT_TRUE(test::ReadText(dest + "/ov") == test::ReadText(dist + "/ov"))
        << "the program was not replaced";
    EXPECT_EQ(test::ReadText(dest + "/help/ov-help.txt"),
              test::ReadText(dist + "/help/ov-help.txt"));
    EXPECT_FALSE(fs::exists(dest + "/help/ov-help.txt.new"));
    EXPECT_FALSE(fs::exists(dest + "/ov.new"));
    EXPECT_EQ(notice.toStdString(),
              "Your own ORV.MDM and VIDEOKEY/ANSIBBS.KTS are kept as they were; the shipped "
              "ones are beside them as ORV.MDM.new and VIDEOKEY/ANSIBBS.KTS.new.");
}

// A distribution that lacks some of the files its SETUP.INF lists still installs the
// others through the windows, writes the menu entries, and the finished dialog names
// the files left out.
TEST(SetupUi, FilesMissingFromTheDistributionAreSkippedAndNamed) {
    App();
    const std::string built = OV_DIST_DIR;
    const ParseResult script = ReadSetupInf(built);
    if (!script.inf) GTEST_SKIP() << "build the dist target first: " << script.error;
    test::TempDir copy("setupdist");
    const std::string dist = copy.Path() + "/dist";
    // The files are removed from a copy, so the built distribution stays whole for the other
    // tests. The copied SETUP.INF still lists them.
    fs::copy(built, dist, fs::copy_options::recursive);
    // In the order SETUP.INF lists them.
    const std::vector<std::string> lost{"VIDEOKEY/ANSIBBS.KTS", "help/ov-help.txt"};
    // fs::remove gives false for a file that is not there, so a name the distribution no longer
    // has stops the test here.
    for (const std::string& name : lost) ASSERT_TRUE(fs::remove(dist + "/" + name)) << name;
    test::TempDir home("setuphome");
    test::EnvGuard h("HOME", home.Path().c_str()), d("XDG_DATA_HOME", nullptr),
        c("XDG_CONFIG_HOME", nullptr);

    QString notice;
    // Missing files are no error to the dialog: it still reaches OK, and only the notice tells of
    // them.
    ASSERT_EQ(InstallThroughTheWindows(dist, &notice), "");
    EXPECT_EQ(notice.toStdString(), "Not installed: " + lost[0] + " and " + lost[1] +
                                        " are missing from the distribution or cannot be read.");
    const std::string dest = home.Path() + "/Orvane";
    for (const FileEntry& f : script.inf->files) {
        const std::string sub = SubdirOf(*script.inf, f.destKey);
        const std::string to = dest + "/" + (sub.empty() ? "" : sub + "/") + f.destFile;
        if (std::find(lost.begin(), lost.end(), f.source) != lost.end())
            EXPECT_FALSE(fs::exists(to)) << to;
        else
            EXPECT_TRUE(test::ReadText(to) == test::ReadText(dist + "/" + f.source)) << to;
    }
    EXPECT_TRUE(fs::exists(home.Path() + "/.local/share/applications/orvane-ov.desktop"));
    EXPECT_TRUE(
        fs::exists(home.Path() + "/.local/share/desktop-directories/orvane-orvane.directory"));
}

TEST(SetupDist, TheScriptListsEveryFileOnce) {
    const std::string dist = OV_DIST_DIR;
    const std::string text = test::ReadText(dist + "/SETUP.INF");
    if (text.empty()) GTEST_SKIP() << "build the dist target first";
    EXPECT_LE(text.size(), kSetupInfReadSize);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The i > 0 test comes first so that a line feed as the very first byte fails without
            // reading before the text.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a line without CR at " << i;
        }
    }
    const ParseResult r = ParseSetupInf(text);
    ASSERT_TRUE(r.inf) << r.error;
    EXPECT_EQ(r.inf->defDir, "~/Orvane");
    EXPECT_EQ(r.inf->pmGroup, "Orvane");
    EXPECT_EQ(r.inf->pmProgram, "ov");
    EXPECT_EQ(r.inf->pmTitle, "Orvane");
    for (const char* work :
         {"PHONE", "CAPTURE", "SCRIPTS", "SCREENS", "VIDEOKEY", "DNLDS", "UPLDS", "TEMP"})
        EXPECT_TRUE(std::any_of(r.inf->dstDirs.begin(), r.inf->dstDirs.end(), [&](const DstDir& d) {
            return d.subdir == work;
        })) << work;
    // Multisets keep duplicates, so a file listed twice differs from the single one on disk; plain
    // sets would hide that.
    std::multiset<std::string> listed;
    for (const FileEntry& f : r.inf->files) listed.insert(f.source);
    std::multiset<std::string> present;
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) present.insert(fs::relative(e.path(), dist).string());
    // The script lists neither itself nor setup, so both are taken out before comparing.
    present.erase("SETUP.INF");
    present.erase("setup");
    EXPECT_EQ(listed, present);
    // The comparison above would also hold if a file were absent from both sides, so the essential
    // ones are asked for by name.
    for (const char* needed :
         {"ov", "Scrivel", "ORV.MDM", "VIDEOKEY/ANSIBBS.KTS", "help/ov-help.txt"})
        EXPECT_EQ(listed.count(needed), 1u) << needed;
}

TEST(SetupUi, MissingScriptSaysWhatIsWrong) {
    App();
    test::TempDir empty("setupempty");
    InstallMainWindow w(QString::fromStdString(empty.Path()));
    w.show();
    QString shown;
    WhenModal([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>()) shown += l->text();
        box->close();
        return true;
    });
    // Called directly instead of through Alt+I, so the window need not be active. It returns after
    // the box has closed, with shown filled.
    w.InstallCommand();
    EXPECT_TRUE(shown.contains("SETUP.INF")) << shown.toStdString();
    // Part of the system's own text for a file that does not exist, so the box has to give the
    // reason as well as the name.
    EXPECT_TRUE(shown.contains("No such file")) << shown.toStdString();
}

}  // namespace
}  // namespace ov::setup
