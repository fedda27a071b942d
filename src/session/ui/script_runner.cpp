/*
 * Connects the script interpreter, the recorder and the trigger tables to the line, the main
 * window and the dialogs. Control comes in through the activity hooks, the serial watchers and the
 * window's commands. It goes out again through the service functions handed to the interpreter and
 * the recorder, which call back when a script needs something done. The run flags in the shared
 * State() mirror the interpreter, so other code can test them without reaching it. The hooks and
 * watchers are global and hold this object's address, so they are installed on construction and
 * cleared on destruction.
 */
#include "session/ui/script_runner.h"

#include <QTimer>
#include <ctime>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "script/script_file.h"
#include "serial/channel_hooks.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/program_commands.h"
#include "terminal/history/capture.h"
#include "ui/program_runner.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

// Services() is called while the members are still being built; it merely packs lambdas, and these
// look up m_window and the public callbacks when they are called. That is why the callbacks can be
// connected after construction.
ScriptRunner::ScriptRunner(MainWindow& window)
    : m_window(window),
      m_interp(Prm(), Services()),
      m_recorder(Prm(), RecorderFileServices()),
      m_triggers(Prm(), config::Refs()) {
    ActivityHooks& h = Hooks();
    h.macroStep = [this] { m_interp.MacroStep(); };
    h.scriptStep = [this] { m_interp.ScriptStep(); };
    h.runMacro = [this](const std::string& text) { m_interp.RunMacro(text); };
    h.runScriptFile = [this](const std::string& path) { RunScriptFile(path); };
    // Three taps on the line's bytes: the watcher feeds a script's wait for text, the listening
    // test tells whether such a wait is on, and the recorder sees sent bytes.
    serial::SetScriptWatcher([this](uint8_t byte) { m_interp.WaitStrWatcher(byte); });
    serial::SetScriptListeningTest([this] { return m_interp.ListeningForText(); });
    serial::SetSendRecorder([this](uint8_t byte) { m_recorder.RecordSentByte(byte); });
    RegisterCommands();
    InstallTriggers();
}

ScriptRunner::~ScriptRunner() {
    // Each of these callbacks holds this object's address. They are cleared in the destructor's
    // body, before the members they use are destroyed; a byte or a main loop turn arriving later
    // would otherwise call into a dead object.
    serial::SetAutoLoginMatcher(nullptr);
    serial::SetAutoEngageMatcher(nullptr);
    Hooks().runAutoEngageAction = nullptr;
    Hooks().autoLoginReplyTaken = nullptr;
    serial::SetScriptWatcher(nullptr);
    serial::SetScriptListeningTest(nullptr);
    serial::SetSendRecorder(nullptr);
    ActivityHooks& h = Hooks();
    h.macroStep = nullptr;
    h.scriptStep = nullptr;
    h.runMacro = nullptr;
    h.runScriptFile = nullptr;
    // Nothing calls SyncRunState() after this, so the flags are lowered by hand; a script still
    // running here would otherwise look as if it ran on.
    State().macroRunning = false;
    State().scriptRunning = false;
}

