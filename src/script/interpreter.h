#pragma once
// The script interpreter and its two runners. The script-file runner executes one
// command per main-loop turn (ScriptStep) and can pause on "<Delay>", wait for text
// with "<WaitStr>" and for a quiet line with "<MdmStill>"; the macro runner
// (RunMacro, MacroStep) runs a short text to its end in one turn, pausing only on
// "<Delay>". A macro runs on a level of its own above whatever was running, with its
// own text and cursor, so a macro started while another one or a script file is paused
// leaves them as they were. Everything the commands do outside the interpreter goes
// through ScriptServices; time comes from its clock.

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"
#include "script/script_text.h"

namespace ov::script {

inline constexpr int kDefaultWaitTime = 40;       // seconds a "<WaitStr>" waits
inline constexpr int kMaxDelay = 90;              // seconds
inline constexpr int kUnknownCommandLimit = 100;  // more unknown commands in a row end a script
inline constexpr size_t kMacroLevels = 4;         // macros nested above the script level
inline constexpr size_t kMacroQueueLimit = 16;
inline constexpr int kTransferZmodem = 1;
inline constexpr int kTransferAscii = 6;
inline constexpr int kCommandDialCurrentEntry = 301;
inline constexpr int kCommandTransferDialog = 601;
inline constexpr const char* kUnknownCommandWords = "Macro not found";

// Changes to the current phone entry that the phone commands make.
enum class EntryChange {
    kClear,        // the entry emptied, its system name := text
    kCaptureFile,  // text
    kPhoneNumber,  // text
    kLineControl,  // value: the line-control byte
    kBaudIndex,    // value: 0 (300) .. 7 (57600)
};

struct ScriptServices {
    std::function<uint32_t()> now;                        // the tick clock
    std::function<void(std::string_view text)> sendText;  // the modem-string sender
    std::function<int(const std::vector<std::string>& argv)> runProgram;
    std::function<void()> runShell;
    std::function<void(int command)> postCommand;  // a main-window command
    // A ZMODEM receive (send: false) or send of file, chosen just before command 601.
    std::function<void(bool send, std::string_view file)> chooseTransfer;
    std::function<bool()> modelessDialogOpen;
    std::function<void()> sendEmsiClient;  // "<SendEmsiCLI>"
    std::function<void()> sendEmsiIci;     // "<SendEmsiICI>"
    // Starts an ASCII send of file; false when it could not start. The level that
    // started it goes on once sending() is false.
    std::function<bool(std::string_view file)> sendAscii;
    std::function<bool()> sending;
    std::function<void(std::string_view name)> openCapture;  // closes an open one first
    std::function<void()> closeCapture;
    std::function<bool()> carrierPresent;
    std::function<void()> hangUp;
    std::function<void(EntryChange change, std::string_view text, int value)> changeEntry;
    std::function<bool()> dialing;                               // the dialer runs
    std::function<uint32_t()> lastReceiveTime;                   // tick time of the last data
    std::function<bool(std::string_view text)> historyContains;  // the receive history
    std::function<void()> resetHistory;
    std::function<std::optional<std::string>()> askText;  // "%PF": nothing when cancelled
    std::function<void(std::string_view name)> reportUnknown;
    std::function<void()> runningChanged;  // scriptRunning or macroRunning changed
};

// Whole seconds between two tick times, as the elapsed-time record counts them
// (minutes and seconds; spans are taken within the hour).
int WholeSecondsBetween(uint32_t start, uint32_t end);

// The variable values from the record's fields.
VariableValues VariableValuesFrom(const config::ParameterRecord& record);

class Interpreter {
public:
    Interpreter(config::ParameterRecord& record, ScriptServices services);

    // Starts the text of a script file (its first 22,496 bytes are used) in place of
    // a script that runs; false, and nothing runs, when it holds nothing.
    bool StartScript(std::string path, std::string_view fileText);

    // Runs a command text (its first 255 characters) as a macro: to its end now, or
    // up to a "<Delay>", after which MacroStep goes on. While the nesting is full the
    // text waits (up to 16 texts) until the macros running now have finished. Returns 1.
    int RunMacro(std::string_view text);
    // Runs one command with an argument taken as it is: no variables, no prompt, no
    // command inside it (a file or entry name from outside goes this way). Waits its
    // turn as a macro text does while the nesting is full.
    void RunCommand(CommandId id, std::string_view argument);
    // The argument with its variables filled in, and nothing else done to it.
    std::string ExpandArgument(std::string_view argument) const;

    void ScriptStep();
    void MacroStep();
    // A received byte, after the receive history took it, while ListeningForText().
    // A byte that comes while no "<WaitStr>" waits is noted for the one the script's
    // next turn may begin: a line that answers within the turn that sent to it has
    // been read before that turn is over.
    void WaitStrWatcher(uint8_t byte);
    // Ends the running script file.
    void EndScript();

    bool ScriptRunning() const { return m_levels.front().scriptRunning; }
    bool MacroRunning() const { return m_levels.size() > 1; }
    bool WaitingForText() const { return ScriptRunning() && m_levels.front().waiting; }
    // Whether WaitStrWatcher wants the received bytes: while a script runs.
    bool ListeningForText() const { return ScriptRunning(); }
    // The script status: " (WaitTime elapsed) command  remaining text ".
    std::string StatusText() const;
    const std::string& ScriptPath() const { return m_levels.front().path; }
    // What the last "<GetDCD>" read.
    bool CarrierReading() const { return m_carrierReading; }
    int WaitTime() const { return m_levels.front().waitTime; }
    size_t MacroDepth() const { return m_levels.size() - 1; }

private:
    struct Level {
        bool macro = false;
        std::string path;
        std::string text;
        size_t cursor = 0;
        std::string commandText;  // the command being executed (128 characters)
        bool scriptRunning = false;
        bool ended = false;
        int waitTime = kDefaultWaitTime;
        bool waiting = false;
        std::string waitText;
        uint32_t waitStart = 0;
        int waitElapsed = 0;
        int delay = 0;
        uint32_t delayStart = 0;
        int quietSeconds = 0;
        int unknownCount = 0;
        bool sending = false;  // waits for its "<SendAscii>" to end
    };

    uint32_t Now() const { return m_services.now ? m_services.now() : 0; }
    void PushMacro(std::string_view text);
    void FinishMacro();
    // True when byte is the last character of the level's wait text and the receive
    // history holds that text.
    bool WaitTextCame(const Level& level, uint8_t byte) const;
    void EndWait(Level& level);
    // Checks a pending delay (ending it once it has lasted); true when one was pending.
    bool CheckDelay(Level& level);
    // True while the level's ASCII send still runs.
    bool StillSending(Level& level);
    // Variables, then "%PF".
    std::string Expand(std::string_view argument);
    // Runs a command on level; a literal argument is used as it is.
    void Execute(Level& level, CommandId id, std::string_view written, bool literal);
    void RunProgram(std::string_view written, bool literal);
    class RunningGuard;

    config::ParameterRecord& m_record;
    ScriptServices m_services;
    std::vector<Level> m_levels;  // the script level, then the macros above it
    struct Queued {
        std::string text;                  // a macro text, or
        std::optional<CommandId> command;  // one command with its literal argument
        std::string argument;
    };
    std::deque<Queued> m_queued;
    // The bytes received since the script runner's turn began.
    std::bitset<256> m_heard;
    bool m_carrierReading = false;
    size_t m_pieceLimit = kScriptPieceLimit;
};

}  // namespace ov::script
