// Host mode's first opening of a user file taken over from an older system, through
// the whole program on the offscreen platform: the clear-text passwords are hashed
// under a progress dialog, the work is on disk as it goes, and a quit (a signal, or
// the dialog's Cancel) ends it at once, the next start going on with what is left.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "common/param_name.h"
#include "common/temp_dir.h"
#include "host/password.h"
#include "host/user_file.h"
#include "net_board.h"
#include "platform/atomic_file.h"
#include "platform/spawn.h"

namespace ov::host {
namespace {

namespace fld = config::fld;
using config::Prm;
using testing::Clock;
using testing::SecondsSince;

constexpr int kOldUsers = 60;  // about 0.1 s of hashing each

QProgressDialog* ProgressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
    return nullptr;
}

// The records hashed and those still in clear text, as the file on disk holds them.
struct OnDisk {
    int hashed = 0;
    int clear = 0;
};
OnDisk Stored(const HostFiles& files) {
    OnDisk d;
    for (const UserRecord& u : ReadUserRecords(files)) {
        if (u.name.starts_with("Old User ") && HasPasswordText(u)) ++d.clear;
        if (u.name.starts_with("Old User ") && !HasPasswordText(u) && u.passwordLength > 0)
            ++d.hashed;
    }
    return d;
}

// BBSUSER.DAT as an older system left it: the SysOp and kOldUsers callers whose
// passwords are clear text ("word" and the number in the name).
bool WriteOldUserFile(const HostFiles& files) {
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const UserRecord& u) {
        std::array<uint8_t, kUserRecordSize> image{};
        EncodeUser(u, image);
        bytes.insert(bytes.end(), image.begin(), image.end());
    };
    add(SysOpRecord("Sys Op"));
    for (int i = 0; i < kOldUsers; ++i) {
        UserRecord u = NewCallerRecord("Old User " + std::to_string(i));
        u.passwordText = "word" + std::to_string(i);
        u.passwordLength = static_cast<uint8_t>(u.passwordText.size());
        add(u);
    }
    return platform::WriteFileAtomically(files.PathOf(kUserFile), bytes.data(), bytes.size());
}

struct QuitCase {
    const char* what;
    bool bySignal;  // SIGTERM; otherwise the dialog's Cancel
};

class HostStart : public ::testing::TestWithParam<QuitCase> {};

