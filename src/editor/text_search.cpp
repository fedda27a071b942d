#include "editor/text_search.h"

namespace ov::editor {

char16_t LowerForSearch(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // Latin-1 capitals, not the multiply sign
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capitals with the following code; a few runs are odd-based.
        bool oddBased = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x178) return 0xFF;  // Y with diaeresis lowers into Latin-1
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (oddBased) return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

namespace {

bool MatchesAt(std::u16string_view text, size_t at, std::u16string_view needle, bool matchCase) {
    for (size_t i = 0; i < needle.size(); ++i) {
        char16_t a = text[at + i], b = needle[i];
        if (a == b) continue;
        if (matchCase || LowerForSearch(a) != LowerForSearch(b)) return false;
    }
    return true;
}

}  // namespace

std::optional<size_t> FindInText(std::u16string_view text, const SearchRequest& request) {
    const auto& needle = request.needle;
    if (needle.empty() || needle.size() > text.size()) return std::nullopt;
    const size_t last = text.size() - needle.size();
    const size_t s = request.selectionStart;
    if (request.forward) {
        // A caret before a word finds that word; a selected match is stepped over.
        for (size_t at = request.selectionEmpty ? s : s + 1; at <= last; ++at)
            if (MatchesAt(text, at, needle, request.matchCase)) return at;
        return std::nullopt;
    }
    if (s == 0) return std::nullopt;
    for (size_t at = std::min(s - 1, last) + 1; at-- > 0;)
        if (MatchesAt(text, at, needle, request.matchCase)) return at;
    return std::nullopt;
}

}  // namespace ov::editor
