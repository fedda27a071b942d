#pragma once
// The ov program: start-up, the main loop and shutdown around the main window.

#include <QObject>
#include <memory>

#include "emsi/line/mail_line.h"
#include "host/ui/host_mode.h"
#include "phone/command_line.h"
#include "phone/phone_directory.h"
#include "platform/installed.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_help_window.h"
#include "platform/qt/qt_message_boxes.h"
#include "qwk/qwk_packet.h"
#include "serial/channel_state.h"
#include "serial/modem_control.h"
#include "session/key_input.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/status_line.h"
#include "terminal/history/capture.h"
#include "transfer/ui/transfer_commands.h"
#include "ui/program_runner.h"

namespace ov::phone::ui {
class PhoneUi;
}

namespace ov::session {

class MainWindow;
class EventPump;
class TerminalSession;
struct ToolContext;
class ScriptRunner;

// Gives the application the program's 3-D look, in the colours of the parameter record
// (the default colours while no record is loaded). Call once the QApplication exists.
void InstallProgramLook();

// Holds SIGTERM, SIGINT and SIGHUP back until OvProgram::Run can turn them into an orderly
// exit (call first thing in main).
void BlockQuitSignals();

// The composition root: it owns the program's state (the serial channel, the capture
// file, the run state and the activity hook table) and installs each for its lifetime,
// so the subsystems' free functions act on these instances.
class OvProgram : public QObject {
    Q_OBJECT
public:
    OvProgram();
    ~OvProgram() override;

    // Runs start-up, the loop and shutdown; returns the exit code.
    int Run();

    // The QWK packet to open in the reader once start-up is done (ov --qwk FILE).
    void OpenPacketAfterStartUp(std::string packet) { m_startPacket = std::move(packet); }
    qwk::QwkSession& QwkReader() { return m_qwk; }

    // Ends the program as the Exit command does (also from SIGTERM and SIGINT), even
    // while a modal dialog is open.
    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return m_quit; }
    // Start-up is done and the main loop runs.
    bool InMainLoop() const { return m_inMainLoop; }
    // The quit came from a signal (SIGTERM, SIGINT, SIGHUP), not from the user.
    bool QuitBySignal() const { return m_quitBySignal; }

    MainWindow* Window() const { return m_window.get(); }
    StatusLine* Status() const { return m_statusLine.get(); }
    // Called when a call ends (the call log's entry): the carrier dropped, or the
    // program ends during a call. Empty until the call log exists.
    std::function<void()> onCallEnded;
    TerminalSession* Terminal() const { return m_terminal.get(); }
    // The script interpreter (RunMacro, RunScriptFile), from the main window on.
    ScriptRunner* Scripts() const { return m_scripts.get(); }
    // What the command line asked for (ov --dial NAME, ov telnet://host:port); done
    // once start-up has finished.
    phone::CommandLineAction commandLine;
    phone::ui::PhoneUi* Phones() const { return m_phoneUi.get(); }

    // Opens the suite read-only (ov --read-only; the program folder is then installed
    // as a platform::ReadOnlyFolder): the record is loaded without a change on disk and
    // not saved at the end, the phone directory refuses changes, and host mode and its
    // editors refuse to start, each saying why.
    void OpenReadOnly();
    bool ReadOnly() const { return m_readOnly; }
    // The start-up's load of the record (LoadParameterFile, or its read-only form).
    // Once a writable suite's record is loaded, removes what saves cut short left of the
    // phone directory and the host files (the suite lock is held by then). The load's
    // result; error receives why a load failed.
    long LoadRecord(std::string* error);

    // Start-up and loop internals the services call.
    bool CreateMainWindow();
    void RunPortSetup();
    // The "Port / Modem / Dialing" panel (the Port / Modem Setup command).
    void RunPortModemPanel();
    void ReopenPort();
    bool AskLine(const std::string& prompt, std::string& answer);

private:
    void RunLoop();
    void InstallChannelHooks();
    void RegisterModemCommands();
    void CreateStatusLine();
    void InstallTransfers();
    void RegisterTools();
    ToolContext Tools();
    void Restyle();
    void InstallPhone();
    void InstallHost();
    void InstallMail();
    void ActOnCommandLine(const phone::CommandLineAction& action);
    // With the suite open read-only, says that what would change it and is refused
    // (true); false when the suite may be written.
    bool RefusedWhileReadOnly(const std::string& what);
    // The program ends: hangs up when a signal ended it or Exit was answered Yes, and
    // logs the call that was on line.
    void EndCallAtExit();

    serial::ChannelState m_channel;
    terminal::CaptureFile m_capture;
    RunState m_runState;
    ActivityHooks m_hooks;
    KeyboardState m_keyboard;
    serial::ModemState m_modem;
    phone::PhoneState m_phone;
    platform::ScopedInstall<serial::ChannelState> m_channelInstalled{m_channel};
    platform::ScopedInstall<terminal::CaptureFile> m_captureInstalled{m_capture};
    platform::ScopedInstall<RunState> m_runStateInstalled{m_runState};
    platform::ScopedInstall<ActivityHooks> m_hooksInstalled{m_hooks};
    platform::ScopedInstall<KeyboardState> m_keyboardInstalled{m_keyboard};
    platform::ScopedInstall<serial::ModemState> m_modemInstalled{m_modem};
    platform::ScopedInstall<phone::PhoneState> m_phoneInstalled{m_phone};

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<EventPump> m_pump;
    std::unique_ptr<TerminalSession> m_terminal;
    std::unique_ptr<StatusLine> m_statusLine;
    std::unique_ptr<transfer::ui::TransferCommands> m_transfers;
    std::unique_ptr<ScriptRunner> m_scripts;
    std::unique_ptr<phone::ui::PhoneUi> m_phoneUi;
    std::unique_ptr<host::ui::HostMode> m_host;
    std::unique_ptr<emsi::MailLine> m_mail;
    platform::QtMessageBoxes m_boxes;  // no owner until the main window exists
    std::unique_ptr<platform::QtHelpWindow> m_help;
    platform::QtFileDialogs m_fileDialogs;  // no owner until the main window exists
    std::unique_ptr<ui::ProgramRunner> m_runner;
    qwk::QwkSession m_qwk;
    std::string m_startPacket;
    bool m_quit = false;
    bool m_quitBySignal = false;
    bool m_hangUpAtExit = false;  // Exit's hang-up question was answered Yes
    bool m_inMainLoop = false;
    bool m_readOnly = false;
};

}  // namespace ov::session