TEST_P(HostStart, AQuitEndsThePasswordConversionAtOnceAndKeepsItsWork) {
    const QuitCase& c = GetParam();
    testing::Board board("ov-host-start-");
    auto hostAtStart = [](config::ParameterRecord& r) { r.SetByte(fld::kHostAtStartup, 1); };
    board.WriteRecord(hostAtStart);
    const HostFiles files = board.Files();
    ASSERT_TRUE(WriteOldUserFile(files));

    // The first start: a quit once the file on disk holds part of the work.
    OnDisk partial;
    int shownDone = -1;
    double stoppedAfter = -1;
    Clock::time_point quitAt{};
    board.Run(
        [&](double) {
            QProgressDialog* dialog = ProgressDialog();
            if (quitAt == Clock::time_point{}) {
                const OnDisk now = dialog ? Stored(files) : OnDisk{};
                if (!dialog || now.hashed == 0 || now.clear == 0) return false;
                partial = now;
                shownDone = dialog->value();
                quitAt = Clock::now();
                if (c.bySignal) return true;
                QMetaObject::invokeMethod(dialog, "cancel", Qt::QueuedConnection);
                return false;
            }
            // The dialog goes at the click; host mode gives up once the work stopped.
            if (Prm().Byte(fld::kHostAtStartup) != 0) return false;
            stoppedAfter = SecondsSince(quitAt);
            return true;
        },
        60, false);
    if (c.bySignal && quitAt != Clock::time_point{}) stoppedAfter = SecondsSince(quitAt);
    ASSERT_GE(shownDone, 0) << "the file on disk never held part of the work";
    EXPECT_GE(stoppedAfter, 0.0);
    EXPECT_LT(stoppedAfter, 1.0) << "the conversion went on after the quit";
    const OnDisk kept = Stored(files);
    EXPECT_EQ(kept.hashed + kept.clear, kOldUsers) << "records lost";
    EXPECT_GE(kept.hashed, shownDone) << "converted work thrown away";
    EXPECT_GT(kept.clear, 0) << "the conversion ran to its end";
    std::printf("%s: %d of %d hashed at the quit, %.2f s to stop, %d kept\n", c.what, shownDone,
                kOldUsers, stoppedAfter, kept.hashed);

    // The next start goes on with what is left, and then the board waits.
    if (!c.bySignal) board.WriteRecord(hostAtStart);
    int resumedTotal = -1;
    const bool hostUp = board.Run(
        [&](double) {
            if (QProgressDialog* dialog = ProgressDialog()) resumedTotal = dialog->maximum();
            return board.Program()->InMainLoop() && Stored(files).clear == 0 &&
                   Prm().Byte(fld::kHostAtStartup) == 1;
        },
        60, false);
    EXPECT_TRUE(hostUp);
    EXPECT_EQ(resumedTotal, kept.clear) << "the conversion began again";
    for (const UserRecord& u : ReadUserRecords(files)) {
        if (!u.name.starts_with("Old User ")) continue;
        EXPECT_TRUE(CheckPassword(u, "WORD" + u.name.substr(9))) << u.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Quits, HostStart,
                         ::testing::Values(QuitCase{.what = "a quit signal", .bySignal = true},
                                           QuitCase{.what = "the dialog's Cancel",
                                                    .bySignal = false}),
                         ov::test::NameFromWhat{});

// The real ov killed (SIGKILL: nothing of it runs) in the middle of the conversion:
// what was stored before is in the user file, every record whole.
TEST(HostStartKilled, AKilledConversionLeavesTheWorkStoredBefore) {
    testing::Board board("ov-host-killed-");
    board.WriteRecord([](config::ParameterRecord& r) { r.SetByte(fld::kHostAtStartup, 1); });
    const HostFiles files = board.Files();
    ASSERT_TRUE(WriteOldUserFile(files));
    ov::test::TempDir home{"ov-host-killed-home-"};
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, files.Directory().c_str(), IN_MOVED_TO), 0);
    platform::SpawnResult ov =
        platform::Spawn({"env", "QT_QPA_PLATFORM=offscreen", "HOME=" + home.Path(),
                         "OV_SUITE_DIR=" + files.Directory(), OV_BIN_DIR "/ov"},
                        files.Directory(), platform::ProcessGroup::kOwn);
    ASSERT_GT(ov.pid, 0);
    const int ended = platform::OpenPidFd(ov.pid);
    // Each store renames a copy over the file: looked at after each, until one holds
    // part of the work.
    OnDisk partial;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end && !(partial.hashed > 0 && partial.clear > 0)) {
        pollfd fds[2] = {{.fd = watch, .events = POLLIN, .revents = 0},
                         {.fd = ended, .events = POLLIN, .revents = 0}};
        if (::poll(fds, ended >= 0 ? 2 : 1, 1000) < 0) break;
        if (fds[1].revents != 0) break;  // ov ended by itself
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {}
        partial = Stored(files);
    }
    ::kill(-ov.pid, SIGKILL);
    platform::WaitChild(ov.pid);
    if (ended >= 0) ::close(ended);
    ::close(watch);
    ASSERT_TRUE(partial.hashed > 0 && partial.clear > 0)
        << "the file never held part of the work: " << partial.hashed << " hashed";
    const OnDisk kept = Stored(files);
    EXPECT_EQ(kept.hashed + kept.clear, kOldUsers) << "records lost";
    EXPECT_GE(kept.hashed, partial.hashed) << "stored work lost";
    std::printf("killed with %d of %d stored hashed\n", kept.hashed, kOldUsers);
    for (const UserRecord& u : ReadUserRecords(files)) {
        if (!u.name.starts_with("Old User ")) continue;
        EXPECT_TRUE(CheckPassword(u, "WORD" + u.name.substr(9))) << u.name;
    }
}

}  // namespace
}  // namespace ov::host
