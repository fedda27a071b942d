/*
 * Converts message headers and index entries between raw bytes and structs in both directions, and
 * parses CONTROL.DAT from text. The header codec takes its positions from the hdr constants, which
 * are checked at compile time to cover the 128-byte block. Index entries pass through a pair of
 * integer-only conversions for the 4-byte floating-point block number. DecimalField serves both
 * the header shape test and the CONTROL.DAT parser. ParseControlText stops at the first reason for
 * refusal and then returns an error text without data.
 */
#include "qwk/qwk_format.h"

#include <algorithm>
#include <climits>

#include "platform/dos_path.h"
#include "platform/little_endian.h"

namespace ov::qwk {

namespace {

// Listed by ascending offset, which FieldsTile relies on; a new field has to go in at its place.
constexpr HeaderField kAllFields[] = {
    hdr::kStatus, hdr::kNumber,     hdr::kDate,     hdr::kTime,      hdr::kTo,
    hdr::kFrom,   hdr::kSubject,    hdr::kPassword, hdr::kReference, hdr::kBlocks,
    hdr::kActive, hdr::kConference, hdr::kLogical,  hdr::kNetTag};

// The fields tile the block: each starts where the one before ends, the last ends at 128.
constexpr bool FieldsTile() {
    uint32_t at = 0;
    for (const HeaderField& f : kAllFields) {
        // For example kNumber starts at 1 and is 7 wide, so kDate has to start at 8.
        if (f.offset != at) return false;
        at += f.width;
    }
    return at == kBlockSize;
}
static_assert(FieldsTile(), "header fields must cover the block without gaps");
static_assert(hdr::kReference.offset == 108 && hdr::kBlocks.offset == 116 &&
              hdr::kConference.offset == 123 && hdr::kLogical.offset == 125);

// Only the end is trimmed: a field holding "  12   " comes back as "  12".
std::string TextField(std::span<const uint8_t, kBlockSize> b, HeaderField f) {
    std::string s(reinterpret_cast<const char*>(b.data() + f.offset), f.width);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

void PutText(Block& b, HeaderField f, std::string_view text) {
    size_t n = std::min<size_t>(text.size(), f.width);
    // Blanks go in first so that a short text leaves no old bytes behind it. A text that fills the
    // field has no terminator: 30 characters for kTo leave the first 25.
    std::fill_n(b.begin() + f.offset, f.width, uint8_t{' '});
    std::copy_n(text.begin(), n, b.begin() + f.offset);
}

// Low byte first: the bytes 05 01 give 261.
uint16_t Word(std::span<const uint8_t, kBlockSize> b, HeaderField f) {
    return platform::LoadLe16(&b[f.offset]);
}

void PutWord(Block& b, HeaderField f, uint16_t v) { platform::StoreLe16(&b[f.offset], v); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "mm-dd-yy" or "mm/dd/yy"
bool DateShaped(std::span<const uint8_t, kBlockSize> b) {
    const uint8_t* d = b.data() + hdr::kDate.offset;
    // Only digits are asked for, not a real date, so "99-99-99" passes.
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!IsDigit(d[i])) return false;
    // Both separators have to be the same, so "01-11/26" is refused.
    return (d[2] == '-' || d[2] == '/') && d[5] == d[2];
}

bool TimeShaped(std::span<const uint8_t, kBlockSize> b) {
    const uint8_t* t = b.data() + hdr::kTime.offset;
    return IsDigit(t[0]) && IsDigit(t[1]) && t[2] == ':' && IsDigit(t[3]) && IsDigit(t[4]);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        // Empty lines are kept because CONTROL.DAT is read by line position: "a\r\n\r\nb" gives
        // "a", "" and "b".
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
        // CR LF counts as one line end; without this step each such pair would add an empty line.
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

QwkHeader DecodeHeader(std::span<const uint8_t, kBlockSize> b) {
    QwkHeader h;
    h.status = b[hdr::kStatus.offset];
    h.number = TextField(b, hdr::kNumber);
    h.date = TextField(b, hdr::kDate);
    h.time = TextField(b, hdr::kTime);
    h.to = TextField(b, hdr::kTo);
    h.from = TextField(b, hdr::kFrom);
    h.subject = TextField(b, hdr::kSubject);
    h.password = TextField(b, hdr::kPassword);
    h.reference = TextField(b, hdr::kReference);
    h.blocks = TextField(b, hdr::kBlocks);
    h.active = b[hdr::kActive.offset];
    h.conference = Word(b, hdr::kConference);
    h.logical = Word(b, hdr::kLogical);
    h.netTag = b[hdr::kNetTag.offset];
    return h;
}

Block EncodeHeader(const QwkHeader& h) {
    // The fields tile the block, so the assignments below overwrite all of these zeros.
    Block b{};
    b[hdr::kStatus.offset] = h.status;
    PutText(b, hdr::kNumber, h.number);
    PutText(b, hdr::kDate, h.date);
    PutText(b, hdr::kTime, h.time);
    PutText(b, hdr::kTo, h.to);
    PutText(b, hdr::kFrom, h.from);
    PutText(b, hdr::kSubject, h.subject);
    PutText(b, hdr::kPassword, h.password);
    PutText(b, hdr::kReference, h.reference);
    PutText(b, hdr::kBlocks, h.blocks);
    b[hdr::kActive.offset] = h.active;
    PutWord(b, hdr::kConference, h.conference);
    PutWord(b, hdr::kLogical, h.logical);
    b[hdr::kNetTag.offset] = h.netTag;
    return b;
}

std::optional<long> DecimalField(std::string_view text) {
    text = Trim(text);
    // Nine digits reach at most 999999999, which fits a 32-bit long, so the loop cannot overflow.
    // Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long v = 0;
    for (char c : text) {
        // A sign is refused like any other character, so a result is never negative.
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

int HeaderConference(const QwkHeader& h) {
    // A low byte of 5 followed by a blank reads as 0x2005 = 8197, which is above 8191 and gives
    // conference 5.
    return h.conference > 8191 ? (h.conference & 0xFF) : h.conference;
}

bool LooksLikeHeader(std::span<const uint8_t, kBlockSize> b) {
    uint8_t status = b[hdr::kStatus.offset];
    if (status < 0x20 || status > 0x7E) return false;
    if (!DateShaped(b) || !TimeShaped(b)) return false;
    std::string blocks(reinterpret_cast<const char*>(b.data() + hdr::kBlocks.offset),
                       hdr::kBlocks.width);
    // DecimalField trims the padding itself, so the raw six bytes will do; an all-blank field
    // gives nullopt and fails.
    std::optional<long> n = DecimalField(blocks);
    return n && *n >= 1;
}

int32_t MbfToInteger(std::span<const uint8_t, 4> m) {
    int exponent = m[3];
    if (exponent == 0) return 0;
    bool negative = (m[2] & 0x80) != 0;
    // value = mantissa24 * 2^(exponent - 152), the 24-bit mantissa with its implied 1
    uint32_t mantissa = 0x800000u | (uint32_t(m[2] & 0x7F) << 16) | (uint32_t(m[1]) << 8) | m[0];
    // Traced for 5.0 (00 00 20 83): exponent 131 gives shift -21, the mantissa is 0xA00000, and
    // 0xA00000 >> 21 is 5.
    int shift = exponent - 152;
    int64_t magnitude;
    // The mantissa is below 2^24, so 24 or more places to the right leave nothing. The branch also
    // keeps the shift count below the width of the type.
    if (shift <= -24) {
        magnitude = 0;
    } else if (shift < 0) {
        magnitude = mantissa >> -shift;
    } else if (shift <= 7) {
        // Shift 7 is the last that stays below 2^31; with shift 8 the mantissa, at least 2^23,
        // would reach it.
        magnitude = int64_t{mantissa} << shift;
    } else {
        magnitude = int64_t{1} << 40;  // beyond any int32: saturate below
    }
    // The sign is applied after the shift, which makes the result truncate toward zero: -2.5 gives
    // -2.
    if (negative) magnitude = -magnitude;
    magnitude = std::clamp<int64_t>(magnitude, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(magnitude);
}

std::array<uint8_t, 4> IntegerToMbf(int32_t value) {
    if (value == 0) return {0, 0, 0, 0};
    bool negative = value < 0;
    // Negated in unsigned arithmetic, because -INT32_MIN does not fit an int32; its magnitude
    // comes out as 2^31.
    uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Finds the highest set bit. The loop ends because zero has already returned above.
    int top = 31;
    while (!(magnitude & (1u << top))) --top;
    // Moves the highest bit to position 23. For 5, top is 2 and 5 << 21 is 0xA00000. Above 24 bits
    // the low ones are lost: 16777217 comes back as 16777216.
    uint32_t mantissa = top <= 23 ? magnitude << (23 - top) : magnitude >> (top - 23);
    // The leading 1 is implied in the format, so its bit is cleared and then carries the sign.
    mantissa &= 0x7FFFFF;
    if (negative) mantissa |= 0x800000;
    return {static_cast<uint8_t>(mantissa & 0xFF), static_cast<uint8_t>((mantissa >> 8) & 0xFF),
            static_cast<uint8_t>(mantissa >> 16), static_cast<uint8_t>(top + 129)};
}

NdxEntry DecodeNdxEntry(std::span<const uint8_t, kNdxEntrySize> bytes) {
    return {MbfToInteger(bytes.first<4>()), bytes[4]};
}

// Block 2 in conference 7 becomes 00 00 00 82 07.
std::array<uint8_t, kNdxEntrySize> EncodeNdxEntry(const NdxEntry& e) {
    std::array<uint8_t, 4> m = IntegerToMbf(e.block);
    return {m[0], m[1], m[2], m[3], e.conference};
}

std::vector<NdxEntry> DecodeNdx(std::span<const uint8_t> bytes) {
    std::vector<NdxEntry> entries;
    entries.reserve(bytes.size() / kNdxEntrySize);
    // Twelve bytes give two entries; the loop stops at 10, where only two bytes are left.
    for (size_t at = 0; at + kNdxEntrySize <= bytes.size(); at += kNdxEntrySize)
        entries.push_back(DecodeNdxEntry(bytes.subspan(at).first<kNdxEntrySize>()));
    return entries;
}

bool ValidBbsid(std::string_view id) {
    if (id.empty() || id.size() > 8) return false;
    // The ranges are spelled out so that the locale has no say. Dots, slashes and blanks fail,
    // which matters because the id becomes the stem of file names.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

ControlResult ParseControlText(std::string_view text) {
    ControlResult result;
    std::vector<std::string_view> lines = SplitLines(text);
    // From here on indexes 0 to 10 exist, so the fixed accesses below need no check of their own.
    if (lines.size() < 11) {
        result.error = "CONTROL.DAT holds fewer than 11 lines.";
        return result;
    }
    QwkControl d;
    d.boardName = std::string(Trim(lines[0]));
    d.city = std::string(Trim(lines[1]));
    d.phone = std::string(Trim(lines[2]));
    d.sysop = std::string(Trim(lines[3]));
    size_t comma = lines[4].find(',');
    if (comma == std::string_view::npos) {
        result.error = "Line 5 of CONTROL.DAT has no BBSID.";
        return result;
    }
    // What stands before the first comma is ignored: "12345,DEMO" gives DEMO. A second comma stays
    // in the id and makes it invalid.
    std::string_view id = Trim(lines[4].substr(comma + 1));
    if (!ValidBbsid(id)) {
        result.error = "The packet's BBSID \"" + std::string(id.substr(0, 40)) +
                       "\" is not 1 to 8 letters, digits, \"_\" or \"-\"; the packet is refused.";
        return result;
    }
    d.bbsid = std::string(id);
    d.packetDate = std::string(Trim(lines[5]));
    d.caller = std::string(Trim(lines[6]));

    // The count line says how many pairs follow; the lines present bound it.
    std::optional<long> last = DecimalField(lines[10]);
    size_t at = 11;
    // The line holds the index of the last conference, so "2" means three of them. A count that is
    // no number means none.
    long wanted = last ? *last + 1 : 0;
    int nextNumber = 0;
    // Each pass uses up at least one line, so even a huge count ends with the text.
    for (long i = 0; i < wanted && at < lines.size(); ++i) {
        Conference c;
        std::optional<long> number = DecimalField(lines[at]);
        // A number above 65535 does not fit the header's 16-bit word; such a line is taken as a
        // name, like one without a number.
        if (number && *number <= 65535) {
            c.number = static_cast<int>(*number);
            ++at;
            c.name = at < lines.size() ? std::string(Trim(lines[at++])) : std::string();
        } else {
            // After "0", "Main" the line "Games" becomes conference 1.
            c.number = nextNumber;
            c.name = std::string(Trim(lines[at++]));
        }
        nextNumber = c.number + 1;
        d.conferences.push_back(std::move(c));
    }
    std::string* names[] = {&d.welcomeFile, &d.newsFile, &d.goodbyeFile};
    for (std::string* name : names) {
        // The three names follow wherever the conference list ended; those the text no longer
        // reaches stay empty.
        if (at >= lines.size()) break;
        *name = ov::platform::PlainFileName(Trim(lines[at++]));
    }
    result.data = std::move(d);
    return result;
}

}  // namespace ov::qwk
