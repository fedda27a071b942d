/*
 * Turns the program's arguments into a single CommandLineAction for the caller to carry out;
 * nothing is dialled or opened here. The arguments are read once from left to right. Dialling an
 * entry, dialling an address and opening a packet exclude each other, while the folder, script and
 * read-only settings have their own fields and combine with them. The first error ends the reading
 * and returns a fresh action, so nothing gathered before it is passed on.
 */
#include "phone/command_line.h"

#include <algorithm>

#include "ui/text_util.h"

namespace ov::phone {

namespace {

using Kind = CommandLineAction::Kind;

constexpr std::string_view kTelnetScheme = "telnet://";
constexpr const char* kDefaultTelnetPort = "23";

CommandLineAction Error(const std::string& what) {
    CommandLineAction action;
    action.kind = Kind::Error;
    action.message = "ov: " + what + "\nTry 'ov --help' for the options.";
    return action;
}

// "host[:port][/]" -> "host:port"; "" when the host is missing or the port is not a
// number.
std::string TelnetAddress(std::string_view rest) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // Trailing slashes are gone by now, so one that is left means a path: "host/" is accepted,
    // "host/path" is not.
    if (rest.empty() || rest.find('/') != std::string_view::npos) return "";
    const size_t colon = rest.rfind(':');
    // "host" becomes "host:23". With a colon the port must have one to five digits, so "host:" and
    // "host:telnet" are refused.
    if (colon == std::string_view::npos) return std::string(rest) + ":" + kDefaultTelnetPort;
    const std::string_view host = rest.substr(0, colon), port = rest.substr(colon + 1);
    if (host.empty() || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "";
    return std::string(rest);
}

}  // namespace

CommandLineAction ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineAction action;
    // Claims the one action a command line may have. It fails when an action is already set, even
    // one of the same kind, so two --dial options are an error as well.
    auto take = [&](Kind kind, std::string argument) -> bool {
        if (action.kind != Kind::None) return false;
        action.kind = kind;
        action.argument = std::move(argument);
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Drops what earlier options set and ignores what follows. An error found further left
            // has already returned, so it wins over the help.
            action = {};
            action.kind = Kind::Help;
            return action;
        }
        if (arg == "--read-only") {
            action.readOnly = true;
            continue;
        }
        const bool suite = arg == "--suite" || arg.starts_with("--suite=");
        if (suite || arg == "--script" || arg.starts_with("--script=")) {
            const std::string name = suite ? "--suite" : "--script";
            std::string value;
            // A longer argument has the "=value" form: "--suite=DIR" is cut after 8 characters and
            // gives "DIR". "--suite=" gives an empty value and an error, and does not fall back on
            // the next argument.
            if (arg.size() > name.size())
                value = arg.substr(name.size() + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            if (value.empty())
                return Error("option '" + name + "' needs " + (suite ? "a folder" : "a file"));
            std::string& field = suite ? action.suite : action.script;
            // A filled field marks the option as already given, which works because empty values
            // were refused above.
            if (!field.empty()) return Error("option '" + name + "' may be given once");
            field = std::move(value);
            continue;
        }
        const bool dial = arg == "--dial", qwk = arg == "--qwk";
        if (dial || qwk) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return Error("option '" + arg + "' needs " +
                             (dial ? "an entry name or number" : "a file"));
            // Stepping i over the value keeps the loop from reading it as an argument of its own,
            // so an entry name may begin with '-'.
            if (!take(dial ? Kind::Dial : Kind::Qwk, args[++i]))
                return Error("only one of --dial, --qwk and telnet:// may be given");
            continue;
        }
        if (arg.starts_with("--dial=") || arg.starts_with("--qwk=")) {
            // Splits at the first '=', so the value may contain others: "--dial=a=b" dials "a=b".
            const size_t eq = arg.find('=');
            const std::string value = arg.substr(eq + 1);
            if (value.empty()) return Error("option '" + arg.substr(0, eq) + "' needs a value");
            // Only --dial= and --qwk= get here, so the letter after the two dashes tells them
            // apart.
            if (!take(arg[2] == 'd' ? Kind::Dial : Kind::Qwk, value))
                return Error("only one of --dial, --qwk and telnet:// may be given");
            continue;
        }
        if (ui::StrUpper(arg.substr(0, kTelnetScheme.size())) == ui::StrUpper(kTelnetScheme)) {
            const std::string address =
                TelnetAddress(std::string_view(arg).substr(kTelnetScheme.size()));
            if (address.empty())
                return Error("'" + arg + "' is not a telnet://host[:port] address");
            if (!take(Kind::ManualDial, address))
                return Error("only one of --dial, --qwk and telnet:// may be given");
            continue;
        }
        // Comes after the known options, so it also catches near misses such as "--read-only=1",
        // which is matched only in its exact form.
        if (arg.starts_with("-")) return Error("unknown option '" + arg + "'");
        return Error("unexpected argument '" + arg + "'");
    }
    return action;
}

std::string CommandLineHelp() {
    // Options and the default port are written out by hand here, so a change to ParseCommandLine
    // or kDefaultTelnetPort has to be repeated in this text.
    return "Usage: ov [--suite DIR] [--read-only] [--script FILE]\n"
           "          [--dial NAME|N | telnet://HOST[:PORT] | --qwk FILE]\n"
           "\n"
           "  --dial NAME|N          dial the entry of that System Name (or number N)\n"
           "                         in the current phone directory\n"
           "  telnet://HOST[:PORT]   dial HOST (port 23 when none is given) through the\n"
           "                         network modem, as a manual dial\n"
           "  --qwk FILE             open a QWK mail packet in the browser\n"
           "  --script FILE          run the script FILE once the program has started\n"
           "  --suite DIR            keep the settings (OV.PRM) and the work folders in DIR,\n"
           "                         made when missing; else $OV_SUITE_DIR, else ~/Orvane\n"
           "  --read-only            change nothing in the suite: the settings are not saved,\n"
           "                         the phone directory and host mode are not changed; also\n"
           "                         while another ov holds the suite (without it a second\n"
           "                         ov says who holds it and ends with 3)\n"
           "  -h, --help             show this text and exit\n";
}

std::string UnknownEntryMessage(const std::string& name, const std::string& path) {
    return "No entry \"" + name + "\" in the phone directory " + path + ".";
}

}  // namespace ov::phone
