#pragma once
// The PC character set (code page 437): every byte the terminal can show and the
// Unicode character that looks like it.

#include <cstdint>
#include <string>

namespace ov::terminal {

// The Unicode code point of the glyph for byte b. The control range has its PC
// glyphs (0x01 ☺ ... 0x1F ▼, 0x7F ⌂); byte 0 maps to U+0000.
char32_t Cp437ToUnicode(uint8_t b);

// Appends the UTF-8 form of byte b's glyph to out. Byte 0 is written as a space, so
// the text never carries a NUL.
void AppendCp437AsUtf8(uint8_t b, std::string& out);

}  // namespace ov::terminal
