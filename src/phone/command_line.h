#pragma once
// ov's command line: what to do once start-up is done.
//
//   ov --dial NAME|N        dial that entry of the current phone directory
//   ov telnet://host[:port] dial the address through the network modem (manual dial)
//   ov --qwk FILE           open a QWK packet in the browser
//   ov --suite DIR          keep the settings and work folders in DIR (with any of the above)
//   ov --read-only          change nothing in the suite, even while another ov holds it
//   ov --help               print the options and exit

#include <string>
#include <vector>

namespace ov::phone {

struct CommandLineAction {
    enum class Kind { None, Dial, ManualDial, Qwk, Help, Error };
    Kind kind = Kind::None;
    std::string argument;   // the entry name or number, "host:port", the packet
    std::string message;    // for Error: what was wrong, ready to print
    std::string suite;      // --suite DIR: the program folder; empty when not given
    std::string script;     // --script FILE: run once start-up is done; empty when not given
    bool readOnly = false;  // --read-only
};

// The exit code of a command line ov cannot act on: an unknown option, or a --dial
// name no entry carries.
inline constexpr int kCommandLineExitCode = 2;

// args without the program name.
CommandLineAction ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string CommandLineHelp();

// The message for a --dial name that no entry of the directory at path carries.
std::string UnknownEntryMessage(const std::string& name, const std::string& path);

}  // namespace ov::phone
