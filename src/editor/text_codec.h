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
    // Characters the encoding has no form for, each written as kReplacementByte:
    // how many there were, and the distinct ones in order of first appearance (at
    // most kMissingListed of them, for a message).
    size_t unencodable = 0;
    std::u32string missing;
};

inline constexpr char kReplacementByte = '?';
inline constexpr size_t kMissingListed = 8;

// Encodes lines (each followed by its terminator) in `encoding`, never another one:
// text that code page 437 cannot hold (a character typed or pasted into an 8-bit
// document) is written as kReplacementByte and counted, so the caller can ask whether
// to keep the encoding or save as UTF-8 instead. A line before the last one without a
// terminator of its own (a line the user made) gets missingEnd.
EncodedText EncodeText(const std::vector<TextLine>& lines, TextEncoding encoding,
                       LineEnd missingEnd = LineEnd::Lf);

// As EncodeText in `preferred` when that holds every character, otherwise in UTF-8:
// for copies where nothing typed may be lost and nobody can be asked (recovery files).
EncodedText EncodeKeepingEverything(const std::vector<TextLine>& lines, TextEncoding preferred,
                                    LineEnd missingEnd = LineEnd::Lf);

// The characters of one line that `encoding` cannot write, as UTF-16 offsets and
// lengths (a surrogate pair is one character of length 2), in order.
struct TextSpan {
    size_t at = 0;
    size_t length = 0;
    bool operator==(const TextSpan&) const = default;
};
std::vector<TextSpan> UnencodableSpans(std::u16string_view text, TextEncoding encoding);

// The code page 437 character of a byte (0x00-0x7F map to themselves).
char16_t Cp437ToUnicode(uint8_t byte);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace ov::editor
