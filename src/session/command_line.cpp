/*
 * Turns the program's arguments into one CommandLineActions by looking each up in a constant
 * option table, from which UsageText builds its lines too. Parsing goes on after an error and
 * keeps just the first message, so a --help further along the line is still seen and withdraws it.
 */
#include "session/command_line.h"

#include <array>
#include <optional>

namespace ov::session {

namespace {

struct Option {
    std::string_view name;     // "--qwk"
    std::string_view value;    // what the value is called in the usage ("FILE"); empty: none
    std::string_view meaning;  // for the usage
    std::string CommandLineActions::*target;  // where the value goes (null: --help)
};

constexpr std::array kOptions{
    Option{"--qwk", "FILE", "open the QWK mail packet FILE in the mail reader after start-up",
           &CommandLineActions::qwkPacket},
    Option{"--help", "", "show these options and end", nullptr},
};

const Option* Find(std::string_view name) {
    // Mapped to the long name here, so the short form needs no row and does not appear in the
    // usage.
    if (name == "-h") name = "--help";
    for (const Option& o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

CommandLineActions ParseCommandLine(std::span<const std::string_view> args) {
    CommandLineActions actions;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (arg.starts_with("--")) {
            // Only the first '=' splits: --qwk=a=b.qwk gives the value a=b.qwk. --qwk= gives an
            // empty value, which is not the same as none.
            if (size_t eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        const Option* option = Find(name);
        if (!option) {
            if (actions.error.empty())
                actions.error = arg.starts_with("-") ? "unknown option " + Quoted(arg)
                                                     : "unexpected argument " + Quoted(arg);
            continue;
        }
        if (!option->target) {
            if (inlineValue && actions.error.empty())
                actions.error = "the option " + Quoted(name) + " takes no value";
            actions.help = true;
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like: in --qwk --help the file is named
            // --help and no help is asked for.
            value = args[++i];
        } else {
            if (actions.error.empty())
                actions.error = "the option " + Quoted(name) + " needs a " +
                                std::string(option->value) + " after it";
            continue;
        }
        std::string& target = actions.*(option->target);
        // An empty value is refused because an empty target means not given yet; the test for a
        // repeated option relies on that.
        if (value.empty()) {
            if (actions.error.empty())
                actions.error = "the option " + Quoted(name) + " needs a " +
                                std::string(option->value) + " that is not empty";
        } else if (!target.empty()) {
            if (actions.error.empty())
                actions.error = "the option " + Quoted(name) + " is given twice";
        } else {
            target = std::string(value);
        }
    }
    if (actions.help) actions.error.clear();
    return actions;
}

std::string UsageText() {
    std::string text = "Usage: ov [OPTION]...\nThe Orvane communications program.\n\nOptions:\n";
    for (const Option& o : kOptions) {
        std::string left = "  " + std::string(o.name);
        if (!o.value.empty()) left += " " + std::string(o.value);
        // Short rows are padded to 14 columns so the meanings line up: "  --qwk FILE" has 12
        // characters and gets 2 more.
        if (left.size() < 14) left.resize(14, ' ');
        text += left + "  " + std::string(o.meaning) + "\n";
    }
    return text;
}

}  // namespace ov::session
