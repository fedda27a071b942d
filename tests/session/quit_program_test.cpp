// How long the whole program takes to end, in this process on the offscreen platform
// with the network modem on COM1: asked to quit (Exit or the window closed, SIGTERM,
// SIGHUP) while the start-up sends the modem strings, while it idles without a call,
// or during a call to a board on 127.0.0.1.
// Without carrier every quit ends the program within a second; on line a quit takes
// only the hang-up's time (the network modem drops the call with DTR at once).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/free_port.h"
#include "common/program_folder.h"
#include "common/qt_app.h"
#include "platform/modem_driver.h"
#include "platform/modem_peers.h"
#include "platform/serial_driver.h"
#include "serial/mapped_port.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Quit { kExit, kTerm, kHup };
enum class When {
    kStartUp,  // the start-up is sending the modem strings to a modem that answers nothing
    kIdle,     // the main loop runs, no call up
    kOnLine,   // a typed dial connected to the board
};

struct QuitCase {
    const char* name;
    Quit quit;
    When when;
    milliseconds bound;  // from the request (from the answer of a question) to the end
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

// A modem that answers nothing (switched off, or another device on the port): the
// start-up then waits each command's full time. Its first write, the start-up's first
// modem command, calls onFirstWrite. The rest is the network modem's, without carrier.
class SilentModem : public platform::SerialDriver {
public:
    SilentModem(std::unique_ptr<platform::SerialDriver> modem, std::function<void()> onFirstWrite)
        : m_modem(std::move(modem)), m_onFirstWrite(std::move(onFirstWrite)) {}
    platform::CommError SetState(const platform::DeviceControl& dc) override {
        return m_modem->SetState(dc);
    }
    platform::DeviceControl GetState() const override { return m_modem->GetState(); }
    int Read(uint8_t*, int) override { return 0; }
    int Write(const uint8_t*, int count) override {
        if (m_onFirstWrite) std::exchange(m_onFirstWrite, {})();
        return count;
    }
    platform::CommStatus Status() override { return {}; }
    void FlushReceive() override {}
    void FlushTransmit() override {}
    void SetDtr(bool on) override { m_modem->SetDtr(on); }
    void SetRts(bool on) override { m_modem->SetRts(on); }
    int ModemStatus() override { return m_modem->ModemStatus(); }
    int PollDescriptor() const override { return m_modem->PollDescriptor(); }

private:
    std::unique_ptr<platform::SerialDriver> m_modem;
    std::function<void()> m_onFirstWrite;
};

class QuitProgram : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override {
        ov::test::TestApplication();
        m_folder = std::make_unique<ov::test::ProgramFolder>("ov-quit-");
        m_folder->WriteRecord();
        m_folder->MapPorts("COM1=modem\n");
        m_folder->InstallKeyTable();
    }
    void TearDown() override {
        platform::RegisterModemDriver(nullptr);
        m_folder.reset();
    }

    std::unique_ptr<ov::test::ProgramFolder> m_folder;
};

TEST_P(QuitProgram, EndsWithinItsBound) {
    const QuitCase& c = GetParam();
    platform::test::PeerProcess board({OV_TELNET_PEER, "--exec", "exec cat"});
    const std::string port = board.ReadLine();
    ASSERT_FALSE(port.empty());

    OvProgram program;
    bool dialled = false;
    std::vector<std::string> boxes;
    Clock::time_point requested{};
    const auto giveUp = Clock::now() + std::chrono::seconds(30);

    auto request = [&] {
        requested = Clock::now();
        switch (c.quit) {
            case Quit::kTerm:
                ::raise(SIGTERM);
                break;
            case Quit::kHup:
                ::raise(SIGHUP);
                break;
            case Quit::kExit:
                if (c.when == When::kStartUp) {
                    // The window's close button: the start-up's waits deliver it.
                    QCoreApplication::postEvent(program.Window(), new QCloseEvent);
                    break;
                }
                // From the loop: the question it may ask is answered by the timer.
                QTimer::singleShot(0, program.Window(),
                                   [&program] { program.Window()->RunCommand(kCmdExit); });
                break;
        }
    };
    // Whether the moment of the case has come.
    auto ready = [&] {
        switch (c.when) {
            case When::kStartUp:
                return false;  // requested by the silent modem
            case When::kIdle:
                return program.InMainLoop() && !QApplication::activeModalWidget();
            case When::kOnLine:
                if (!program.InMainLoop() || QApplication::activeModalWidget()) return false;
                if (!dialled) {
                    QWidget* view = &program.Terminal()->View();
                    QTest::keyClicks(view, QString::fromStdString("ATDT127.0.0.1:" + port));
                    QTest::keyClick(view, Qt::Key_Return);
                    dialled = true;
                    return false;
                }
                return serial::CarrierPresent() != 0;
        }
        return false;
    };

    if (c.when == When::kStartUp) {
        // The quit comes while the start-up sends its first modem command to a modem
        // that answers nothing, when no timer of the test runs.
        platform::RegisterModemDriver([&](const std::string&, platform::CommError& error) {
            platform::NetworkModemConfig config;
            config.listen = "127.0.0.1:" + std::to_string(ov::test::FreePort());
            std::unique_ptr<platform::SerialDriver> modem =
                platform::OpenNetworkModem(config, error);
            if (!modem) return modem;
            return std::unique_ptr<platform::SerialDriver>(
                std::make_unique<SilentModem>(std::move(modem), request));
        });
    } else {
        platform::RegisterNetworkModem([] { return serial::PortMapFile(); });
    }

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QTimer::singleShot(0, yes ? yes : box->button(QMessageBox::Ok),
                               &QAbstractButton::click);
            // The hang-up and the end are timed from the answer.
            requested = Clock::now();
            return;
        }
        if (requested != Clock::time_point{}) return;
        if (Clock::now() > giveUp) {
            ADD_FAILURE() << "the moment never came";
            requested = Clock::now();
            ::raise(SIGTERM);
            return;
        }
        if (ready()) request();
    });
    timer.start(10);
    const int code = program.Run();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - requested);

    RecordProperty("quit_ms", std::to_string(took.count()));
    EXPECT_EQ(code, 0);
    EXPECT_LT(took.count(), c.bound.count()) << "ms from the request to the end";
    if (c.when == When::kOnLine && c.quit == Quit::kExit) {
        EXPECT_EQ(boxes, std::vector<std::string>{serial::kHangUpQuestion});
    } else {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, QuitProgram,
    ::testing::Values(
        QuitCase{"TermDuringStartUp", Quit::kTerm, When::kStartUp, milliseconds(1000)},
        QuitCase{"HupDuringStartUp", Quit::kHup, When::kStartUp, milliseconds(1000)},
        QuitCase{"ClosedDuringStartUp", Quit::kExit, When::kStartUp, milliseconds(1000)},
        QuitCase{"ExitIdle", Quit::kExit, When::kIdle, milliseconds(1000)},
        QuitCase{"TermIdle", Quit::kTerm, When::kIdle, milliseconds(1000)},
        QuitCase{"HupIdle", Quit::kHup, When::kIdle, milliseconds(1000)},
        // The hang-up drops DTR for at most 18 ticks (about a second) and ends as soon
        // as the carrier goes, which the network modem does at once.
        QuitCase{"ExitOnLine", Quit::kExit, When::kOnLine, milliseconds(1000)},
        QuitCase{"TermOnLine", Quit::kTerm, When::kOnLine, milliseconds(1000)},
        QuitCase{"HupOnLine", Quit::kHup, When::kOnLine, milliseconds(1000)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::session
