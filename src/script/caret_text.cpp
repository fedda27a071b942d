/*
 * Turns raw bytes into printable caret notation and back; writing the caret itself as "^!" is what
 * lets the second function undo the first.
 */
#include "script/caret_text.h"

namespace ov::script {

namespace {
constexpr char kCaret = '^';
constexpr unsigned char kDel = 0x7F;
}  // namespace

std::string CaretFromRaw(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() * 2);
    for (char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32) {
            out += kCaret;
            out += static_cast<char>(b + 64);
        } else if (b == kDel) {
            out += "^?";
        } else if (ch == kCaret) {
            out += "^!";
        } else {
            out += ch;
        }
    }
    return out;
}

std::string RawFromCaret(std::string_view caret, size_t limit) {
    std::string out;
    for (size_t i = 0; i < caret.size() && out.size() < limit; ++i) {
        const char ch = caret[i];
        // A caret at the very end has no partner and is kept as it stands.
        if (ch != kCaret || i + 1 >= caret.size()) {
            out += ch;
            continue;
        }
        const char next = caret[i + 1];
        // Letters are folded to upper case, so "^x" gives 'X' (88) less 64, byte 24.
        const char upper = next >= 'a' && next <= 'z' ? static_cast<char>(next - 32) : next;
        if (upper >= '@' && upper <= '_') {
            out += static_cast<char>(upper - 64);
        } else if (next == '?') {
            out += static_cast<char>(kDel);
        } else if (next == '!') {
            out += kCaret;
        } else {
            // Just the caret is copied; the next pass reads the character after it.
            out += ch;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace ov::script
