#pragma once
// The ov command line, after the toolkit has taken its own options: what the program
// is asked to do once start-up is done. Each option is one row of kOptions; a new
// option gets a row there and a field in CommandLineActions.

#include <span>
#include <string>
#include <string_view>

namespace ov::session {

// What the command line asks for.
struct CommandLineActions {
    bool help = false;      // --help: print UsageText and end
    std::string qwkPacket;  // --qwk FILE: open this QWK packet in the reader
    std::string error;      // not empty: the command line is refused, this says why
};

// Reads the arguments after the program name. "--option VALUE" and "--option=VALUE"
// are the same; "--help" (or "-h") wins over everything else on the line.
CommandLineActions ParseCommandLine(std::span<const std::string_view> args);

// The text "ov --help" prints: the usage line and one line per option.
std::string UsageText();

}  // namespace ov::session