script::ScriptServices ScriptRunner::Services() {
    script::ScriptServices s;
    s.now = [] { return platform::TickCount(); };
    s.sendText = [](std::string_view text) { serial::SendCommandText(text); };
    s.runProgram = [this](const std::vector<std::string>& argv) {
        return RunScriptProgram(m_window, argv);
    };
    s.runShell = [] { ui::RunCommandShell(); };
    // Posted: the command runs from the main loop once this step is over.
    s.postCommand = [this](int command) {
        // The window is the timer's context and the lambda holds the window rather than this
        // object: the command is dropped if the window goes first.
        QTimer::singleShot(0, &m_window, [w = &m_window, command] { w->RunCommand(command); });
    };
    s.modelessDialogOpen = [] { return State().modelessDialog != nullptr; };
    s.sendEmsiClient = [this] {
        // Calling an empty std::function throws, so each callback that may be unset is tested
        // first.
        if (sendEmsiClient) sendEmsiClient();
    };
    s.sendEmsiIci = [this] {
        if (sendEmsiIci) sendEmsiIci();
    };
    s.chooseTransfer = [this](bool send, std::string_view file) {
        if (chooseTransfer) chooseTransfer(send, file);
    };
    // An unset callback gives false, the same answer as a send that could not start.
    s.sendAscii = [this](std::string_view file) { return sendAscii && sendAscii(file); };
    s.sending = [] { return State().transferActive; };
    s.openCapture = [](std::string_view name) {
        // Toggling closes an open capture, so a capture already running is closed first and the
        // second call opens the new name. With A open and B asked for, A is closed and then B is
        // opened.
        if (terminal::CaptureOpen()) terminal::ToggleCapture();
        terminal::ToggleCapture(name);
    };
    s.closeCapture = [] {
        if (terminal::CaptureOpen()) terminal::ToggleCapture();
    };
    s.carrierPresent = [] { return serial::CarrierPresent() != 0; };
    s.hangUp = [] { serial::HangUp(); };
    s.changeEntry = [this](script::EntryChange change, std::string_view text, int value) {
        if (changeEntry) changeEntry(change, text, value);
    };
    s.dialing = [] { return State().dialerActive; };
    s.lastReceiveTime = [] { return serial::LastReceiveTime(); };
    // The result is compared with 0 rather than taken as true or false, so a match at position 0
    // counts as found.
    s.historyContains = [](std::string_view text) { return serial::HistoryContains(text) >= 0; };
    s.resetHistory = [] { serial::ResetHistory(); };
    s.askText = [this]() -> std::optional<std::string> {
        // The dialog starts from this field, so it is emptied to keep an earlier answer from being
        // proposed.
        Prm().SetText(fld::kLineEditResult, "");
        config::ui::LineEditOptions options;
        options.prompt = QString::fromLatin1(kScriptPromptText);
        std::string typed;
        // A cancelled dialog gives no value, which the interpreter can tell from an empty text
        // that was confirmed.
        if (!config::ui::RunLineEditDialog(&m_window, options, &typed)) return std::nullopt;
        return typed;
    };
    s.reportUnknown = [this](std::string_view name) {
        // The name is a view and need not end in a NUL, so its length is passed along.
        m_window.SetStatusText(
            QString::fromLatin1(script::kUnknownCommandWords) + " " +
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    };
    s.runningChanged = [this] { SyncRunState(); };
    return s;
}

script::RecorderServices ScriptRunner::RecorderFileServices() {
    script::RecorderServices s;
    s.create = [](const std::string& path) { return script::CreateRecorderFile(path); };
    s.append = [](const std::string& path, std::string_view text) {
        return script::AppendRecorderText(path, text);
    };
    s.historyText = [] { return std::string(serial::History().Text()); };
    s.resetHistory = [] { serial::ResetHistory(); };
    return s;
}

bool ScriptRunner::StartRecording(const std::string& path) {
    // tm_mon counts from 0 and is raised by one, while the year stays an offset from 1900: March
    // 2024 is passed on as month 3, year 124.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return m_recorder.Start(path, {.hour = tm.tm_hour,
                                   .minute = tm.tm_min,
                                   .month = tm.tm_mon + 1,
                                   .day = tm.tm_mday,
                                   .yearsSince1900 = tm.tm_year});
}

void ScriptRunner::AskAndStartRecording() {
    Prm().SetText(fld::kLineEditResult, "");
    config::ui::LineEditOptions options;
    options.prompt = QString::fromLatin1(kRecorderPromptText);
    std::string path;
    if (config::ui::RunLineEditDialog(&m_window, options, &path) && !path.empty())
        StartRecording(path);
}

