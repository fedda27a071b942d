#pragma once
// The script language's text handling: preparing a script file's text (comments and
// labels out, one command line per NUL-ended line), reading the next command with its
// argument, finding the command in the table, and replacing the variables and the
// "%PF" prompt in an argument. Pure functions over text; nothing here reads a clock or
// a file.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::script {

inline constexpr size_t kScriptFileReadLimit = 22496;  // bytes of a file that are read
inline constexpr size_t kPreparedTextLimit = 22528;    // bytes the preparation works on
inline constexpr size_t kLabelLimit = 31;
inline constexpr size_t kCommandScanLimit = 128;  // characters skipped looking for "<"
inline constexpr size_t kCommandTextLimit = 128;  // the current command text
inline constexpr size_t kArgumentLimit = 255;     // the 256-byte argument field less its NUL
inline constexpr size_t kMacroTextLimit = 255;
inline constexpr size_t kScriptPieceLimit = 128;  // a variable's value in a script file
inline constexpr size_t kMacroPieceLimit = 256;   // ... and in a macro
inline constexpr size_t kNumberDigitsLimit = 19;

// The commands, in table order (the order FindCommand tries them).
enum class CommandId : int {
    kDelay,
    kWaitStr,
    kSendStr,
    kRunProg,
    kShell,
    kWaitTime,
    kAutoD,
    kResume,
    kRename,
    kRecvZmo,
    kSendZmo,
    kSendEmsiCli,
    kSendEmsiIci,
    kSendAscii,
    kOpenCapture,
    kCloseCapture,
    kGetDcd,
    kInitPhoRec,
    kPhoCapFile,
    kPhoNum,
    kPhoLineCtrl,
    kPhoBaud,
    kPhoReDial,
    kEndS,
    kMdmHup,
    kMdmStill,
};
inline constexpr int kCommandCount = 26;

// The bracketed names, in table order ("<Delay>" ... "<MdmStill>").
extern const std::array<std::string_view, kCommandCount> kCommandNames;

// The variables, in replacement order: the user's fields, the current entry's, the
// clock texts.
enum class Variable : int {
    kUserName,
    kAlias,
    kLocation,
    kDataPhone,
    kVoicePhone,
    kPassword,
    kEntryPassword,
    kEntryAlias,
    kEntryId,
    kEntryCapture,
    kCurrentTime,
    kOnLineTime,
    kCurrentDate,
    kMonthDay,
};
inline constexpr int kVariableCount = 14;
extern const std::array<std::string_view, kVariableCount> kVariableNames;
using VariableValues = std::array<std::string, kVariableCount>;

// A script file's text made ready to run: ";" comments (to the next CR) left out,
// labels (":" and a name of up to 31 characters) removed, text before a line's first
// "<" dropped, each CR LF turned into one NUL. Works on the first 22,528 bytes up to
// the first NUL; the result ends with a NUL.
std::string PrepareScriptText(std::string_view raw);

// A command read from a text: where it starts, its bracketed name as written (without
// upper-casing), and its argument (at most 255 characters).
struct ParsedCommand {
    size_t start = 0;
    std::string name;  // "<SENDSTR>"; the name in the text is upper-cased as it is read
    std::string argument;
};

// Reads the command at cursor in text and moves cursor past it: up to 128 characters
// are skipped looking for "<"; the name runs to ">"; the argument runs to the end of
// the line (NUL, CR or LF; the cursor goes past that end) or to the next "<" (the
// cursor stays on it and the character before it is not part of the argument).
// Upper-cases the name in text. Nothing (and cursor past the text's end) when the
// text or the line ends before a whole name.
std::optional<ParsedCommand> NextCommand(std::string& text, size_t& cursor);

// The table index of a bracketed name, compared whole and without regard to case;
// -1 when the table has no such command.
int FindCommand(std::string_view bracketedName);

// The argument with every variable (any letter case) replaced by its value, group by
// group; an inserted value is never searched again. Each value is cut to pieceLimit
// characters, the result to 255.
std::string ExpandVariables(std::string_view argument, size_t pieceLimit,
                            const VariableValues& values);

// Whether the argument asks for typed text ("%PF", this exact case).
bool HasPrompt(std::string_view argument);
// The argument with its first "%PF" replaced by what ask returns (an empty text when
// it returns nothing: the dialog was cancelled); the result cut to 255 characters.
std::string PromptForText(std::string_view argument,
                          const std::function<std::optional<std::string>()>& ask);

// A decimal number after leading blanks, read from at most 19 characters; 0 when
// there is none. Large values are clamped to the int range.
int ParseNumber(std::string_view text);

}  // namespace ov::script
