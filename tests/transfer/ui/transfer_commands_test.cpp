// The transfer commands against sz on an exec: port: command 601 opens the dialog
// and starts the receive, the loop's steps carry it through, and at the end the
// dialog closes, the run state clears and command 600 reaches the window.

#include <gtest/gtest.h>

#include <poll.h>
#include <chrono>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "transfer/ui/transfer_commands.h"
#include "transfer_test_support.h"

namespace ov::transfer::ui {
namespace {

namespace fld = config::fld;

// The wiring's callbacks play the main window: they keep the registered handlers, note the
// commands that are run and hand out the directories, so the test sees each effect in plain local
// variables.
TEST(TransferCommands, DownloadThroughTheDialog) {
    if (test::FindProgram("sz").empty()) GTEST_SKIP() << "lrzsz is not installed";
    // QApplication keeps references to argc and argv, so they must live as long as the static
    // application does.
    static int argc = 1;
    static char name[] = "transfer_commands_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    serial::ChannelState channel;
    platform::ScopedInstall<serial::ChannelState> installed(channel);
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "dl");
    auto bytes = test::RandomBytes(60000, 11);
    test::WriteBytes(dir / "src/get.zip", bytes);
    config::ParameterRecord& prm = config::Prm();
    prm.Clear();
    prm.SetWord(fld::kCaptureHandle, -1);
    prm.SetByte(fld::kBaudIndex, 8);
    prm.SetByte(fld::kDataBits, 8);
    prm.SetByte(fld::kLockBaud, 1);
    // The shell changes to the source directory and exec then puts sz in its own place. The quotes
    // keep a path with spaces whole. The stream is a temporary, so the file is closed before the
    // next statement names it.
    std::ofstream(dir / "PORTS.INI") << "COM1=exec:cd '" << dir / "src"
                                     << "' && exec sz -q get.zip\n";
    serial::SetPortMapFile(dir / "PORTS.INI");
    serial::LoadLineSettings(serial::Settings());
    ASSERT_EQ(serial::Open(serial::Settings()), 0);

    // The callbacks hold references to these variables, so they are declared before transfers and
    // outlive it.
    std::map<int, std::function<void()>> commands;
    std::vector<int> ran;
    bool active = false;
    QWidget window;
    TransferCommands transfers(
        &window,
        TransferWiring{[&](int id, std::function<void()> f) { commands[id] = std::move(f); },
                       [&](int id) {
                           // Only commands sent through this callback are noted; the direct call
                           // that opens the dialog is not.
                           ran.push_back(id);
                           if (commands.count(id)) commands[id]();
                       },
                       [&](bool on) { active = on; }, [&] { return dir / "dl"; },
                       [&] { return dir / "src"; }, [&] { return dir / "recv.log"; }});
    EXPECT_TRUE(commands.count(kCmdReceiveFile) && commands.count(kCmdSendFile));
    transfers.SetChoice(Direction::kReceive, 1);
    commands[kCmdTransferDialog]();
    ASSERT_NE(transfers.Dialog(), nullptr);
    EXPECT_TRUE(active);
    EXPECT_EQ(transfers.Dialog()->windowTitle(), "Zmodem Recv");
    // The time limit turns a stuck transfer into a failed check on the dialog instead of an
    // endless loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transfers.Dialog() && std::chrono::steady_clock::now() < end) {
        transfers.Step();
        // The test sleeps only when no work is left, and for 10 ms at most, so Step is still
        // called while the line is silent.
        if (!transfers.HasWork()) {
            pollfd p{serial::PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }
    EXPECT_EQ(transfers.Dialog(), nullptr);
    EXPECT_FALSE(active);
    // The whole list is compared, so an extra or repeated command fails too.
    EXPECT_EQ(ran, std::vector<int>{kCmdBackgroundRestore});
    EXPECT_EQ(test::ReadBytes(dir / "dl/get.zip"), bytes);
    auto log = test::ReadBytes(dir / "recv.log");
    // The log has the name in capitals although the file on disk is get.zip.
    EXPECT_NE(std::string(log.begin(), log.end()).find("FILENAME: GET.ZIP"), std::string::npos);
    serial::Close();
}

}  // namespace
}  // namespace ov::transfer::ui
