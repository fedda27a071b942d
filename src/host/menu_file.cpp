#include "host/menu_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "ui/text_util.h"

namespace ov::host {

namespace {

constexpr char kCtrlZ = 0x1A;

struct ColourToken {
    std::string_view name;
    std::string_view sequence;
};

// Searched only for callers with ANSI. Names match whole and regardless of case, so Red and BRed
// stay distinct.
constexpr std::array<ColourToken, 31> kColourTokens{{
    {"AttrOff", "\x1b[0m"}, {"Bold", "\x1b[1m"},   {"Faint", "\x1b[2m"}, {"Italic", "\x1b[3m"},
    {"Blink", "\x1b[5m"},   {"RBlink", "\x1b[6m"}, {"Rev", "\x1b[7m"},   {"Conceal", "\x1b[8m"},
    {"BLa", "\x1b[30m"},    {"Red", "\x1b[31m"},   {"Gre", "\x1b[32m"},  {"Yel", "\x1b[33m"},
    {"Blu", "\x1b[34m"},    {"Mag", "\x1b[35m"},   {"Cya", "\x1b[36m"},  {"Whi", "\x1b[37m"},
    {"BBLa", "\x1b[40m"},   {"BRed", "\x1b[41m"},  {"BGre", "\x1b[42m"}, {"BYel", "\x1b[43m"},
    {"BBlu", "\x1b[44m"},   {"BMag", "\x1b[45m"},  {"BCya", "\x1b[46m"}, {"BWhi", "\x1b[47m"},
    {"CUp", "\x1b[A"},      {"CDn", "\x1b[B"},     {"CFwd", "\x1b[C"},   {"CBwd", "\x1b[D"},
    {"ClrScr", "\x1b[2J"},  {"ClrEos", "\x1b[J"},  {"ClrEol", "\x1b[K"},
}};

bool HasDirectory(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos || platform::HasDriveLetter(name);
}

}  // namespace

bool MenuDisplay::ShowMenuFile(std::string_view name) {
    bool shown = ShowFile(name);
    if (m_shown.empty()) Flush();
    return shown;
}

void MenuDisplay::ShowMenuText(std::string_view text) {
    Interpret(text);
    if (m_shown.empty()) Flush();
}

bool MenuDisplay::ExpandMenuToken(std::string_view token) {
    bool matched = Expand(token);
    if (m_shown.empty()) Flush();
    return matched;
}

// The buffer is emptied even when there is no sink, so text never carries over into a later call.
void MenuDisplay::Flush() {
    if (!m_out.empty() && m_send) m_send(m_out);
    m_out.clear();
}

bool MenuDisplay::ShowFile(std::string_view name) {
    if (name.empty() || m_shown.size() >= kMenuNestingLimit) return false;
    // A bare name is looked up in the menu directory, or in the current one if none is set; a name
    // with a separator or drive letter is resolved by itself.
    std::string path =
        HasDirectory(name)
            ? platform::ResolveDosPath(name)
            : platform::MatchExistingCase(
                  (m_context.directory.empty() ? std::string(".") : m_context.directory) + "/" +
                  std::string(name));
    platform::DosFile file = platform::DosFile::Open(path, platform::DosAccess::Read);
    struct stat st {};
    if (!file.IsOpen() || ::fstat(file.Handle(), &st) != 0) return false;
    // Device and inode identify the file however its path was spelled, so a menu that includes
    // itself, directly or through others, is refused. Showing one file twice in a row still works,
    // because its id is popped in between.
    std::pair<uint64_t, uint64_t> id{st.st_dev, st.st_ino};
    if (std::find(m_shown.begin(), m_shown.end(), id) != m_shown.end()) return false;
    // Text beyond kMenuFileLimit is not shown.
    std::string text(kMenuFileLimit, '\0');
    long n = ReadFully(file, {reinterpret_cast<uint8_t*>(text.data()), text.size()});
    // Closed before interpreting, so nested files do not each hold a handle.
    file.Close();
    if (n < 0) return false;
    text.resize(static_cast<size_t>(n));
    m_shown.push_back(id);
    Interpret(text);
    m_shown.pop_back();
    return true;
}

void MenuDisplay::Interpret(std::string_view text) {
    // Ctrl-Z ends the text as it ends a DOS text file: what follows it (a SAUCE
    // record under ANSI art) is not for the screen.
    text = text.substr(0, std::min(text.find_first_of(std::string_view("\0\x1a", 2)), text.size()));
    size_t at = 0;
    size_t plain = 0;  // start of the run of plain text not yet emitted
    auto emitPlain = [&](size_t end) {
        for (size_t i = plain; i < end; ++i)
            if (text[i] != kCtrlZ) m_out += text[i];
    };
    while (at < text.size() && !m_stop) {
        if (text[at] == '<' && at + 1 < text.size() && text[at + 1] == '-') {
            emitPlain(at);
            at = CollectToken(text, at + 2);
            plain = at;
            continue;
        }
        ++at;
    }
    if (!m_stop) emitPlain(at);
}

// Reads a token's bytes from at; expands it when it closes within the limit. Returns
// where plain text resumes. An unclosed or overlong token is dropped.
size_t MenuDisplay::CollectToken(std::string_view text, size_t at) {
    std::string token;
    bool dash = false;
    while (at < text.size()) {
        char b = text[at];
        // At the limit only a closing '>' is still accepted. Otherwise the byte at this position
        // is left unread and is the first to count as plain text again.
        if (token.size() >= kMenuTokenLimit && !(dash && b == '>')) return at;
        ++at;
        if (b == kCtrlZ) return at;
        if (b == '-') {
            // Each dash becomes a NUL that separates the fields, and any earlier dash lets a later
            // '>' close the token. Thus <-DispFile-NEWS.MNU-> arrives in Expand as DispFile, NUL,
            // NEWS.MNU, NUL.
            token += '\0';
            dash = true;
        } else if (b == '>' && dash) {
            Expand(token);
            return at;
        } else {
            token += b;
        }
    }
    return at;
}

namespace {

// The keywords in the order they are tried; the colours only for an ANSI caller.
enum class Keyword : uint8_t {
    Colour,
    End,
    ClearScreen,
    UserName,
    UserFirst,
    UserCity,
    UserPassword,
    UserTimes,
    DisplayFile,
    Speed,
    Date,
    Time,
    LineTime
};

struct KeywordName {
    std::string_view name;
    Keyword keyword;
};

constexpr std::array<KeywordName, 12> kKeywords{{{"END", Keyword::End},
                                                 {"CLRSCR", Keyword::ClearScreen},
                                                 {"UNAME", Keyword::UserName},
                                                 {"UFIRST", Keyword::UserFirst},
                                                 {"UCITY", Keyword::UserCity},
                                                 {"UPWD", Keyword::UserPassword},
                                                 {"UTIMES", Keyword::UserTimes},
                                                 {"DISPFILE", Keyword::DisplayFile},
                                                 {"CSPEED", Keyword::Speed},
                                                 {"CURDATE", Keyword::Date},
                                                 {"CURTIME", Keyword::Time},
                                                 {"LINETIME", Keyword::LineTime}}};

struct Match {
    Keyword keyword;
    std::string_view colour;  // the sequence of a colour
};

// The keyword a token names: the first one it equals, else the first one it is part
// of (NAME for UNAME, TIME for CURTIME), in the order above; none for an empty token.
std::optional<Match> FindKeyword(std::string_view name, bool colours) {
    if (name.empty()) return std::nullopt;
    for (bool exact : {true, false}) {
        auto matches = [&](std::string_view keyword) {
            std::string upper = ui::StrUpper(keyword);
            return exact ? upper == name : upper.find(name) != std::string::npos;
        };
        if (colours)
            for (const ColourToken& colour : kColourTokens)
                if (matches(colour.name)) return Match{Keyword::Colour, colour.sequence};
        for (const KeywordName& k : kKeywords)
            if (matches(k.name)) return Match{k.keyword, {}};
    }
    return std::nullopt;
}

}  // namespace

bool MenuDisplay::Expand(std::string_view token) {
    size_t cut = std::min(token.find('\0'), token.size());
    std::string_view typed = token.substr(0, cut);
    std::string name = ui::StrUpper(typed);
    std::string_view argument = cut < token.size() ? token.substr(cut + 1) : std::string_view{};
    argument = argument.substr(0, std::min(argument.find('\0'), argument.size()));

    const UserRecord* user = m_context.user;
    std::optional<Match> match = FindKeyword(name, user ? user->Ansi() : m_context.ansi);
    if (!match) return false;
    switch (match->keyword) {
        case Keyword::Colour:
            Emit(match->colour);
            break;
        case Keyword::End:
            m_stop = true;
            break;
        case Keyword::ClearScreen:
            Emit("\r\f\r");
            break;
        case Keyword::UserName:
            if (user) Emit(PrintableText(user->name));
            break;
        case Keyword::UserFirst:
            if (user) {
                std::string userName = PrintableText(user->name);
                Emit(std::string_view(userName).substr(
                    0, std::min(userName.find(' '), userName.size())));
            }
            break;
        case Keyword::UserCity:
            if (user) Emit(PrintableText(user->city));
            break;
        case Keyword::UserPassword:
            if (user)
                Emit(std::string(std::min<size_t>(user->passwordLength, kPasswordLimit), '*'));
            break;
        case Keyword::UserTimes:
            if (user) Emit(std::to_string(user->timesOn));
            break;
        case Keyword::DisplayFile:
            // The file the argument names; without one, the file named as the token.
            ShowFile(argument.empty() ? typed : argument);
            break;
        case Keyword::Speed:
            Emit(m_context.connectRate.empty() ? std::string_view("local")
                                               : std::string_view(m_context.connectRate));
            break;
        case Keyword::Date:
            Emit(m_context.date);
            break;
        case Keyword::Time:
            Emit(m_context.time);
            break;
        case Keyword::LineTime:
            Emit(m_context.lineTime);
            break;
    }
    return true;
}

// Each call builds its own display, so an END token affects only this call.
bool ShowMenuFile(const MenuContext& context, std::string_view name, const HostSink& send) {
    MenuDisplay display(context, send);
    return display.ShowMenuFile(name);
}

}  // namespace ov::host
