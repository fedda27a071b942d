#include "session/ui/ov_program.h"

#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/port_modem_panel.h"
#include "config/ui/port_setup_dialog.h"
#include "emsi/files/mail_nodes.h"
#include "host/ui/host_editors.h"
#include "phone/call_log.h"
#include "phone/dialer.h"
#include "phone/ui/phone_ui.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/file_dialog.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/port_map.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/quit_signals.h"
#include "platform/serial_driver.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "serial/modem_control.h"
#include "serial/modem_database.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/key_input.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/startup.h"
#include "session/ui/automation_commands.h"
#include "session/ui/event_pump.h"
#include "session/ui/main_window.h"
#include "session/ui/program_commands.h"
#include "session/ui/script_runner.h"
#include "session/ui/status_panes.h"
#include "session/ui/terminal_session.h"
#include "terminal/history/capture.h"
#include "terminal/terminal_display.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/look3d.h"
#include "ui/view/look3d_style.h"
#include "ui/view/qt_runner_waiter.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

// Once QCoreApplication::exit has ended the program, every event loop started later
// ends at once, a box's too; a finished exec() clears that, so the box after it waits
// for its answer.
void AllowEventLoopsAgain() {
    // Queued before exec(), which would otherwise block: the loop delivers this timer in its first
    // round, exits and leaves the state cleared.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

LocalTime LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_mon counts from 0, so January (0) becomes 1; the year stays an offset, so 2024 is passed
    // on as 124.
    return {.hour = tm.tm_hour,
            .minute = tm.tm_min,
            .second = tm.tm_sec,
            .month = tm.tm_mon + 1,
            .day = tm.tm_mday,
            .yearsSince1900 = tm.tm_year};
}

// Milliseconds of the monotonic clock, for the mail session.
int64_t MonotonicMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the wall clock is set, so differences between two values
    // stay usable; a single value is not a time of day.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds to just past the next second of the clock, when the status line has
// work again.
int MillisecondsToNextSecond() {
    // The wall clock is read here, not the monotonic one, because the wait has to end at a change
    // of the displayed second.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // At 250 ms past the second this gives 1000 - 250 + 2 = 752, at 999 ms it gives 3; the result
    // lies in 3..1002 and is never zero. The extra 2 ms put the wake-up behind the boundary, so
    // the new second is already there to be read.
    return static_cast<int>(1000 - now.tv_nsec / 1000000) + 2;
}

// Start-up and shutdown as the windowed program does them.
class ProgramServices : public StartupServices, public ShutdownServices {
public:
    // Only a reference is kept: Run makes this object on its stack, so the program outlives it.
    explicit ProgramServices(OvProgram& program) : m_program(program) {}

