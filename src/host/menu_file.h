#pragma once
// Menu files: operator-written text screens sent to the caller, with tokens such as
// <-UNAME-> replaced by live data. The interpreter produces the bytes to send (PC
// character set, no translation) through a sink; it reads menu files but does no I/O
// on the line.
//
// Token syntax: "<-" NAME "-" [ARGUMENT "-"] ">", NAME compared ignoring letter case.
// A NAME names the first keyword it equals or, failing that, the first keyword it is
// part of (NAME gives UNAME, TIME gives CURTIME), the colours first for an ANSI caller.
// A "<" not followed by "-" is plain text. DISPFILE shows the file its argument names
// (without one, the file named as the token itself), nested at most kMenuNestingLimit
// files deep and never a file that is already being shown. END stops the display of
// the current file and of every file that nests it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_records.h"
#include "host/user_file.h"

namespace ov::host {

inline constexpr size_t kMenuFileLimit = 7168;  // bytes of a menu file that are read
inline constexpr size_t kMenuTokenLimit = 30;   // bytes a token's name and argument hold
inline constexpr size_t kMenuNestingLimit = 8;  // menu files shown inside one another

// What the tokens show.
struct MenuContext {
    std::string directory{};           // where menu files named without a path are found
    const UserRecord* user = nullptr;  // the current user (none before log-on)
    bool ansi = false;                 // colours without a current user (the probe's answer)
    std::string connectRate{};         // the last connect's rate text; "" for "local"
    std::string date{};                // the status line's date text
    std::string time{};                // the status line's time text
    std::string lineTime{};            // the on-line time text
};

class MenuDisplay {
public:
    MenuDisplay(MenuContext context, HostSink send)
        : m_context(std::move(context)), m_send(std::move(send)) {}

    // Shows a menu file (opened read-only; at most kMenuFileLimit bytes, up to the first
    // NUL or Ctrl-Z). False when it cannot be opened, is already being shown, or would nest too
    // deep; nothing is sent then.
    bool ShowMenuFile(std::string_view name);

    // Interprets text as the contents of a menu file.
    void ShowMenuText(std::string_view text);

    // Expands one token: its name, optionally followed by a NUL and an argument. True
    // when the name names a keyword (see above); nothing is sent for anything else.
    bool ExpandMenuToken(std::string_view token);

    // True once END was met.
    bool Stopped() const { return m_stop; }

private:
    bool ShowFile(std::string_view name);
    void Interpret(std::string_view text);
    size_t CollectToken(std::string_view text, size_t at);
    bool Expand(std::string_view token);
    void Emit(std::string_view bytes) { m_out += bytes; }
    void Flush();

    MenuContext m_context;
    HostSink m_send;
    std::string m_out;
    bool m_stop = false;
    std::vector<std::pair<uint64_t, uint64_t>> m_shown;  // device and inode of open files
};

// Shows one menu file from a fresh display; false when it could not be opened.
bool ShowMenuFile(const MenuContext& context, std::string_view name, const HostSink& send);

}  // namespace ov::host
