/*
 * Runs scripts and macros as a stack of levels: the bottom one is the script's, those above are
 * macros, and the top one is the one that advances. ScriptStep and MacroStep are to be called
 * repeatedly; each resumes at its level's cursor and returns while a delay or a transmission is
 * pending. Execute carries out a parsed command by changing the level, the parameter record or
 * calling a ScriptServices hook; a hook that is not set is skipped. Received bytes come in through
 * WaitStrWatcher, which can end the script's wait between steps. Macros started at full depth are
 * queued and run from FinishMacro.
 */
#include "script/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "config/parameter_fields.h"
#include "platform/clock.h"
#include "ui/command_template.h"

namespace ov::script {

namespace fld = config::fld;

namespace {

// Changes ASCII letters alone, whatever the locale; bytes above 127 stay as they are.
std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Text from pos to the next NUL (at most limit characters).
std::string CText(const std::string& text, size_t pos, size_t limit) {
    // substr throws for a position past the end, and a cursor may stand at the end of its text.
    if (pos >= text.size()) return {};
    std::string out = text.substr(pos, limit);
    if (size_t nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
    return out;
}

// The last pattern the upper-cased argument contains, tested in table order; -1 for none.
template <size_t N>
int LastMatch(std::string_view argument,
              const std::array<std::pair<std::string_view, int>, N>& table) {
    const std::string upper = UpperText(argument);
    int value = -1;
    // There is no early exit, so a later row wins: "57600,300" contains two patterns and gives 0,
    // the value of "300".
    for (const auto& [pattern, v] : table)
        if (Contains(upper, pattern)) value = v;
    return value;
}

// Patterns must be in upper case, as the argument is upper-cased before the search, and values
// must not be negative, as -1 means no match.
constexpr std::array<std::pair<std::string_view, int>, 3> kLineControls{
    {{"8N1", 3}, {"7E1", 26}, {"7N1", 2}}};
constexpr std::array<std::pair<std::string_view, int>, 8> kBaudRates{{{"57600", 7},
                                                                      {"38400", 6},
                                                                      {"19200", 5},
                                                                      {"9600", 4},
                                                                      {"4800", 3},
                                                                      {"2400", 2},
                                                                      {"1200", 1},
                                                                      {"300", 0}}};

}  // namespace

// Counts from the minutes and seconds of the elapsed record, so 2 minutes 5 seconds give 125. The
// text that ElapsedText writes is not used.
int WholeSecondsBetween(uint32_t start, uint32_t end) {
    char text[16];
    platform::ElapsedRecord r = platform::ElapsedText(start, end, text);
    return r.minutes * 60 + r.seconds;
}

VariableValues VariableValuesFrom(const config::ParameterRecord& record) {
    // A field's position here is its index in VariableValues, so reordering this table changes
    // which variable gets which text.
    constexpr std::array<config::Field, kVariableCount> kFields{
        fld::kUserName,        fld::kUserAlias,        fld::kUserLocation,    fld::kDataPhone,
        fld::kVoicePhone,      fld::kUserPassword,     fld::kEntryPassword,   fld::kEntryAlias,
        fld::kEntryId,         fld::kEntryCaptureFile, fld::kCurrentTimeText, fld::kOnlineTimeText,
        fld::kCurrentDateText, fld::kMonthDayText,
    };
    VariableValues values;
    for (size_t i = 0; i < kFields.size(); ++i) values[i] = record.Text(kFields[i]);
    return values;
}

// Tells the owner when the script or macro runner started or stopped.
class Interpreter::RunningGuard {
public:
    // Notes the state on entry for the destructor to compare, which covers every return path of a
    // method. Methods that call each other each hold a guard, so one change may be reported more
    // than once; the hook gets no argument and has to ask for the state itself.
    explicit RunningGuard(Interpreter& i)
        : m_i(i), m_script(i.ScriptRunning()), m_macro(i.MacroRunning()) {}
    ~RunningGuard() {
        if ((m_i.ScriptRunning() != m_script || m_i.MacroRunning() != m_macro) &&
            m_i.m_services.runningChanged)
            m_i.m_services.runningChanged();
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    Interpreter& m_i;
    bool m_script;
    bool m_macro;
};

Interpreter::Interpreter(config::ParameterRecord& record, ScriptServices services)
    : m_record(record), m_services(std::move(services)) {
    // The levels never move: a command may start a macro while its own level runs it.
    m_levels.reserve(kMacroLevels + 1);
    // The script's level exists from here on, running or not: it is reset but never popped, so
    // front() and back() are always valid.
    m_levels.emplace_back();
}

// Replaces a running script at once, with its delay, wait and counters, but leaves macros above it
// alone. Empty text ends the script and returns false.
bool Interpreter::StartScript(std::string path, std::string_view fileText) {
    RunningGuard guard(*this);
    fileText = fileText.substr(0, kScriptFileReadLimit);
    Level& s = m_levels.front();
    s = Level{};
    if (fileText.empty()) {
        EndScript();
        return false;
    }
    s.path = std::move(path);
    s.text = PrepareScriptText(fileText);
    s.scriptRunning = true;
    // Bytes heard before the start must not count towards the first wait of the new script.
    m_heard.reset();
    return true;
}

void Interpreter::EndScript() {
    RunningGuard guard(*this);
    // The level is overwritten, not removed, which also frees its text: views into that text are
    // dead after this call.
    m_levels.front() = Level{};
    m_levels.front().ended = true;
}

int Interpreter::RunMacro(std::string_view text) {
    RunningGuard guard(*this);
    text = text.substr(0, kMacroTextLimit);
    // Full means kMacroLevels macros above the script. The macro is then copied into the queue, or
    // dropped when the queue is full too; the result is 1 in each case.
    if (m_levels.size() > kMacroLevels) {
        if (m_queued.size() < kMacroQueueLimit) m_queued.push_back({std::string(text), {}, {}});
        return 1;
    }
    PushMacro(text);
    MacroStep();
    return 1;
}

// Runs one command as a macro of its own with an empty text, so that its delay or transmission is
// kept on a separate level. The argument is taken literally: no variables and no prompts.
void Interpreter::RunCommand(CommandId id, std::string_view argument) {
    RunningGuard guard(*this);
    argument = argument.substr(0, kArgumentLimit);
    if (m_levels.size() > kMacroLevels) {
        if (m_queued.size() < kMacroQueueLimit) m_queued.push_back({{}, id, std::string(argument)});
        return;
    }
    PushMacro({});
    Level& level = m_levels.back();
    level.commandText = std::string(kCommandNames[static_cast<size_t>(id)]);
    Execute(level, id, argument, true);
    // Holds the level while the command's delay or transmission lasts; after that the empty text
    // ends it.
    MacroStep();
}

// The caller must have checked the depth first: one level more than reserved would move the vector
// and break references held by running steps.
void Interpreter::PushMacro(std::string_view text) {
    Level level;
    level.macro = true;
    level.text = std::string(text);
    // A macro starts with the wait time of the level below it; a change it makes is gone when it
    // is popped.
    level.waitTime = m_levels.back().waitTime;
    m_levels.push_back(std::move(level));
}

void Interpreter::FinishMacro() {
    if (m_levels.size() > 1) m_levels.pop_back();
    // The queue waits until every macro has finished. One entry is started here, and its own
    // finish brings the next.
    if (!m_queued.empty() && m_levels.size() == 1) {
        // Taken out of the queue before it runs, because running it can come back to this method
        // and look at the queue again.
        Queued next = std::move(m_queued.front());
        m_queued.pop_front();
        if (next.command)
            RunCommand(*next.command, next.argument);
        else
            RunMacro(next.text);
    }
}

// Answers true even on the step that finds the delay over, so the next command waits for the step
// after. The comparison is strict: a delay of 2 is cleared once 3 whole seconds are counted.
bool Interpreter::CheckDelay(Level& level) {
    if (level.delay <= 0) return false;
    if (level.delay < WholeSecondsBetween(level.delayStart, Now())) level.delay = 0;
    return true;
}

// Without a sending hook the transmission counts as finished, so a level cannot be held for ever.
bool Interpreter::StillSending(Level& level) {
    if (!level.sending) return false;
    if (m_services.sending && m_services.sending()) return true;
    level.sending = false;
    return false;
}

// Runs the top macro's commands one after another in a single call until something holds it or its
// text ends, unlike ScriptStep, which carries out one command a call.
void Interpreter::MacroStep() {
    RunningGuard guard(*this);
    if (!MacroRunning()) return;
    // Depth and reference are kept across Execute, which may open a dialog and so start other
    // macros; the reserved capacity keeps m valid meanwhile.
    const size_t depth = m_levels.size();
    Level& m = m_levels.back();
    for (;;) {
        if (CheckDelay(m) || StillSending(m)) return;
        std::optional<ParsedCommand> cmd = NextCommand(m.text, m.cursor);
        if (!cmd) break;
        m.commandText = CText(m.text, cmd->start, kCommandTextLimit);
        const int id = FindCommand(cmd->name);
        if (id < 0) {
            if (m_services.reportUnknown) m_services.reportUnknown(cmd->name);
            continue;
        }
        // Set anew before each command, since scripts and macros share the member and a nested
        // macro may have changed it.
        m_pieceLimit = kMacroPieceLimit;
        Execute(m, static_cast<CommandId>(id), cmd->argument, false);
        // A macro started meanwhile (from a dialog's events) runs on above this one.
        if (m_levels.size() != depth) return;
        if (m.ended) break;
    }
    FinishMacro();
}

void Interpreter::ScriptStep() {
    RunningGuard guard(*this);
    // Taken before any return below, so that the set covers just the bytes since the previous
    // step, even when that step or this one does nothing.
    const std::bitset<256> heard = std::exchange(m_heard, {});
    // A macro runs above the script; the script goes on once it has finished.
    if (MacroRunning() || !ScriptRunning()) return;
    Level& s = m_levels.front();
    if (m_services.dialing && m_services.dialing()) return;
    if (StillSending(s)) return;
    // Holds the script until the line has been silent long enough. With 3 seconds asked and the
    // last byte 2 seconds ago it returns; at 3 it goes on within the same step.
    if (s.quietSeconds > 0) {
        const uint32_t last = m_services.lastReceiveTime ? m_services.lastReceiveTime() : 0;
        if (WholeSecondsBetween(last, Now()) < s.quietSeconds) return;
        s.quietSeconds = 0;
    }
    // Reached while the text has not come. A wait time of 10 runs out when 11 seconds are counted,
    // and the next command follows one step later. Running out leaves the receive history as it
    // is.
    if (s.waiting) {
        s.waitElapsed = WholeSecondsBetween(s.waitStart, Now());
        if (s.waitTime < s.waitElapsed) s.waiting = false;
        return;
    }
    if (CheckDelay(s)) return;
    // Goes round again for unknown names alone; a known command ends the step, so that the holds
    // above are tested before the next one.
    for (;;) {
        std::optional<ParsedCommand> cmd = NextCommand(s.text, s.cursor);
        if (!cmd) {
            EndScript();
            return;
        }
        s.commandText = CText(s.text, cmd->start, kCommandTextLimit);
        const int id = FindCommand(cmd->name);
        if (id >= 0) {
            s.unknownCount = 0;
            m_pieceLimit = kScriptPieceLimit;
            Execute(s, static_cast<CommandId>(id), cmd->argument, false);
            // A wait that begins now also takes what came since the previous turn
            // began: the answer to that turn's command, which its receive poll read.
            if (s.waiting && !s.waitText.empty()) {
                const auto last = static_cast<uint8_t>(s.waitText.back());
                if (heard.test(last) && WaitTextCame(s, last)) EndWait(s);
            }
            return;
        }
        if (m_services.reportUnknown) m_services.reportUnknown(cmd->name);
        // Counts unknown names in a row, as a known one sets the count back to 0. The old value is
        // compared, so the script ends at number kUnknownCommandLimit + 2.
        if (s.unknownCount++ > kUnknownCommandLimit) {
            EndScript();
            return;
        }
    }
}

// The last byte is compared first, so the history is searched only when the text may just have
// been completed. The empty test protects back().
bool Interpreter::WaitTextCame(const Level& level, uint8_t byte) const {
    return !level.waitText.empty() && byte == static_cast<uint8_t>(level.waitText.back()) &&
           m_services.historyContains && m_services.historyContains(level.waitText);
}

void Interpreter::EndWait(Level& level) {
    level.waiting = false;
    // Without the reset, a later wait for the same text could be met by the old occurrence.
    if (m_services.resetHistory) m_services.resetHistory();
}

// To be called for each received byte, after it has entered the history; otherwise the text it
// completes is not found there. Bytes are noted even when no wait is on, for the wait the next
// step may begin.
void Interpreter::WaitStrWatcher(uint8_t byte) {
    m_heard.set(byte);
    Level& s = m_levels.front();
    if (s.waiting && WaitTextCame(s, byte)) EndWait(s);
}

// Shows the script's level even while a macro runs: wait time, seconds waited, current command and
// what follows the cursor, such as " (30 05) " and two columns padded to 25.
std::string Interpreter::StatusText() const {
    const Level& s = m_levels.front();
    const std::string command = CText(s.commandText, 0, kCommandTextLimit);
    const std::string rest = CText(s.text, s.cursor, kCommandTextLimit);
    char out[320];
    std::snprintf(out, sizeof out, " (%02d %02d) %-25s  %-25s ", s.waitTime, s.waitElapsed,
                  command.c_str(), rest.c_str());
    return out;
}

// Puts in the variables but leaves a prompt unasked, so it changes nothing and can be const.
std::string Interpreter::ExpandArgument(std::string_view argument) const {
    return ExpandVariables(argument, m_pieceLimit, VariableValuesFrom(m_record));
}

std::string Interpreter::Expand(std::string_view argument) {
    std::string out = ExpandVariables(argument, m_pieceLimit, VariableValuesFrom(m_record));
    // Asked after the variables are in, so the prompt can show their values and the typed answer
    // is not expanded.
    if (HasPrompt(out)) out = PromptForText(out, m_services.askText);
    return out;
}

void Interpreter::RunProgram(std::string_view written, bool literal) {
    while (!written.empty() && (written.front() == ' ' || written.front() == '\t'))
        written.remove_prefix(1);
    // The variables and a typed "%PF" line are put in first, then the whole is split
    // into words (no shell sees it): a typed command line gives a program and its
    // arguments. What was put in is not expanded again.
    std::vector<std::string> argv =
        ui::SplitCommandWords(literal ? std::string(written) : Expand(written));
    // An empty line, or one whose first word is empty, starts nothing.
    if (!argv.empty() && !argv.front().empty() && m_services.runProgram)
        m_services.runProgram(argv);
}

void Interpreter::Execute(Level& level, CommandId id, std::string_view written, bool literal) {
    // Handled before the general expansion below: RunProgram expands the text itself, and doing
    // both would ask the user twice for the same prompt.
    if (id == CommandId::kRunProg) {
        RunProgram(written, literal);
        return;
    }
    const std::string arg = literal ? std::string(written) : Expand(written);
    const ScriptServices& sv = m_services;
    switch (id) {
        case CommandId::kDelay:
            // The cap bounds how long a level can be held; a delay of 0 does not hold it at all.
            level.delay = std::min(ParseNumber(arg), kMaxDelay);
            level.delayStart = Now();
            break;
        case CommandId::kWaitStr:
            // An empty text could never be matched, so the script would just sit until the time
            // ran out.
            if (arg.empty()) break;
            level.waiting = true;
            level.waitText = arg;
            level.waitStart = Now();
            level.waitElapsed = 0;
            break;
        case CommandId::kSendStr:
            if (sv.sendText) sv.sendText(arg);
            break;
        case CommandId::kRunProg:
            break;
        case CommandId::kShell:
            if (sv.runShell) sv.runShell();
            break;
        case CommandId::kWaitTime:
            level.waitTime = ParseNumber(arg);
            break;
        case CommandId::kAutoD: {
            const std::string upper = UpperText(arg);
            // With neither ON nor OFF in the argument the setting is toggled: 1 becomes 0, and 0
            // becomes 1.
            uint8_t value = m_record.Byte(fld::kAutoDownload) != 0 ? 0 : 1;
            if (Contains(upper, "ON"))
                value = 1;
            else if (Contains(upper, "OFF"))
                value = 0;
            m_record.SetByte(fld::kAutoDownload, value);
            break;
        }
        case CommandId::kResume:
            m_record.SetByte(fld::kResumeValue, static_cast<uint8_t>(ParseNumber(arg)));
            break;
        case CommandId::kRename:
            m_record.SetByte(fld::kRenameValue, static_cast<uint8_t>(ParseNumber(arg)));
            break;
        case CommandId::kRecvZmo:
            m_record.SetByte(fld::kTransferProtocol, kTransferZmodem);
            if (sv.chooseTransfer) sv.chooseTransfer(false, {});
            if (sv.postCommand) sv.postCommand(kCommandTransferDialog);
            break;
        case CommandId::kSendZmo:
            m_record.SetByte(fld::kTransferProtocol, kTransferZmodem);
            m_record.SetText(fld::kSendFileName, arg);
            // The record is changed in any case, but while a modeless dialog is open, or without
            // postCommand, no transfer is chosen or started.
            if (!(sv.modelessDialogOpen && sv.modelessDialogOpen()) && sv.postCommand) {
                if (sv.chooseTransfer) sv.chooseTransfer(true, arg);
                sv.postCommand(kCommandTransferDialog);
            }
            break;
        case CommandId::kSendEmsiCli:
            if (sv.sendEmsiClient) sv.sendEmsiClient();
            break;
        case CommandId::kSendEmsiIci:
            if (sv.sendEmsiIci) sv.sendEmsiIci();
            break;
        case CommandId::kSendAscii:
            m_record.SetByte(fld::kTransferProtocol, kTransferAscii);
            // The level is held only when the hook reports that sending began; StillSending
            // releases it later.
            if (sv.sendAscii && sv.sendAscii(arg)) level.sending = true;
            break;
        case CommandId::kOpenCapture:
            if (sv.openCapture) sv.openCapture(std::string_view(arg).substr(0, 12));
            break;
        case CommandId::kCloseCapture:
            if (sv.closeCapture) sv.closeCapture();
            break;
        case CommandId::kGetDcd:
            // Just stores the reading, false when there is no hook.
            m_carrierReading = sv.carrierPresent && sv.carrierPresent();
            break;
        case CommandId::kInitPhoRec:
            if (sv.changeEntry) sv.changeEntry(EntryChange::kClear, arg.substr(0, 30), 0);
            break;
        case CommandId::kPhoCapFile:
            if (sv.changeEntry) sv.changeEntry(EntryChange::kCaptureFile, arg.substr(0, 13), 0);
            break;
        case CommandId::kPhoNum:
            if (sv.changeEntry) sv.changeEntry(EntryChange::kPhoneNumber, arg.substr(0, 26), 0);
            break;
        case CommandId::kPhoLineCtrl:
            // An argument that names no known setting leaves the entry as it was.
            if (int v = LastMatch(arg, kLineControls); v >= 0 && sv.changeEntry)
                sv.changeEntry(EntryChange::kLineControl, {}, v);
            break;
        case CommandId::kPhoBaud:
            if (int v = LastMatch(arg, kBaudRates); v >= 0 && sv.changeEntry)
                sv.changeEntry(EntryChange::kBaudIndex, {}, v);
            break;
        case CommandId::kPhoReDial:
            if (sv.postCommand) sv.postCommand(kCommandDialCurrentEntry);
            break;
        case CommandId::kEndS:
            // A macro is only marked: popping its level here would destroy it while MacroStep
            // still uses it. MacroStep sees the mark and calls FinishMacro.
            if (level.macro)
                level.ended = true;
            else
                EndScript();
            break;
        case CommandId::kMdmHup:
            if (sv.hangUp) sv.hangUp();
            break;
        case CommandId::kMdmStill:
            level.quietSeconds = ParseNumber(arg);
            break;
    }
}

}  // namespace ov::script