    long LoadParameters() override {
        long loaded = m_program.LoadRecord(&m_loadError);
        // The look follows the record's colours from here on.
        if (auto* look = qobject_cast<ui::Look3dStyle*>(QApplication::style())) look->Refresh();
        return loaded;
    }
    void ReportLoadFailure() override {
        std::fprintf(stderr, "ov: the settings could not be loaded: %s\n", m_loadError.c_str());
        platform::ShowMessageBox(std::string(config::kParameterFileName),
                                 "The settings could not be loaded:\n" + m_loadError,
                                 platform::BoxIcon::Stop);
    }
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
    void SendModemSetupString() override { serial::SendSetupString(); }
    void OpenPort() override { serial::OpenWithReport(serial::Settings()); }
    void LoadKeyTable() override { session::LoadKeyTable(kDefaultKeyTableName); }
    void AskOnlineQuestion() override { serial::AskOnLineRepair(); }
    void SendModemInitStrings() override { serial::SendInitStrings(); }
    bool PortOpen() override { return serial::Channel().openFlag != 0; }
    void ResetTerminalColours() override {
        if (m_program.Terminal()) m_program.Terminal()->Display().SetTerminalColours(0, 7);
    }
    // On the network modem only, where ATDT host:port calls; kept out of the scroll-back.
    void ShowTerminalHint() override {
        TerminalSession* terminal = m_program.Terminal();
        if (terminal == nullptr || serial::Channel().openFlag == 0) return;
        platform::PortMap map;
        if (!map.Load(serial::PortMapFile()) ||
            !platform::IsNetworkModemEntry(map.Entry(Prm().Word(fld::kPortNumber))))
            return;
        terminal->Display().SetScrollBack(nullptr);
        terminal->Display().DisplayText(std::string(kTerminalHint) + "\r\n");
        terminal->Display().SetScrollBack(&terminal->History());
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
    bool QuitRequested() override {
        // A signal that came while the start-up waited on the line is seen here.
        platform::DeliverPendingQuitSignals();
        return m_program.QuitRequested();
    }
    void DrawStatusLine() override {
        if (m_program.Window())
            m_program.Window()->SetStatusText(QString::fromStdString(State().statusText));
    }

    void CloseRecorder() override {
        if (m_program.Scripts()) m_program.Scripts()->FinishRecording();
    }
    void ReleaseKeyTable() override { session::ReleaseKeyTable(); }
    void ReleaseDisplay() override {}
    void CloseChannel() override { serial::Close(); }
    void CloseCaptureFile() override {
        if (terminal::CaptureOpen()) terminal::ToggleCapture();
    }
    long SaveParameters() override {
        // A suite opened read-only keeps its own OV.PRM: nothing to save, nothing lost.
        if (m_program.ReadOnly()) return static_cast<long>(config::kRecordSize);
        return static_cast<long>(config::SaveParameterFile(Prm(), &m_saveError));
    }
    void ReportSaveFailure() override {
        std::fprintf(stderr,
                     "ov: the settings could not be saved, this session's changes are lost: %s\n",
                     m_saveError.c_str());
        // After a signal nobody may be there to answer a box; the exit code tells.
        if (m_program.QuitBySignal()) return;
        AllowEventLoopsAgain();
        platform::ShowMessageBox(std::string(config::kParameterFileName),
                                 "The settings could not be saved; this session's changes are "
                                 "lost:\n" +
                                     m_saveError,
                                 platform::BoxIcon::Stop);
    }

private:
    OvProgram& m_program;
    // Written by LoadParameters, read by ReportLoadFailure.
    std::string m_loadError;
    // Written by SaveParameters, read by ReportSaveFailure.
    std::string m_saveError;
};

// The record's colours; a record that holds none (not loaded, or cleared) would paint
// every control black on black, so the default record's colours stand in.
ui::LookColours ProgramLookColours() {
    // Four colours serve as the test, and all four must be black for the defaults to step in: a
    // record with black menus but white list text is used as it is.
    ui::LookColours c = ui::ColoursFromRecord(Prm());
    const ui::Rgb none{0, 0, 0};
    if (c.menus == none && c.highlightText == none && c.edit == none && c.listText == none) {
        // Built on the first call that needs it and kept, since filling a whole record for each
        // colour query would be wasteful.
        static const ui::LookColours defaults = [] {
            auto record = std::make_unique<config::ParameterRecord>();
            config::FillDefaultValues(*record, "");
            return ui::ColoursFromRecord(*record);
        }();
        return defaults;
    }
    return c;
}

}  // namespace

// The style gets the function, not a set of colours, so that Refresh can fetch them anew once the
// record is loaded or changed. QApplication takes ownership of the style object.
void InstallProgramLook() { QApplication::setStyle(new ui::Look3dStyle(ProgramLookColours)); }

// The counterpart is UnblockQuitSignals in Run, called once the handler is installed; a signal
// blocked until then stays pending instead of ending the process halfway through its set-up.
void BlockQuitSignals() { platform::BlockQuitSignals(); }

// The runner asks for m_quit through the lambda each time, so it sees a quit requested long after
// it was made.
OvProgram::OvProgram()
    : m_pump(std::make_unique<EventPump>()),
      m_runner(ui::MakeWindowedRunner([this] { return m_quit; })) {}

