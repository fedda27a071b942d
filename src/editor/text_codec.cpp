/*
 * Turns a document's bytes into lines of UTF-16 text and back. Decoding tests the whole input as
 * UTF-8, falls back to code page 437 when that fails, and then cuts the text into lines that
 * remember their terminators. Encoding joins the lines with those terminators again and writes the
 * requested encoding, noting what code page 437 cannot hold. The encoders and the span finder step
 * through text with the same helper, so they agree on what one character is. No state is kept
 * between calls.
 */
#include "editor/text_codec.h"

#include <array>

#include "platform/cp437.h"

namespace ov::editor {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

// Decodes one well-formed UTF-8 sequence at bytes[i]; returns its length (0: invalid).
size_t DecodeUtf8At(std::string_view bytes, size_t i, char32_t& cp) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise turn negative and
    // fail the mask and range tests below.
    auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    uint8_t lead = b(i);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t len;
    char32_t min;
    // The lead byte gives the length and the top bits of the code point; min is the smallest value
    // that needs that length. E2 82 AC starts with 2, becomes 0x82 after the second byte and
    // 0x20AC after the third.
    if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid; this test also keeps the loop's reads
    // inside bytes.
    if (i + len > bytes.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below its min of 0x80), values past the Unicode range
    // and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The 20 bits left are split ten and ten: U+1F600 becomes 0xF600, giving 0xD800 + 0x3D and
        // 0xDC00 + 0x200, the pair D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-8 text the widget can hold unchanged: U+FDD0/U+FDD1 are its frame markers.
bool ShowableAsUtf8(std::string_view bytes) {
    // Empty input passes, so an empty file is decoded as UTF-8.
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0 || cp == 0xFDD0 || cp == 0xFDD1) return false;
        i += len;
    }
    return true;
}

// Splits decoded UTF-16 text into lines at LF, CR LF, CR and U+2029, exactly where the
// text widget starts a new block.
void SplitLines(const std::u16string& text, DecodedText& out) {
    std::array<size_t, 5> counts{};
    out.lines.clear();
    // One line is open from the start and each terminator opens another, so "a\n" gives "a" with
    // Lf and then an empty line with None. That empty line is what brings the final line break
    // back on saving.
    out.lines.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        LineEnd end = LineEnd::None;
        if (c == u'\n') {
            end = LineEnd::Lf;
        } else if (c == u'\r') {
            end = LineEnd::Cr;
            // Stepping over the LF here keeps CR LF one terminator; otherwise the LF would end a
            // second, empty line.
            if (i + 1 < text.size() && text[i + 1] == u'\n') end = LineEnd::CrLf, ++i;
        } else if (c == kParagraphSeparator) {
            end = LineEnd::ParagraphSeparator;
        }
        if (end == LineEnd::None) {
            out.lines.back().text.push_back(c);
            continue;
        }
        out.lines.back().end = end;
        ++counts[static_cast<size_t>(end)];
        out.lines.emplace_back();
    }
    out.usualEnd = LineEnd::Lf;
    size_t best = 0;
    // The strict comparison lets the earlier entry win a tie: one CR LF and one CR give CrLf.
    // U+2029 is counted but is no candidate, so text with no other terminator keeps Lf as its
    // usual end.
    for (LineEnd e : {LineEnd::Lf, LineEnd::CrLf, LineEnd::Cr}) {
        if (counts[static_cast<size_t>(e)] > best)
            best = counts[static_cast<size_t>(e)], out.usualEnd = e;
    }
}

const char16_t* TerminatorText(LineEnd end) {
    switch (end) {
        case LineEnd::Lf:
            return u"\n";
        case LineEnd::CrLf:
            return u"\r\n";
        case LineEnd::Cr:
            return u"\r";
        case LineEnd::ParagraphSeparator:
            return u"\u2029";
        case LineEnd::None:
            break;
    }
    return u"";
}

// The character at text[i] and its length in UTF-16 units (a lone surrogate is one).
char32_t CharacterAt(std::u16string_view text, size_t i, size_t& length) {
    char32_t c = text[i];
    length = 1;
    // The length test comes before the reads of text[i + 1], so a high surrogate at the very end
    // counts as a lone one.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        length = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return c;
}

