#pragma once
// The PC character set (code page 437): every byte and the Unicode character that
// looks like it. The terminal shows the glyph form (control bytes as their PC
// pictures); text files use the text form (bytes below 0x80 as themselves).

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::platform {

// The Unicode code point of the glyph for byte b. The control range has its PC
// glyphs (0x01 ☺ ... 0x1F ▼, 0x7F ⌂); byte 0 maps to U+0000.
char32_t Cp437ToUnicode(uint8_t b);

// The text form: bytes 0x00..0x7F are themselves, 0x80..0xFF the PC characters.
inline char32_t Cp437TextToUnicode(uint8_t b) { return b < 0x80 ? b : Cp437ToUnicode(b); }

// The reverse: the byte whose character is u, or -1 when code page 437 has none.
// The text form takes characters below 0x80 as themselves and otherwise only the upper
// half's characters; UnicodeToCp437 also takes the control range's pictures
// (U+263A -> 0x01, U+2302 -> 0x7F).
int UnicodeToCp437Text(char32_t u);
int UnicodeToCp437(char32_t u);

// Appends the UTF-8 form of byte b's glyph to out. Byte 0 is written as a space, so
// the text never carries a NUL.
void AppendCp437AsUtf8(uint8_t b, std::string& out);

// A whole text of PC characters as UTF-8 (glyph form, byte 0 as a space).
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace ov::platform
