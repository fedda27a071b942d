/*
 * Prepares script text and takes it apart for the interpreter. PrepareScriptText reduces a raw
 * text to command lines that end in NUL; NextCommand then cuts one command at a time from that
 * text, moving the caller's cursor, and FindCommand turns its name into a table position.
 * Arguments are completed by ExpandVariables and PromptForText, and ParseNumber reads the numeric
 * ones.
 */
#include "script/script_text.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace ov::script {

// FindCommand returns the position in this table, so moving a name changes the number its command
// is known by.
const std::array<std::string_view, kCommandCount> kCommandNames{
    "<Delay>",        "<WaitStr>",     "<SendStr>",     "<RunProg>",     "<Shell>",
    "<WaitTime>",     "<AutoD>",       "<Resume>",      "<Rename>",      "<RecvZmo>",
    "<SendZmo>",      "<SendEmsiCLI>", "<SendEmsiICI>", "<SendAscii>",   "<OpenCapture>",
    "<CloseCapture>", "<GetDCD>",      "<InitPhoRec>",  "<Pho_CapFile>", "<Pho_Num>",
    "<Pho_LineCtrl>", "<Pho_Baud>",    "<Pho_ReDial>",  "<EndS>",        "<MdmHup>",
    "<MdmStill>",
};

// The position links a name to its value in VariableValues and to its group in ExpandVariables (0
// to 5, 6 to 9, 10 to 13); a new or moved name needs both adjusted.
const std::array<std::string_view, kVariableCount> kVariableNames{
    "[USER_NAME]", "[ALIAS]",   "[LOCATION]",  "[DATA_PNUM]", "[VOICE_PNUM]",
    "[PASSWORD]",  "[PHO_PWD]", "[PHO_ALIAS]", "[PHO_ID]",    "[PHO_CAP]",
    "[CURTIME]",   "[DCDTIME]", "[CURDATE]",   "[MODA]",
};

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Plain ASCII without the locale; bytes above 127 stay as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Position of needle in hay at or after from, without regard to case; npos if absent.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0) {
    if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (EqualNoCase(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

// A line of a script text ends at NUL, CR or LF, as the text does.
bool LineEnd(const std::string& text, size_t pos) {
    // Positions past the end count as a line end, so NextCommand can test any position without a
    // bounds check of its own.
    if (pos >= text.size()) return true;
    const char c = text[pos];
    return c == 0 || c == kCr || c == kLf;
}

// Comments out: ";" up to the next line break. Files written on either system are
// read: a lone LF ends a comment as CR does.
std::string StripComments(std::string_view raw) {
    std::string out;
    bool comment = false;
    // The limit counts raw bytes, comments included.
    for (size_t i = 0; i < raw.size() && i < kPreparedTextLimit && raw[i] != 0; ++i) {
        const char c = raw[i];
        // The flag is cleared before the append below, so the line break itself is kept and the
        // next line stays separate. A ";" inside an argument starts a comment too: "<SendStr>a;b"
        // leaves "<SendStr>a".
        if (c == kCr || c == kLf) comment = false;
        if (c == ';') comment = true;
        if (!comment) out += c;
    }
    return out;
}

}  // namespace

// Text outside commands is dropped: "x<Delay>5\r\n:top\r\n<Shell>" becomes "<Delay>5", NUL,
// "<Shell>", NUL, NUL. A ":" within a command line is copied, so a path such as "C:\A" survives.
std::string PrepareScriptText(std::string_view raw) {
    const std::string text = StripComments(raw);
    std::string out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ':') {
            // A label: the colon and its name go.
            ++i;
            for (size_t k = 0; k < kLabelLimit && i < n; ++k, ++i) {
                const char l = text[i];
                if (l == ' ' || l == ';' || l == kCr || l == kLf) break;
            }
        } else if (c == '<') {
            // A command line, up to its line break, which becomes one NUL.
            while (i < n) {
                // A CR without LF is not a break here; it is copied, and NextCommand ends the line
                // at it.
                if (text[i] == kCr && i + 1 < n && text[i + 1] == kLf) {
                    i += 2;
                    break;
                }
                if (text[i] == kLf) {
                    ++i;
                    break;
                }
                out += text[i++];
            }
            out += '\0';
        } else {
            ++i;
        }
    }
    out += '\0';
    return out;
}

