#pragma once
// Byte-exact text codec for Scrivel's documents.
//
// A file is shown as UTF-8 when it is valid UTF-8 (and holds none of the two code
// points the text widget reserves for itself, U+FDD0 and U+FDD1); otherwise every byte
// is shown as a code page 437 character (0x00-0x7F as themselves, 0x80-0xFF as the PC
// glyphs), which is a one-to-one map. Every line keeps its own terminator (LF, CR LF,
// lone CR, or U+2029 in UTF-8 text), so an unedited document saves back to exactly the
// bytes it was loaded from.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::editor {

enum class TextEncoding : uint8_t { Utf8, Cp437 };
enum class LineEnd : uint8_t { None, Lf, CrLf, Cr, ParagraphSeparator };

struct TextLine {
    std::u16string text;
    LineEnd end = LineEnd::None;  // None only on the last line
};

struct DecodedText {
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnd usualEnd = LineEnd::Lf;  // the most frequent terminator; LF when there is none
    std::vector<TextLine> lines;     // never empty; the last line has no terminator
};

DecodedText DecodeText(std::string_view bytes);

struct EncodedText {
    std::string bytes;
    TextEncoding encoding = TextEncoding::Utf8;  // the one used
};

// Encodes lines (each followed by its terminator) in `preferred`. Text that code page
// 437 cannot hold (a character typed into an 8-bit document) makes the whole document
// UTF-8 instead, so nothing typed is lost. A line before the last one without a
// terminator of its own (a line the user made) gets missingEnd.
EncodedText EncodeText(const std::vector<TextLine>& lines, TextEncoding preferred,
                       LineEnd missingEnd = LineEnd::Lf);

// The code page 437 character of a byte (0x00-0x7F map to themselves).
char16_t Cp437ToUnicode(uint8_t byte);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace ov::editor