OvProgram::~OvProgram() {
    platform::SetTickWaitCut({});
    platform::RemoveQuitSignals();
    if (&ui::Runner() == m_runner.get()) ui::InstallRunner(nullptr);
    platform::RemoveFileDialogs(&m_fileDialogs);
    platform::Installed<platform::HelpService>::Remove(m_help.get());
    platform::RemoveMessageBoxes(&m_boxes);
    m_scripts.reset();
    // Hidden first: losing the focus reaches the terminal view while its display lives.
    if (m_window) m_window->hide();
    m_transfers.reset();
    m_phoneUi.reset();
    m_terminal.reset();
    m_window.reset();
}

// The first request wins and later ones change nothing: if the command line asked for
// kCommandLineExitCode, the window closing afterwards with 0 does not overwrite it. Clearing
// running ends RunLoop, while m_quit answers the runner and QuitRequested.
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
    m_window->onDestroy = [this] {
        // Exit with carrier asks whether to hang up; either answer ends the program. A
        // signal hangs up without asking (EndCallAtExit).
        if (!m_quit && !m_quitBySignal && serial::CarrierPresent() != 0)
            m_hangUpAtExit = serial::ConfirmHangUp();
        RequestQuit(0);
    };
    m_terminal = std::make_unique<TerminalSession>(m_window.get());
    // From here on whatever the line receives is shown, the start-up's own poll too.
    m_terminal->ConnectToChannel();
    InstallTransfers();
    m_boxes.SetParent(m_window.get());  // boxes from now on belong to the main window
    m_fileDialogs.SetParent(m_window.get());
    m_window->Commands().Register(kCmdPortModemSetup, CommandOwner::kSettings,
                                  [this] { RunPortModemPanel(); });
    RegisterModemCommands();
    RegisterTools();
    m_scripts = std::make_unique<ScriptRunner>(*m_window);
    // The capture dialog's name goes in as "<OpenCapture>" takes it: its variables
    // expanded, then cut to a capture name.
    m_terminal->openCapture = [this](const std::string& name) {
        m_scripts->RunCommand(script::CommandId::kOpenCapture, m_scripts->ExpandArgument(name));
    };
    RegisterAutomationCommands(*m_window, *m_scripts, m_transfers.get());
    InstallPhone();
    InstallMail();
    InstallHost();
    CreateStatusLine();
    State().mainWindow = m_window.get();
    State().mainWindowActive = true;
    if (m_readOnly) m_window->SetTitle(QStringLiteral("Orvane (read-only)"));
    m_window->show();
    return true;
}

void OvProgram::CreateStatusLine() {
    StatusLineHooks hooks;
    hooks.resetTerminalColours = [this] {
        if (m_terminal) m_terminal->Display().SetTerminalColours(0, 7);
    };
    hooks.writeCallLog = [this] {
        if (onCallEnded) onCallEnded();
        phone::DropCall();
    };
    hooks.callStarted = [](uint32_t ticks) { phone::NoteCarrierUp(ticks); };
    hooks.callOnLine = [] { return phone::CallOpen(); };
    hooks.scriptStatusText = [this] { return m_scripts ? m_scripts->StatusText() : std::string(); };
    // A carrier change waits while the scroll-back list or the typing editor is up.
    hooks.screenSavedAway = [this] { return m_terminal && m_terminal->ScreenSavedAway(); };
    hooks.postCommand = [window = m_window.get()](int command) {
        QTimer::singleShot(0, window, [window, command] { window->RunCommand(command); });
    };
    m_statusLine = std::make_unique<StatusLine>(*m_window->StatusPanes(), std::move(hooks));
}

void OvProgram::RegisterModemCommands() {
    using serial::MenuModemString;
    MainWindow* w = m_window.get();
    w->SetCommand(kCmdHangUp, [] { serial::HangUpWithConfirm(); });
    const std::pair<int, MenuModemString> strings[] = {
        {kCmdSendModemSetup, MenuModemString::kSetup},
        {kCmdSendModemInit, MenuModemString::kInit},
        {kCmdSendModemBusy, MenuModemString::kBusy},
        {kCmdSendModemUnBusy, MenuModemString::kUnBusy},
        {kCmdSendModemAnswer, MenuModemString::kAnswer},
    };
    // Each action owns its value, so the local table may go out of scope when this method returns.
    for (const auto& [id, which] : strings) {
        // A copy: clang before 16 cannot capture a structured binding.
        const MenuModemString string = which;
        w->SetCommand(id, [string] { serial::SendMenuModemString(string); });
    }
}