// An empty result means that this line gave no command, not that the text is finished; the cursor
// has moved on, and the caller has to compare it with the text size. It can end up one past that
// size.
std::optional<ParsedCommand> NextCommand(std::string& text, size_t& cursor) {
    ParsedCommand cmd;
    cmd.start = cursor;
    size_t p = cursor;
    for (size_t k = 0;; ++k, ++p) {
        if (k >= kCommandScanLimit || LineEnd(text, p)) {
            cursor = std::min(p, text.size()) + 1;
            return std::nullopt;
        }
        if (text[p] == '<') break;
    }
    const size_t nameStart = p;
    for (++p; text.size() > p && text[p] != '>'; ++p) {
        if (LineEnd(text, p)) {
            cursor = p + 1;
            return std::nullopt;
        }
        // The name is put in capitals in the caller's text itself, not just in the result.
        text[p] = Upper(text[p]);
    }
    if (p >= text.size()) {
        cursor = text.size() + 1;
        return std::nullopt;
    }
    cmd.name = text.substr(nameStart, p + 1 - nameStart);
    const size_t argStart = p + 1;
    size_t argEnd = argStart;
    for (p = argStart;; ++p) {
        if (LineEnd(text, p)) {
            argEnd = p;
            cursor = std::min(p, text.size()) + 1;
            break;
        }
        if (text[p] == '<') {
            // The character before the next "<" is taken as a separator and left out: "<Delay>5
            // <Shell>" gives the argument "5", with the cursor on the second "<".
            argEnd = p > argStart ? p - 1 : argStart;
            cursor = p;
            break;
        }
    }
    // The cursor is already behind the whole argument, so the part cut off here is not read again.
    cmd.argument = text.substr(argStart, std::min(argEnd - argStart, kArgumentLimit));
    return cmd;
}

int FindCommand(std::string_view bracketedName) {
    for (int k = 0; k < kCommandCount; ++k)
        if (EqualNoCase(kCommandNames[static_cast<size_t>(k)], bracketedName)) return k;
    return -1;
}

// The argument is kept as a list of pieces, split at each name found. With ALIAS "Bo", "Hi
// [ALIAS]!" becomes "Hi ", "Bo" and "!". Inserted values are marked and skipped, so a value that
// itself contains "[PASSWORD]" is not expanded.
std::string ExpandVariables(std::string_view argument, size_t pieceLimit,
                            const VariableValues& values) {
    struct Piece {
        std::string text;
        bool value = false;  // an inserted value: never searched
    };
    std::vector<Piece> pieces{{std::string(argument), false}};
    constexpr std::array<std::pair<int, int>, 3> kGroups{{{0, 6}, {6, 10}, {10, 14}}};
    for (auto [first, last] : kGroups) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].value) continue;
            size_t best = std::string::npos;
            int which = -1;
            for (int v = first; v < last; ++v) {
                size_t at = FindNoCase(pieces[i].text, kVariableNames[static_cast<size_t>(v)]);
                // An absent name gives npos, which is not below the initial npos, so which stays
                // -1 when nothing is found.
                if (at < best) {
                    best = at;
                    which = v;
                }
            }
            if (which < 0) continue;
            const std::string& text = pieces[i].text;
            const size_t nameLength = kVariableNames[static_cast<size_t>(which)].size();
            // Both new pieces are copied out before the resize, which shortens the string that
            // text refers to, and before the insert, which may move the whole vector.
            Piece after{text.substr(best + nameLength), false};
            Piece value{values[static_cast<size_t>(which)].substr(0, pieceLimit), true};
            pieces[i].text.resize(best);
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          {std::move(value), std::move(after)});
            ++i;  // the loop goes on with the text after the value
        }
    }
    std::string out;
    for (const Piece& piece : pieces) {
        out += piece.text;
        // What follows would be cut off below anyway.
        if (out.size() >= kArgumentLimit) break;
    }
    if (out.size() > kArgumentLimit) out.resize(kArgumentLimit);
    return out;
}

bool HasPrompt(std::string_view argument) { return argument.find("%PF") != std::string::npos; }

std::string PromptForText(std::string_view argument,
                          const std::function<std::optional<std::string>()>& ask) {
    std::string out(argument);
    // Only the first "%PF" is replaced, and its case matters. A cancelled prompt removes the
    // marker and keeps the rest; without a marker ask is not called.
    const size_t at = out.find("%PF");
    if (at != std::string::npos) {
        std::optional<std::string> typed;
        if (ask) typed = ask();
        out.replace(at, 3, typed.value_or(std::string()));
    }
    if (out.size() > kArgumentLimit) out.resize(kArgumentLimit);
    return out;
}

int ParseNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // The sign is counted within the digit limit, because the cut comes before it is read.
    text = text.substr(i, kNumberDigitsLimit);
    i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping at INT_MAX keeps the next multiplication by ten well within long long. Reading
        // ends at the first character that is no digit: "12s" gives 12, and a text without digits
        // gives 0.
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace ov::script
