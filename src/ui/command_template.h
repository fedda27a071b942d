#pragma once
// Command lines of the external programs as the parameter record stores them: a
// template such as "unzip -o -j -qq %f -d %d" is split into words once, and each
// placeholder is then replaced by its value inside its word, so a value with blanks,
// quotes, "<", ">" or "~" stays one argument and no shell ever reads it.

#include <string>
#include <string_view>
#include <vector>

namespace ov::ui {

struct CommandValues {
    std::string file;       // %f
    std::string directory;  // %d
    std::string argument;   // %a
};

// The argument vector of a template. Words are separated by blanks and tabs; a pair of
// double quotes in the template groups blanks into one word (the quotes are dropped).
// %f, %d and %a are replaced by their values, %% by one %; any other % stays. A word
// that consisted of placeholders only and came out empty is left out. A template
// without any of the three placeholders gets a non-empty file as its last argument
// (the older record texts name a program only: "LIST.COM", "ARJ e").
std::vector<std::string> ExpandCommand(std::string_view templ, const CommandValues& values);

// The words of a command line: separated by blanks and tabs, a pair of double quotes
// grouping blanks into one word (the quotes are dropped; "" is an empty word).
std::vector<std::string> SplitCommandWords(std::string_view line);

// True when the template holds %f, %d or %a.
bool HasPlaceholder(std::string_view templ);

}  // namespace ov::ui