// Makes a fresh context on each call. It holds references to the window and the runner, so it may
// only be called after CreateMainWindow has made the window.
ToolContext OvProgram::Tools() {
    return {.window = *m_window,
            .runner = *m_runner,
            .qwk = m_qwk,
            .restyle = [this] { Restyle(); },
            .terminalColours =
                [this] {
                    // The colours are read from the record at the time of the call, so a change
                    // made in a settings dialog is picked up.
                    if (m_terminal)
                        m_terminal->Display().SetTerminalColours(
                            Prm().Word(fld::kTerminalBackgroundIndex),
                            Prm().Word(fld::kTerminalForegroundIndex));
                }};
}

void OvProgram::RegisterTools() { RegisterToolCommands(Tools()); }

// Needed after the record's colours change, because the style and the top buttons each keep their
// own copy until told. A style of another class is left alone.
void OvProgram::Restyle() {
    if (auto* look = qobject_cast<ui::Look3dStyle*>(QApplication::style())) look->Refresh();
    if (m_window) m_window->ApplyButtonColour();
}

void OvProgram::InstallPhone() {
    MainWindow* w = m_window.get();
    phone::ui::PhoneUiServices services;
    services.mainWindow = w;
    services.modem = phone::ChannelDialerModem();
    services.session.ResetTerminalAttributes = [this] {
        if (m_terminal) m_terminal->Display().SetTerminalColours(0, 7);
    };
    services.session.RestoreMainWindow = [w] {
        // A program that starts host mode stays where it is.
        if (Prm().Byte(fld::kHostAtStartup) == 1) return;
        if (w->isMinimized()) w->showNormal();
        w->activateWindow();
        w->raise();
    };
    services.session.RunMacro = [](const std::string& text) {
        if (Hooks().runMacro) Hooks().runMacro(text);
    };
    services.session.OpenCapture = [this](const std::string& name) {
        if (m_scripts)
            m_scripts->RunCommand(script::CommandId::kOpenCapture, m_scripts->ExpandArgument(name));
    };
    // At once: what the board sends after the connection is drawn on the cleared screen.
    services.session.ClearScreen = [w] { w->RunCommand(kCmdClearScreen); };
    services.session.Beep = [] { QApplication::beep(); };
    services.reopenPort = [this](serial::LineSettings& settings) {
        serial::Close();
        const int opened = serial::OpenWithReport(settings);
        if (opened >= 0 && opened != settings.port) {
            serial::Close();
            serial::OpenWithReport(settings);
        }
        m_pump->SetLineDescriptor(serial::PollDescriptor());
    };
    services.runCommand = [w](int command) { w->RunCommand(command); };
    services.askNumber = [this](std::string& number) {
        return AskLine("Enter number to dial", number);
    };
    services.minimiseMainWindow = [w] { w->showMinimized(); };
    // A recorded log-on begins with the entry it dialled, so that it can dial it again.
    services.directoryDial = [this](const phone::PhoneEntry& entry) {
        if (m_scripts)
            m_scripts->RecordEntryInit({.systemName = entry.systemName,
                                        .phoneNumber = entry.phoneNumber,
                                        .captureFile = entry.captureFile,
                                        .lineControl = entry.lineControl,
                                        .baudIndex = entry.baudIndex});
    };
    m_phoneUi = std::make_unique<phone::ui::PhoneUi>(std::move(services));
    w->Commands().Register(kCmdPhoneDirectory, CommandOwner::kPhoneDirectory,
                           [this] { m_phoneUi->OpenDirectoryWindow(); });
    w->Commands().Register(kCmdDialCurrentEntry, CommandOwner::kDialer,
                           [this] { m_phoneUi->OpenDialer(); });
    Hooks().dialStep = [this](void*) { m_phoneUi->DialStep(); };
    if (!onCallEnded) onCallEnded = [] { phone::WriteCallLog(); };
    // A dial command typed (or sent by a macro) while no call is up: the call its
    // carrier brings is logged under the number it dialled. The dialer's own commands
    // are its business.
    serial::SetSendWatcher([](uint8_t byte) {
        if (!State().dialerActive && serial::Channel().carrierState == 0) phone::NoteSentByte(byte);
    });
}

