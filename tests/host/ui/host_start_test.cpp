// Host mode's first opening of a user file taken over from an older system, through
// the whole program on the offscreen platform: the clear-text passwords are hashed
// under a progress dialog, the work is on disk as it goes, and a quit (a signal, or
// the dialog's Cancel) ends it at once, the next start going on with what is left.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "common/param_name.h"
#include "host/password.h"
#include "host/user_file.h"
#include "net_board.h"
#include "platform/atomic_file.h"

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
    ASSERT_TRUE(platform::WriteFileAtomically(files.PathOf(kUserFile), bytes.data(), bytes.size()));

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

}  // namespace
}  // namespace ov::host
