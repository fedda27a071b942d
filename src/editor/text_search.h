#pragma once
// The editor's search: from the current selection, forward or backward, with or
// without matching case. Positions are UTF-16 code units, as the edit control counts.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ov::editor {

struct SearchRequest {
    std::u16string_view needle;
    size_t selectionStart = 0;
    bool selectionEmpty = true;  // a bare caret: a match right at it counts
    bool forward = true;
    bool matchCase = false;
};

// The start of the first match, or nothing. Forward searching tries selectionStart+1,
// +2, ... (selectionStart itself when nothing is selected), so a repeated search moves
// past the match it just selected; backward searching tries selectionStart-1 down to 0.
std::optional<size_t> FindInText(std::u16string_view text, const SearchRequest& request);

// Lower case for the case-blind comparison: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals; everything else is left as it is.
char16_t LowerForSearch(char16_t c);

}  // namespace ov::editor