void OvProgram::EndCallAtExit() {
    // The hang-up takes its guard times in full.
    platform::SetTickWaitCut({});
    if (m_quitBySignal || m_hangUpAtExit) serial::HangUpAtExit();
    if (!phone::CallOpen()) return;
    if (onCallEnded) onCallEnded();
    phone::DropCall();
}

void OvProgram::ActOnCommandLine(const phone::CommandLineAction& action) {
    using Kind = phone::CommandLineAction::Kind;
    switch (action.kind) {
        case Kind::Dial:
            if (!m_phoneUi->DialByName(action.argument)) {
                std::fprintf(stderr, "ov: %s\n",
                             phone::UnknownEntryMessage(action.argument,
                                                        Prm().Text(fld::kPhoneDirectoryFile))
                                 .c_str());
                RequestQuit(phone::kCommandLineExitCode);
            }
            break;
        case Kind::ManualDial:
            m_phoneUi->ManualDial(action.argument);
            break;
        case Kind::Qwk:  // the QWK reader takes its packet where it is wired
        case Kind::None:
        case Kind::Help:  // help and errors end the program before it starts
        case Kind::Error:
            break;
    }
    if (!action.script.empty() && !m_quit && !m_scripts->RunScriptFile(action.script)) {
        std::fprintf(stderr, "ov: the script %s cannot be read or holds nothing\n",
                     action.script.c_str());
        RequestQuit(phone::kCommandLineExitCode);
    }
}

// Used both by the start-up and by the port and modem panel; the reopen option lets the dialog
// bring the line up with the changed record through ReopenPort.
void OvProgram::RunPortSetup() {
    config::ui::PortSetupOptions options;
    options.reopen = [this] { ReopenPort(); };
    options.showHelp = [](int topic) { platform::ShowHelp(topic); };
    config::ui::RunPortSetupDialog(m_window.get(), std::move(options));
}

void OvProgram::RunPortModemPanel() {
    config::ui::PortModemPanelOptions options;
    options.portSetup = [this] { RunPortSetup(); };
    options.showHelp = [](int topic) { platform::ShowHelp(topic); };
    // Has to run before options is moved into the panel call below. The help function is copied,
    // so the modem dialogs and the panel each have their own.
    ui::AddModemDialogs(options, config::Prm(), {.showHelp = options.showHelp, .portSetup = {}});
    config::ui::RunPortModemPanel(m_window.get(), std::move(options));
}

// The record is read into the live settings before the port is opened with them; the pump then
// gets the new descriptor, since the old one ended with the close.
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
    // Returns a function, not a path: the record field is read and resolved each time a folder is
    // wanted, so a changed setting counts for the next transfer.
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
    // While a transfer or a mail session runs, received bytes belong to the protocol
    // alone.
    serial::SetTransferActiveTest(
        [this] { return State().transferActive || (m_mail && m_mail->OnLine()); });
}

