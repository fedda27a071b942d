#include "session/ui/ov_program.h"

#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/port_setup_dialog.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/quit_signals.h"
#include "serial/line_settings.h"
#include "serial/serial_channel.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/startup.h"
#include "session/ui/event_pump.h"
#include "session/ui/main_window.h"
#include "session/ui/terminal_session.h"
#include "terminal/capture.h"
#include "terminal/terminal_display.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

// Start-up and shutdown as the windowed program does them.
class ProgramServices : public StartupServices, public ShutdownServices {
public:
    explicit ProgramServices(OvProgram& program) : m_program(program) {}

    long LoadParameters() override { return config::LoadParameterFile(); }
    void ShowIncompatibleBox() override {
        platform::ShowMessageBox(std::string(config::kIncompatibleCaption),
                                 std::string(config::kIncompatibleText),
                                 platform::BoxIcon::Information);
    }
    bool CreateMainWindow() override { return m_program.CreateMainWindow(); }
    void PrepareChannel() override {
        serial::InitChannel();
        serial::ResetHistory();
        serial::FlushCaptureBlock();
        serial::LoadLineSettings(serial::Settings());
    }
    void RunPortSetup() override {
        m_program.RunPortSetup();
        serial::LoadLineSettings(serial::Settings());
    }
    void OpenPort() override { serial::OpenWithReport(serial::Settings()); }
    bool PortOpen() override { return serial::Channel().openFlag != 0; }
    void ResetTerminalColours() override {
        if (m_program.Terminal()) m_program.Terminal()->Display().SetTerminalColours(0, 7);
    }
    void PollTerminalOnce() override { serial::PollTerminalReceive(); }
    bool CarrierPresent() override { return serial::CarrierPresent() != 0; }
    bool AskLine(const std::string& prompt, std::string& answer) override {
        return m_program.AskLine(prompt, answer);
    }
    void PostCommand(int command) override {
        // Posted: it runs from the main loop, after the start-up has finished.
        QTimer::singleShot(0, m_program.Window(),
                           [window = m_program.Window(), command] { window->RunCommand(command); });
    }
    bool QuitRequested() override { return m_program.QuitRequested(); }
    void DrawStatusLine() override {
        if (m_program.Window())
            m_program.Window()->SetStatusText(QString::fromStdString(State().statusText));
    }

    void ReleaseDisplay() override {}
    void CloseChannel() override { serial::Close(); }
    void CloseCaptureFile() override {
        if (terminal::CaptureOpen()) terminal::ToggleCapture();
    }
    long SaveParameters() override { return static_cast<long>(config::SaveParameterFile()); }

private:
    OvProgram& m_program;
};

}  // namespace

namespace {
sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

void BlockQuitSignals() {
    sigset_t set = QuitSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

OvProgram::OvProgram() : m_pump(std::make_unique<EventPump>()) {}

OvProgram::~OvProgram() {
    platform::RemoveQuitSignals();
    if (&platform::MessageBoxes() == &m_boxes) platform::InstallMessageBoxes(nullptr);
    m_transfers.reset();
    m_terminal.reset();
    m_window.reset();
}

void OvProgram::RequestQuit(int exitCode) {
    if (m_quit) return;
    m_quit = true;
    RunState& st = State();
    st.exitCode = exitCode;
    st.running = false;
    // Leaves every running event loop, modal dialogs and message boxes included.
    QCoreApplication::exit(exitCode);
}

bool OvProgram::CreateMainWindow() {
    m_window = std::make_unique<MainWindow>();
    m_window->onDestroy = [this] { RequestQuit(0); };
    m_terminal = std::make_unique<TerminalSession>(m_window.get());
    // From here on whatever the line receives is shown, the start-up's own poll too.
    m_terminal->ConnectToChannel();
    InstallTransfers();
    m_boxes.SetParent(m_window.get());  // boxes from now on belong to the main window
    State().mainWindow = m_window.get();
    State().mainWindowActive = true;
    m_window->show();
    return true;
}

void OvProgram::RunPortSetup() {
    config::ui::PortSetupOptions options;
    options.reopen = [this] { ReopenPort(); };
    config::ui::RunPortSetupDialog(m_window.get(), std::move(options));
}

void OvProgram::ReopenPort() {
    serial::LoadLineSettings(serial::Settings());
    serial::Close();
    serial::OpenWithReport(serial::Settings());
    m_pump->SetLineDescriptor(serial::PollDescriptor());
}

bool OvProgram::AskLine(const std::string& prompt, std::string& answer) {
    config::ui::LineEditOptions options;
    options.prompt = QString::fromStdString(prompt);
    return config::ui::RunLineEditDialog(m_window.get(), options, &answer);
}

void OvProgram::InstallTransfers() {
    MainWindow* w = m_window.get();
    auto folder = [](config::Field f) {
        return [f] { return platform::ResolveDosPath(config::Prm().Text(f)); };
    };
    m_transfers = std::make_unique<transfer::ui::TransferCommands>(
        w, transfer::ui::TransferWiring{
               [w](int id, std::function<void()> action) { w->SetCommand(id, std::move(action)); },
               [w](int id) { w->RunCommand(id); }, [](bool on) { State().transferActive = on; },
               folder(config::fld::kDownloadFolder), folder(config::fld::kUploadFolder),
               [] { return platform::ProgramDirectory() + "/recv.log"; }});
    Hooks().transferStep = [this](void*) { m_transfers->Step(); };
    // While a transfer runs, received bytes belong to the protocol alone.
    serial::SetTransferActiveTest({[](void*) { return State().transferActive; }, nullptr});
}

void OvProgram::InstallChannelHooks() {
    Hooks().pollTerminalReceive = [] { return serial::PollTerminalReceive(); };
    Hooks().sendModemString = [](const std::string& text) { serial::SendBytes(text); };
    // The capture pane follows the kilobytes written; the list's counter owns the
    // pane while the scroll-back list is shown.
    Hooks().refreshStatusLine = [this] {
        if (m_terminal && State().mainWindowActive) m_terminal->RefreshCapturePane();
    };
}

int OvProgram::Run() {
    platform::InstallMessageBoxes(&m_boxes);
    platform::InstallQuitSignals([this](int) {
        if (m_window) m_window->close();
        RequestQuit(0);
    });
    // Handled from here on; programs started later must not inherit a blocked mask.
    sigset_t set = QuitSignals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    InstallChannelHooks();

    ProgramServices services(*this);
    bool recordLoaded = false;
    int code = StartUp(services, recordLoaded);
    if (code == -1 && !m_quit) {
        RunLoop();
        code = State().exitCode;
    } else if (code == -1) {
        code = State().exitCode;
    }
    if (recordLoaded) ShutDown(services);
    return code;
}

void OvProgram::RunLoop() {
    RunState& st = State();
    m_pump->SetLineDescriptor(serial::PollDescriptor());
    while (st.running) {
        m_pump->SetLinePaused(!st.mainWindowActive && !st.transferActive);
        TurnResult r = RunActivitySteps();
        m_pump->AfterTurn(r.received > 0);
        m_pump->SetLineDescriptor(serial::PollDescriptor());
        if (!st.running) break;
        m_pump->Pump(r.busy);
    }
}

}  // namespace ov::session
