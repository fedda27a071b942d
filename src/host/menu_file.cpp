/*
 * Turns menu text into the bytes a caller sees, replacing tokens written as <-NAME-> with screen
 * sequences, caller details, call data or the text of another file. Interpret copies plain runs to
 * m_out and passes each token through CollectToken to Expand, which may call ShowFile and so start
 * Interpret again on an inner file. m_shown lists the files currently open in that chain, and
 * m_stop ends all levels at once. The public entry points flush m_out only when that chain is
 * empty.
 */
#include "host/menu_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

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

bool MenuDisplay::Expand(std::string_view token) {
    size_t cut = std::min(token.find('\0'), token.size());
    std::string name = ui::StrUpper(token.substr(0, cut));
    std::string_view argument = cut < token.size() ? token.substr(cut + 1) : std::string_view{};
    // The argument ends at the next dash, so A-B.MNU would arrive as A.
    argument = argument.substr(0, std::min(argument.find('\0'), argument.size()));

    const UserRecord* user = m_context.user;
    // A user record's own setting overrides the context's. This lookup must come first: with ANSI,
    // ClrScr yields the escape sequence, and only without it the form feed below.
    if (user ? user->Ansi() : m_context.ansi) {
        for (const ColourToken& colour : kColourTokens) {
            if (ui::StrUpper(colour.name) == name) {
                Emit(colour.sequence);
                return true;
            }
        }
    }
    if (name == "END") {
        // Enclosing files share this flag, so they stop as well, not just the file holding the
        // token.
        m_stop = true;
        return true;
    }
    if (name == "CLRSCR") {
        Emit("\r\f\r");
        return true;
    }
    if (ExpandUserToken(name)) return true;
    if (name == "DISPFILE") {
        // The result is ignored: a file that cannot be shown leaves nothing on the screen, yet the
        // token counts as matched.
        ShowFile(argument.empty() ? std::string_view("DISPFILE") : argument);
        return true;
    }
    if (name == "CSPEED") {
        Emit(m_context.connectRate.empty() ? std::string_view("local")
                                           : std::string_view(m_context.connectRate));
        return true;
    }
    if (name == "CURDATE") return Emit(m_context.date), true;
    if (name == "CURTIME") return Emit(m_context.time), true;
    if (name == "LINETIME") return Emit(m_context.lineTime), true;
    return false;
}

bool MenuDisplay::ExpandUserToken(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kUserTokens{"UNAME", "UFIRST", "UCITY", "UPWD",
                                                                 "UTIMES"};
    if (std::find(kUserTokens.begin(), kUserTokens.end(), name) == kUserTokens.end()) return false;
    const UserRecord* user = m_context.user;
    // Before a user is known these tokens are recognised but print nothing.
    if (!user) return true;
    std::string userName = PrintableText(user->name);
    if (name == "UNAME") {
        Emit(userName);
    } else if (name == "UFIRST") {
        // "Ann Lee" gives "Ann"; a name without a space is used whole.
        Emit(std::string_view(userName).substr(0, std::min(userName.find(' '), userName.size())));
    } else if (name == "UCITY") {
        Emit(PrintableText(user->city));
    } else if (name == "UPWD") {
        // Shows one star per password character, up to kPasswordLimit, never the password.
        Emit(std::string(std::min<size_t>(user->passwordLength, kPasswordLimit), '*'));
    } else {
        // Handles UTIMES, and would also catch any name added to kUserTokens without its own
        // branch.
        Emit(std::to_string(user->timesOn));
    }
    return true;
}

// Each call builds its own display, so an END token affects only this call.
bool ShowMenuFile(const MenuContext& context, std::string_view name, const HostSink& send) {
    MenuDisplay display(context, send);
    return display.ShowMenuFile(name);
}

}  // namespace ov::host