void OvProgram::InstallHost() {
    MainWindow* w = m_window.get();
    host::ui::HostWiring wiring;
    wiring.parent = w;
    wiring.display = [this](std::string_view text) {
        if (m_terminal) m_terminal->Display().DisplayText(text);
    };
    wiring.startTransfer = [this, w](const host::HostTransfer& t) {
        const transfer::ProtocolInfo* zmodem = transfer::ProtocolByName("zmodem");
        if (zmodem == nullptr || m_transfers->Active()) return false;
        bool receive = t.kind == host::HostTransfer::Kind::Receive;
        if (receive) {
            m_transfers->SetReceiveDirectory(t.path);
            // A caller adds files: nothing in place is resumed or replaced, and the call's
            // quota bounds what is stored.
            m_transfers->SetReceiveRules({.keepExisting = true, .quota = t.quota});
        }
        m_transfers->SetChoice(receive ? transfer::Direction::kReceive : transfer::Direction::kSend,
                               zmodem->number, receive ? std::string() : t.path);
        // The caller's time runs on during the transfer: it ends when the time is up.
        if (t.ticksLeft >= 0) m_transfers->SetTimeLimit(platform::TicksToMillis(t.ticksLeft));
        w->RunCommand(kCmdTransferDialog);
        return true;
    };
    wiring.startMail = [this](const host::HostMailCall& call) {
        if (!m_mail->StartAnswer(call.remote, call.leftover, MonotonicMs())) return false;
        State().mailSessionActive = true;
        return true;
    };
    wiring.quitRequested = [this] { return m_quit; };
    m_host = std::make_unique<host::ui::HostMode>(std::move(wiring));
    Hooks().hostLocalKey = [this](uint16_t key) { m_host->LocalKey(key); };
    w->SetCommand(kCmdHostActivate, [this] {
        if (!RefusedWhileReadOnly("Host mode")) m_host->Activate();
    });
    w->SetCommand(kCmdHostMode, [this] {
        if (!RefusedWhileReadOnly("Host mode")) m_host->OpenDialog();
    });
    w->SetCommand(kCmdHostDeactivate, [this] { m_host->Deactivate(); });
    Hooks().hostStep = [this](void*) { m_host->Step(); };
    auto editors = [this] {
        host::ui::EditorContext c = host::ui::EditorContextFromRecord(platform::ProgramDirectory());
        c.callerOn = [this] { return host::ui::CallerOn(m_host.get()); };
        c.editorCommand = [](const std::string& file) { return EditorCommand(file); };
        return c;
    };
    w->SetCommand(kCmdHostFileAreas, [this, w, editors] {
        if (!RefusedWhileReadOnly("The file areas")) host::ui::RunFileAreasDialog(w, editors());
    });
    w->SetCommand(kCmdHostMessageAreas, [this, w, editors] {
        if (!RefusedWhileReadOnly("The message areas"))
            host::ui::RunMessageAreasDialog(w, editors());
    });
    w->SetCommand(kCmdHostUserList, [this, w, editors] {
        if (!RefusedWhileReadOnly("The user list")) host::ui::RunUserListDialog(w, editors());
    });
}

void OvProgram::InstallMail() {
    MainWindow* w = m_window.get();
    m_mail = std::make_unique<emsi::MailLine>([this](std::string_view text) {
        if (m_terminal) m_terminal->Display().DisplayText(text);
    });
    // Copying Active() after the step lowers the flag in the same turn in which the session ends;
    // the polls and log-ons below test that flag.
    Hooks().mailStep = [this] {
        m_mail->Step(MonotonicMs());
        State().mailSessionActive = m_mail->Active();
    };
    // The script commands of the EMSI family: our client identification, and the IEMSI
    // log-on a BBS asked for (auto-login runs it on "**EMSI_IRQ").
    m_scripts->sendEmsiClient = [] { serial::SendBytes(emsi::EmsiSendCli()); };
    // Does nothing while a mail session or a transfer has the line: a log-on started then would
    // mix its bytes into theirs.
    m_scripts->sendEmsiIci = [this] {
        if (State().mailSessionActive || State().transferActive) return;
        if (m_mail->StartIemsiLogin(emsi::IemsiLoginFrom(Prm()), MonotonicMs()))
            State().mailSessionActive = true;
    };
    // A busy line is passed over silently; the box appears only when StartPolls itself reports
    // that it could not begin.
    w->Commands().Register(kCmdMailPoll, CommandOwner::kMailSession, [this] {
        if (State().mailSessionActive || State().transferActive) return;
        if (m_mail->StartPolls(MonotonicMs()))
            State().mailSessionActive = true;
        else
            platform::ShowMessageBox("Poll Mail Nodes",
                                     "No mail node with an address and a phone number to call.",
                                     platform::BoxIcon::Information);
    });
}

