/*
 * Drives the Qt message boxes, file dialogs and quit signals through real modal dialogs without a
 * person at the screen. A dialog call blocks in its own event loop, so each test first arms a
 * timer with WhenModal; the timer finds the open dialog, inspects it and closes it, and only then
 * does the blocked call return. Objects installed globally, such as the boxes, the dialogs and the
 * signal handler, refer to locals of the test and are removed before it ends.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <functional>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/quit_signals.h"

namespace ov::platform {
namespace {

// Widgets need an application object to exist first, so every test here calls this before it
// builds any.
QApplication& App() { return ov::test::TestApplication(); }

// Runs act on the modal widget once it is up (polled from the dialog's own loop).
void WhenModal(std::function<void(QWidget*)> act) {
    // Must be armed before the call that opens the dialog, because that call does not return until
    // the dialog closes.
    auto* timer = new QTimer(&App());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopping first keeps act to a single run even if it lets events be processed. The
            // timer is deleted later, not here, because this lambda is running from its own
            // timeout signal.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

void Click(QWidget* w, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_TRUE(box);
    box->button(which)->click();
}

TEST(PlatformQtMessageBoxes, ShowsTheRequestAndReturnsThePressedButton) {
    App();
    QtMessageBoxes boxes;
    struct Row {
        BoxButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    } rows[] = {
        {.buttons = BoxButtons::Ok, .press = QMessageBox::Ok, .result = kIdOk},
        {.buttons = BoxButtons::OkCancel, .press = QMessageBox::Cancel, .result = kIdCancel},
        {.buttons = BoxButtons::YesNo, .press = QMessageBox::No, .result = kIdNo},
        {.buttons = BoxButtons::YesNoCancel, .press = QMessageBox::Yes, .result = kIdYes},
    };
    for (const Row& r : rows) {
        QString title, text;
        QMessageBox::Icon icon{};
        // Title, text and icon are copied out while the box is open, so the checks after Show do
        // not depend on the box still existing.
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            Click(w, r.press);
        });
        EXPECT_EQ(boxes.Show(BoxRequest{"", "Hardware not present\r\n\r\non COM2", BoxIcon::Stop,
                                        r.buttons}),
                  r.result);
        // The request has an empty title, which is shown as "Error". Below, each CR LF pair in the
        // text has become a single LF.
        EXPECT_EQ(title, QStringLiteral("Error"));
        EXPECT_EQ(text, QStringLiteral("Hardware not present\n\non COM2"));
        EXPECT_EQ(icon, QMessageBox::Critical);
    }
    WhenModal([](QWidget* w) { Click(w, QMessageBox::Ok); });
    InstallMessageBoxes(&boxes);
    EXPECT_EQ(ShowMessageBox("OV.PRM to OV.OLD", "renamed", BoxIcon::Information), kIdOk);
    // The installed pointer refers to a local, so it is cleared before boxes goes out of scope.
    InstallMessageBoxes(nullptr);
}

TEST(PlatformQtFileDialogs, OpenStartsInTheDirectoryAndReturnsTheChoice) {
    App();
    test::TempDir dir;
    dir.Write("PHONE/ORV.PHO");
    dir.Write("PHONE/bbs.pho");
    dir.Write("PHONE/notes.txt");
    QString cwd = QDir::currentPath();
    QtFileDialogs dialogs;
    QString shownDir;
    QStringList filters;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        shownDir = d->directory().absolutePath();
        filters = d->nameFilters();
        d->selectFile(QStringLiteral("bbs.pho"));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(d, "accept");
    });
    FileDialogRequest request;
    request.startDirectory = dir / "phone";  // found whatever its case
    request.filters = {{"(*.*)", "*.*"}, {"(*.PHO)", "*.PHO"}};
    request.filterIndex = 1;
    FileDialogResult r = dialogs.Choose(request);
    EXPECT_EQ(shownDir.toStdString(), dir / "PHONE");
    // Each filter string joins the label and the pattern in brackets: "(*.PHO)" and "*.PHO" give
    // "(*.PHO) (*.PHO)".
    EXPECT_EQ(filters, QStringList({"(*.*) (*.*)", "(*.PHO) (*.PHO)"}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], dir / "PHONE/bbs.pho");
    // Choosing a file in another directory must not move the process's working directory.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(PlatformQtFileDialogs, SaveProposesTheNameAndCancelGivesNothing) {
    App();
    test::TempDir dir;
    QtFileDialogs dialogs;
    InstallFileDialogs(&dialogs);
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // Accepting without touching the selection shows that the proposed name alone yields the
        // full path.
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(ChooseSaveFileName(dir.Path(), "SCREEN.SNA"), dir / "SCREEN.SNA");
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(ChooseOpenFileName(dir.Path()), "");
    InstallFileDialogs(nullptr);
}

TEST(PlatformQuitSignals, ASignalBecomesAnEventEvenInsideAModalLoop) {
    App();
    int got = 0;
    ASSERT_TRUE(InstallQuitSignals([&](int sig) {
        got = sig;
        if (QWidget* w = QApplication::activeModalWidget()) qobject_cast<QDialog*>(w)->reject();
    }));
    WhenModal([](QWidget*) { std::raise(SIGTERM); });
    QtMessageBoxes boxes;
    int r = boxes.Show(BoxRequest{"", "waiting", BoxIcon::None, BoxButtons::YesNo});
    EXPECT_EQ(got, SIGTERM);
    // The handler rejected the box, and a Yes/No box, which has no Cancel button, reports that as
    // No.
    EXPECT_EQ(r, kIdNo);
    got = 0;
    std::raise(SIGINT);
    // No dialog is open now, so nothing runs an event loop; the test has to process events itself
    // before the handler can be called. The bound keeps a lost signal from hanging the test.
    for (int i = 0; i < 100 && !got; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(got, SIGINT);
    // The handler captures got by reference and has to be removed before that local disappears.
    RemoveQuitSignals();
}

}  // namespace
}  // namespace ov::platform
