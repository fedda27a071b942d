#include "ui/text_util.h"

namespace ov::ui {

std::string StrUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToUpper(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    return true;
}

std::string_view TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

std::optional<size_t> StrFind(std::string_view text, std::string_view pattern) {
    if (text.empty() || pattern.size() > text.size()) return std::nullopt;
    size_t at = text.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    if (out.size() > 1 && out.back() != '\\') out += '\\';
    return out;
}

std::string_view FileNamePart(std::string_view path) {
    if (path.size() < 2) return path;
    size_t cut = path.find_last_of("/\\:");
    if (cut == std::string_view::npos || cut == 0) return path;
    return path.substr(cut + 1);
}

}  // namespace ov::ui