void OvProgram::InstallChannelHooks() {
    Hooks().pollTerminalReceive = [] { return serial::PollTerminalReceive(); };
    Hooks().lineHoldsUnread = [] { return serial::HeldUnread() > 0; };
    // An opened port takes its modem profile into the live modem strings.
    serial::SetPortOpenedHook([](int port) { serial::ApplyPortProfile(Prm(), port); });
    Hooks().sendModemString = [](const std::string& text) { serial::SendCommandText(text); };
    Hooks().refreshStatusLine = [this] {
        if (!m_statusLine) return;
        m_statusLine->SetMinimized(m_window && m_window->isMinimized());
        m_statusLine->Refresh(LocalNow(), platform::TickCount());
    };
}

int OvProgram::Run() {
    platform::InstallMessageBoxes(&m_boxes);
    platform::InstallFileDialogs(&m_fileDialogs);
    ui::InstallRunner(m_runner.get());
    m_help = std::make_unique<platform::QtHelpWindow>();
    if (!m_help->LoadError().empty()) std::fprintf(stderr, "ov: %s\n", m_help->LoadError().c_str());
    platform::InstallHelp(m_help.get());
    platform::InstallQuitSignals([this](int) {
        if (!m_quit) m_quitBySignal = true;
        if (m_window) m_window->close();
        RequestQuit(0);
    });
    // Handled from here on; programs started later must not inherit a blocked mask.
    platform::UnblockQuitSignals();
    // A quit (a signal waiting for the loop, the window closed) cuts the waits short
    // (modem strings at start-up, an activity's pauses), so the program ends without
    // sitting them out.
    platform::SetTickWaitCut([this] { return m_quit || platform::QuitSignalPending(); });
    InstallChannelHooks();

    ProgramServices services(*this);
    bool recordLoaded = false;
    int code = StartUp(services, recordLoaded);
    if (code == kRunMainLoop && !m_quit) {
        if (!m_startPacket.empty())
            QTimer::singleShot(0, m_window.get(),
                               [this] { OpenQwkPacket(Tools(), m_startPacket); });
        // From the loop, once it runs: a dial waits on the line like any turn.
        QTimer::singleShot(0, this, [this] { ActOnCommandLine(commandLine); });
        RunLoop();
        code = State().exitCode;
    } else if (code == kRunMainLoop) {
        code = State().exitCode;
    }
    if (recordLoaded) {
        EndCallAtExit();
        code = ExitCodeAfterShutdown(code, ShutDown(services));
    }
    return code;
}

// One round is a turn of the activities followed by a wait for events. Whatever requests the quit,
// the loop notices it through st.running.
void OvProgram::RunLoop() {
    RunState& st = State();
    m_pump->SetLineDescriptor(serial::PollDescriptor());
    // Wakes the loop when the clock's second changes, for the status line.
    QTimer nextSecond;
    nextSecond.setSingleShot(true);
    m_inMainLoop = true;
    while (st.running) {
        // The timer is single-shot and its delay is worked out anew each time, so small delays do
        // not add up as they would with a fixed one-second interval.
        if (!nextSecond.isActive()) nextSecond.start(MillisecondsToNextSecond());
        // Both conditions are needed to pause: an inactive window with a transfer running keeps
        // reading the line, since the transfer would stall otherwise.
        m_pump->SetLinePaused(!st.mainWindowActive && !st.transferActive);
        TurnResult r = RunActivitySteps();
        m_pump->AfterTurn(r.received > 0);
        // The steps may have opened, closed or reopened the port, so the descriptor is fetched
        // again before the pump waits on it.
        m_pump->SetLineDescriptor(serial::PollDescriptor());
        // Checked again because a step may have requested the quit; going on into the pump could
        // then wait for an event although the program is ending.
        if (!st.running) break;
        m_pump->Pump(r.busy);
    }
    m_inMainLoop = false;
}

}  // namespace ov::session