void ScriptRunner::InstallTriggers() {
    // Builds the view afresh at each call, because the history's length changes as bytes arrive.
    // It points into the live history and is not a copy.
    auto history = [] {
        const serial::ReceiveHistory& h = serial::History();
        return std::string_view(h.Text(), static_cast<size_t>(h.Length()));
    };
    serial::SetAutoLoginMatcher(
        [this, history](uint8_t byte) { m_triggers.MatchAutoLogin(byte, history()); });
    serial::SetAutoEngageMatcher([this, history](uint8_t byte) {
        m_triggers.MatchAutoEngage(byte, history(), State().transferActive);
    });
    Hooks().runAutoEngageAction = [this](int entry) { RunAutoEngageAction(entry); };
    Hooks().autoLoginReplyTaken = [this] { m_triggers.LoginReplyTaken(); };
}

// entry must be a valid index into the action table; it is not checked here. An empty action does
// nothing, and one that names no program runs without a question.
void ScriptRunner::RunAutoEngageAction(int entry) {
    const std::string action = Prm().Text(fld::kAutoEngageActions[static_cast<uint32_t>(entry)]);
    if (action.empty()) return;
    const std::vector<std::string> programs = script::ProgramsInAction(action);
    if (!programs.empty()) {
        std::string text = "The remote side started a transfer that runs";
        for (const std::string& p : programs) text += "\n    " + p;
        text += "\nRun it?";
        // Any answer but Yes drops the whole action, including the parts that start no program.
        if (platform::ShowMessageBox(kAutoEngageCaption, text, platform::BoxIcon::Question,
                                     platform::BoxButtons::YesNo) != platform::kIdYes)
            return;
    }
    m_interp.RunMacro(action);
}

void ScriptRunner::SyncRunState() {
    State().macroRunning = m_interp.MacroRunning();
    State().scriptRunning = m_interp.ScriptRunning();
}

bool ScriptRunner::RunScriptFile(const std::string& path) {
    return script::RunScriptFile(m_interp, path);
}

void ScriptRunner::PickAndRunScript() {
    platform::FileDialogRequest request;
    request.title = "Run Script";
    request.startDirectory = Prm().Text(fld::kScriptFolder);
    request.filters = {{"Scripts", "*.SCR"}, {"All Files", "*"}};
    platform::FileDialogResult chosen = platform::FileDialogs().Choose(request);
    // A cancelled dialog returns an empty list; of several files, the first is run.
    if (!chosen.empty()) RunScriptFile(chosen.front());
}

void ScriptRunner::RegisterCommands() {
    m_window.SetCommand(kCmdRunScript, [this] { PickAndRunScript(); });
    m_window.SetCommand(kCmdRecordScript, [this] { AskAndStartRecording(); });
    // The buttons send identity texts as arguments: a name holding a command stays text.
    // An empty text sends the CR alone (a board's prompt for it is answered).
    auto send = [this](const std::string& text) {
        // The name "Ann" goes out as "Ann^M".
        m_interp.RunCommand(script::CommandId::kSendStr, text + "^M");
    };
    // The phone entry's own value wins, and the user's general one stands in when it is empty.
    auto either = [](config::Field entry, config::Field own) {
        std::string text = Prm().Text(entry);
        return text.empty() ? Prm().Text(own) : text;
    };
    // send is captured by copy, since the commands run long after this function has returned.
    m_window.SetCommand(kCmdSendUserName, [send] { send(Prm().Text(fld::kUserName)); });
    m_window.SetCommand(kCmdSendPassword,
                        [send, either] { send(either(fld::kEntryPassword, fld::kUserPassword)); });
    m_window.SetCommand(kCmdSendAlias,
                        [send, either] { send(either(fld::kEntryAlias, fld::kUserAlias)); });
    m_window.SetCommand(kCmdSendId, [send] { send(Prm().Text(fld::kEntryId)); });
}

}  // namespace ov::session
