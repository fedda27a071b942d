#pragma once
// The script interpreter as the program runs it: its runners are the main loop's
// macro and script steps, the keyboard's F-key texts and the other callers reach it
// through the activity hooks (RunMacro, RunScriptFile), and its commands act on the
// line, the capture file, the program runner and the main window's commands. The
// program owns one (it holds the interpreter state) for the main window's lifetime.
// It also owns the trigger tables: their matchers watch the line's bytes, and the
// main loop's turn runs the action or reply they left pending.

#include <functional>
#include <string>
#include <string_view>

#include "script/interpreter.h"
#include "script/recorder.h"
#include "script/triggers.h"

namespace ov::session {

class MainWindow;

inline constexpr const char* kScriptPromptText = "Enter Filename...";
inline constexpr const char* kRecorderPromptText = "Record script to file...";
inline constexpr const char* kAutoEngageCaption = "Auto Engage";

class ScriptRunner {
public:
    explicit ScriptRunner(MainWindow& window);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    int RunMacro(std::string_view text) { return m_interp.RunMacro(text); }
    // Runs a command whose argument came from outside: no variables, no commands in it.
    std::string ExpandArgument(std::string_view argument) const {
        return m_interp.ExpandArgument(argument);
    }
    void RunCommand(script::CommandId id, std::string_view argument) {
        m_interp.RunCommand(id, argument);
    }
    // Starts a script file; false when it cannot be read or holds nothing.
    bool RunScriptFile(const std::string& path);
    // The Run Script command: a script picked in the scripts folder is run.
    void PickAndRunScript();

    // The Record Script command: asks for the file and starts recording into it.
    void AskAndStartRecording();
    bool StartRecording(const std::string& path);
    // The dialer's directory dial, before it starts.
    void RecordEntryInit(const script::RecordedEntry& entry) { m_recorder.RecordEntryInit(entry); }
    // At the program's exit.
    void FinishRecording() { m_recorder.Finish(); }

    std::string StatusText() const { return m_interp.StatusText(); }
    script::Interpreter& Interpreter() { return m_interp; }
    // The auto-engage and auto-login tables watching the line (rebuild their index
    // after the record's tables changed).
    script::Triggers& Triggers() { return m_triggers; }

    // What the parts built later connect (empty: the command does nothing yet).
    std::function<void()> sendEmsiClient;
    std::function<void()> sendEmsiIci;
    // Starts the ASCII send of file; false when it could not start.
    std::function<bool(std::string_view file)> sendAscii;
    std::function<void(bool send, std::string_view file)> chooseTransfer;
    std::function<void(script::EntryChange, std::string_view text, int value)> changeEntry;

private:
    script::ScriptServices Services();
    static script::RecorderServices RecorderFileServices();
    void RegisterCommands();
    void SyncRunState();
    void InstallTriggers();
    // An action that would start a program runs only when the user agrees.
    void RunAutoEngageAction(int entry);

    MainWindow& m_window;
    script::Interpreter m_interp;
    script::ScriptRecorder m_recorder;
    script::Triggers m_triggers;
};

}  // namespace ov::session
