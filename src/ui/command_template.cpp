/*
 * Turns a command template into an argument vector in two passes: SplitWords cuts the template at
 * blanks outside quotes, then ExpandWord fills in the placeholders of each word. Because splitting
 * comes first, blanks and quotes in a value cannot create new arguments. SplitCommandWords uses
 * the first pass alone.
 */
#include "ui/command_template.h"

namespace ov::ui {

namespace {

struct Word {
    std::string text;
    bool literal = false;  // holds something besides placeholders
};

std::vector<Word> SplitWords(std::string_view templ) {
    std::vector<Word> words;
    Word current;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            current.literal = true;  // "" is a deliberate empty argument
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(current));
            // Clears the literal flag along with the moved-from text, so a quoted word does not
            // mark the next one as literal.
            current = Word{};
            inWord = false;
            continue;
        }
        inWord = true;
        current.text += c;
    }
    // An unclosed quote is accepted: the word then runs to the end of the template.
    if (inWord) words.push_back(std::move(current));
    return words;
}

const std::string* ValueOf(char key, const CommandValues& v) {
    switch (key) {
        case 'f':
            return &v.file;
        case 'd':
            return &v.directory;
        case 'a':
            return &v.argument;
        default:
            return nullptr;
    }
}

// Replaces the placeholders of one word; false when it held placeholders only and
// they were all empty.
bool ExpandWord(const Word& word, const CommandValues& values, std::string& out) {
    bool literal = word.literal;
    const std::string& w = word.text;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] != '%' || i + 1 == w.size()) {
            out += w[i];
            literal = true;
            continue;
        }
        const char key = w[i + 1];
        if (const std::string* value = ValueOf(key, values)) {
            // The value is appended without being scanned again, so a file name containing "%d"
            // keeps it.
            out += *value;
            ++i;
        } else if (key == '%') {
            out += '%';
            literal = true;
            ++i;
        } else {
            out += '%';
            literal = true;
        }
    }
    return literal || !out.empty();
}

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view line) {
    std::vector<std::string> out;
    for (Word& word : SplitWords(line)) out.push_back(std::move(word.text));
    return out;
}

bool HasPlaceholder(std::string_view templ) {
    for (size_t i = 0; i + 1 < templ.size(); ++i) {
        if (templ[i] != '%') continue;
        const char key = templ[i + 1];
        if (key == 'f' || key == 'd' || key == 'a') return true;
        // Skips the second % of a pair, so "%%f" counts as literal text and not as %f.
        if (key == '%') ++i;
    }
    return false;
}

std::vector<std::string> ExpandCommand(std::string_view templ, const CommandValues& values) {
    std::vector<std::string> argv;
    for (const Word& word : SplitWords(templ)) {
        std::string arg;
        if (ExpandWord(word, values, arg)) argv.push_back(std::move(arg));
    }
    // The check on argv keeps an empty template from making the file itself the program to run.
    if (!argv.empty() && !HasPlaceholder(templ) && !values.file.empty())
        argv.push_back(values.file);
    return argv;
}

}  // namespace ov::ui
