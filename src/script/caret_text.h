#pragma once
// Caret notation for trigger texts that hold control characters, as the set-up dialogs
// show them: a byte below 32 is "^" and the byte + 64 ("^X" is CAN), DEL is "^?", a
// caret itself is "^!". Reading it back, "^" and a letter of either case or one of
// "@[\]^_" is that control byte, "^?" DEL, "^!" a caret; any other "^" stands for
// itself. RawFromCaret(CaretFromRaw(raw)) == raw for every text without a NUL.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::script {

inline constexpr size_t kTriggerTextLimit = 19;  // a 20-byte field keeps its NUL

std::string CaretFromRaw(std::string_view raw);
// The raw bytes, at most limit of them.
std::string RawFromCaret(std::string_view caret, size_t limit = kTriggerTextLimit);

}  // namespace ov::script