void NoteMissing(char32_t c, EncodedText& out) {
    // Every occurrence is counted, even when the character is already listed or the list is full.
    ++out.unencodable;
    if (out.missing.size() < kMissingListed && out.missing.find(c) == std::u32string::npos)
        out.missing.push_back(c);
}

void EncodeCp437(std::u16string_view text, EncodedText& out) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        char32_t c = CharacterAt(text, i, length);
        int b = platform::UnicodeToCp437Text(c);
        if (b < 0) {
            NoteMissing(c, out);
            out.bytes.push_back(kReplacementByte);
        } else {
            out.bytes.push_back(static_cast<char>(b));
        }
        i += length;
    }
}

void EncodeUtf8(std::u16string_view text, EncodedText& out) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        char32_t c = CharacterAt(text, i, length);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate is no character
        AppendUtf8(out.bytes, c);
        i += length;
    }
}

// UTF-8 writes every character; code page 437 only its own 256.
bool Encodable(char32_t c, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 || platform::UnicodeToCp437Text(c) >= 0;
}

}  // namespace

char16_t Cp437ToUnicode(uint8_t byte) {
    return static_cast<char16_t>(platform::Cp437TextToUnicode(byte));
}

// Unlike ShowableAsUtf8, this accepts U+FDD0 and U+FDD1, so a true result does not mean that
// DecodeText will choose UTF-8.
bool IsValidUtf8(std::string_view bytes) {
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

DecodedText DecodeText(std::string_view bytes) {
    DecodedText out;
    std::u16string text;
    // One unit per byte is enough in both encodings: a four-byte UTF-8 sequence becomes just two
    // UTF-16 units.
    text.reserve(bytes.size());
    if (ShowableAsUtf8(bytes)) {
        out.encoding = TextEncoding::Utf8;
        char32_t cp;
        for (size_t i = 0; i < bytes.size();) {
            // ShowableAsUtf8 has already checked every sequence, so the length is not 0 here; a 0
            // would keep the loop from advancing.
            i += DecodeUtf8At(bytes, i, cp);
            AppendUtf16(text, cp);
        }
    } else {
        out.encoding = TextEncoding::Cp437;
        for (char b : bytes) text.push_back(Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
    SplitLines(text, out);
    return out;
}

EncodedText EncodeText(const std::vector<TextLine>& lines, TextEncoding encoding,
                       LineEnd missingEnd) {
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        // The last line is written without a terminator, whatever its end field holds.
        if (i + 1 == lines.size()) break;
        // A line's own terminator comes first, then missingEnd, and LF if that is None too, so two
        // lines are not run together.
        LineEnd end = lines[i].end == LineEnd::None ? missingEnd : lines[i].end;
        text += TerminatorText(end == LineEnd::None ? LineEnd::Lf : end);
    }
    EncodedText out;
    out.encoding = encoding;
    out.bytes.reserve(text.size());
    if (encoding == TextEncoding::Cp437)
        EncodeCp437(text, out);
    else
        EncodeUtf8(text, out);
    return out;
}

EncodedText EncodeKeepingEverything(const std::vector<TextLine>& lines, TextEncoding preferred,
                                    LineEnd missingEnd) {
    EncodedText out = EncodeText(lines, preferred, missingEnd);
    // The second result replaces the first whole, so the count and list from the failed attempt do
    // not remain in it.
    if (out.unencodable > 0 && preferred != TextEncoding::Utf8)
        out = EncodeText(lines, TextEncoding::Utf8, missingEnd);
    return out;
}

std::vector<TextSpan> UnencodableSpans(std::u16string_view text, TextEncoding encoding) {
    std::vector<TextSpan> spans;
    for (size_t i = 0; i < text.size();) {
        // Offsets count UTF-16 units from the start of text: "a" followed by U+1F600, checked
        // against code page 437, gives one span at 1 with length 2.
        size_t length = 1;
        char32_t c = CharacterAt(text, i, length);
        if (!Encodable(c, encoding)) spans.push_back({i, length});
        i += length;
    }
    return spans;
}

}  // namespace ov::editor
