/*
 * Converts between raw 256-byte records and the structs the program works with, and turns a
 * 192-byte .FON entry into the same entry struct. Each codec takes offsets and widths from the
 * layout tables and moves numbers and texts through a few small helpers, so a field's place is
 * stated once. Numbers are taken over as they stand, without range checks. No state is kept
 * between calls; the functions at the end name, describe or trim what was decoded.
 */
#include "phone/phone_entry.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "ui/text_util.h"

// A hand-made entry as it lies in a file (offsets in hex):
//
//   000  01 00 'T' 'h' 'e' ' ' 'B' 'o' 'a' 'r' 'd' 00 ...   entry number 1, System Name
//   020  '5' '5' '5' '-' '0' '1' '0' '0' 00 ...             Phone Number (0x20 = 32)
//   03A  00 ...                                             Dial Prefix
//   04A  's' 'e' 'c' 'r' 'e' 't' 00 ...                     Password
//   05A  'B' 'O' 'A' 'R' 'D' '.' 'S' 'C' 'R' 00 ...         Log on Script
//   067  'B' 'D' '[' 'M' 'O' 'D' 'A' ']' 00 ...             Capture File
//   098  06 03 03                                           baud 6, 8N1, video 3
//   09B  80 3C 6E 5E                                        last date 0x5E6E3C80
//   09F  2C 01 00 00                                        last line time 300 ticks
//   0A3  12 x 4 bytes                                       month totals
//   0D3  7E 00                                              totals year 126 (2026)
//   0D9  91 00                                              flags Written|Capture|AutoL
//   0DD  FF                                                 port: the program's
//
// The tables in phone_entry.h name every field; the checks below keep them in order,
// without gaps or overlaps, filling the record exactly.

namespace ov::phone {

namespace {

// Walks the table with a running end at which the next field must start. For the entry table it
// goes 0, 2, 32, 58 and so on up to 222 + 34 = 256. A zero width is refused because such a field
// would pass the offset test while covering no byte.
template <size_t N>
constexpr bool Contiguous(const std::array<FieldSpan, N>& fields, uint32_t size) {
    uint32_t end = 0;
    for (const FieldSpan& f : fields) {
        if (f.offset != end || f.width == 0) return false;
        end = f.End();
    }
    return end == size;
}
static_assert(Contiguous(layout::kEntryFields, kRecordSize));
// The month loops step through 12 numbers of 4 bytes, from 163 to 210; they do not read this
// width, so it is tied to them here.
static_assert(layout::kMonthTotals.width == 12 * 4);
// The .FON table has gaps, such as bytes 62 to 70, so only the end of its last field is checked:
// 176 + 16 = 192.
static_assert(layout::kFonId.End() == kFonEntrySize);
static_assert(layout::kHeaderFormatText.End() <= kRecordSize);

using Bytes = std::span<const uint8_t>;
using Out = std::span<uint8_t>;

uint16_t U16(Bytes r, uint32_t at) { return platform::LoadLe16(&r[at]); }
uint32_t U32(Bytes r, uint32_t at) { return platform::LoadLe32(&r[at]); }
void Put16(Out r, uint32_t at, uint16_t v) { platform::StoreLe16(&r[at], v); }
void Put32(Out r, uint32_t at, uint32_t v) { platform::StoreLe32(&r[at], v); }
// strnlen stops at the first NUL or at the field's width, so a 30-byte System Name without a
// terminator comes back as 30 characters. Bytes behind the first NUL are dropped.
std::string Text(Bytes r, FieldSpan f) {
    const auto* begin = reinterpret_cast<const char*>(r.data() + f.offset);
    return std::string(begin, strnlen(begin, f.width));
}
// Cuts the text to the field and zeroes the rest, so nothing of an earlier, longer text survives.
// "555-0100" in the 26-byte Phone Number gives 8 characters and 18 zeros; a text of 26 or more
// leaves no NUL.
void PutText(Out r, FieldSpan f, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), f.width);
    std::memcpy(r.data() + f.offset, text.data(), n);
    std::memset(r.data() + f.offset + n, 0, f.width - n);
}
// The smaller of array and field size bounds the copy, so neither side is overrun if only one of
// them is changed.
template <size_t N>
void GetRaw(Bytes r, FieldSpan f, std::array<uint8_t, N>& out) {
    static_assert(N > 0);
    std::copy_n(r.begin() + f.offset, std::min<size_t>(N, f.width), out.begin());
}
template <size_t N>
void PutRaw(Out r, FieldSpan f, const std::array<uint8_t, N>& in) {
    std::copy_n(in.begin(), std::min<size_t>(N, f.width), r.begin() + f.offset);
}

}  // namespace

// The sum is 32 bits wide and wraps beyond that. It does not look at totalsYear: the total belongs
// to whatever year the entry holds.
uint32_t PhoneEntry::YearTotal() const {
    uint32_t sum = 0;
    for (uint32_t t : monthTotals) sum += t;
    return sum;
}

PhoneEntry NewEntry(int yearsSince1900) {
    PhoneEntry e;
    e.totalsYear = static_cast<uint16_t>(yearsSince1900);
    return e;
}

PhoneEntry DecodeEntry(std::span<const uint8_t, kRecordSize> bytes) {
    namespace L = layout;
    const Bytes r(bytes);
    PhoneEntry e;
    e.entryNumber = U16(r, L::kEntryNumber.offset);
    e.systemName = Text(r, L::kSystemName);
    e.phoneNumber = Text(r, L::kPhoneNumber);
    e.dialPrefix = Text(r, L::kDialPrefix);
    e.password = Text(r, L::kPassword);
    e.logonScript = Text(r, L::kLogonScript);
    e.captureFile = Text(r, L::kCaptureFile);
    e.alias = Text(r, L::kAlias);
    e.id = Text(r, L::kId);
    e.baudIndex = r[L::kBaudIndex.offset];
    e.lineControl = r[L::kLineControl.offset];
    e.videoType = r[L::kVideoType.offset];
    e.lastDate = U32(r, L::kLastDate.offset);
    e.lastLineTime = U32(r, L::kLastLineTime.offset);
    // Month m lies at 163 + 4 * m, so December (m = 11) starts at 207 and ends just before the
    // totals year.
    for (int m = 0; m < 12; ++m) e.monthTotals[m] = U32(r, L::kMonthTotals.offset + 4 * m);
    e.totalsYear = U16(r, L::kTotalsYear.offset);
    e.flags = U16(r, L::kFlags.offset);
    e.port = r[L::kPort.offset];
    // Carried along unread so that EncodeEntry can put the same bytes back.
    GetRaw(r, L::kReserved213, e.reserved213);
    GetRaw(r, L::kReserved219, e.reserved219);
    GetRaw(r, L::kReserved222, e.reserved222);
    return e;
}

// Mirrors DecodeEntry field by field: a field handled in only one of the two would lose its value
// on a load and save. Bytes that followed a text's NUL in the file come out as zeros.
RecordBytes EncodeEntry(const PhoneEntry& e) {
    namespace L = layout;
    RecordBytes bytes{};
    const Out r(bytes);
    Put16(r, L::kEntryNumber.offset, e.entryNumber);
    PutText(r, L::kSystemName, e.systemName);
    PutText(r, L::kPhoneNumber, e.phoneNumber);
    PutText(r, L::kDialPrefix, e.dialPrefix);
    PutText(r, L::kPassword, e.password);
    PutText(r, L::kLogonScript, e.logonScript);
    PutText(r, L::kCaptureFile, e.captureFile);
    PutText(r, L::kAlias, e.alias);
    PutText(r, L::kId, e.id);
    r[L::kBaudIndex.offset] = e.baudIndex;
    r[L::kLineControl.offset] = e.lineControl;
    r[L::kVideoType.offset] = e.videoType;
    Put32(r, L::kLastDate.offset, e.lastDate);
    Put32(r, L::kLastLineTime.offset, e.lastLineTime);
    for (int m = 0; m < 12; ++m) Put32(r, L::kMonthTotals.offset + 4 * m, e.monthTotals[m]);
    Put16(r, L::kTotalsYear.offset, e.totalsYear);
    Put16(r, L::kFlags.offset, e.flags);
    r[L::kPort.offset] = e.port;
    PutRaw(r, L::kReserved213, e.reserved213);
    PutRaw(r, L::kReserved219, e.reserved219);
    PutRaw(r, L::kReserved222, e.reserved222);
    return bytes;
}

PhoneFileHeader DecodeHeader(std::span<const uint8_t, kRecordSize> bytes) {
    namespace L = layout;
    const Bytes r(bytes);
    PhoneFileHeader h;
    // Copies the whole record, named fields included. Those copies go stale once a field is
    // changed, so the fields are the values to read and set, not kept.
    std::copy(r.begin(), r.end(), h.kept.begin());
    h.entryCount = U16(r, L::kHeaderCount.offset);
    h.currentIndex = U16(r, L::kHeaderCurrentIndex.offset);
    h.openedWord = U16(r, L::kHeaderOpenedWord.offset);
    h.countCopy = U16(r, L::kHeaderCountCopy.offset);
    h.byte9 = r[L::kHeaderByte9.offset];
    h.byte11 = r[L::kHeaderByte11.offset];
    h.formatMarker = U16(r, L::kHeaderMarker.offset);
    h.formatText = Text(r, L::kHeaderFormatText);
    return h;
}

RecordBytes EncodeHeader(const PhoneFileHeader& h) {
    namespace L = layout;
    // Starting from the kept bytes carries over those without a name. The named fields must be
    // written after this, because they replace their stale copies.
    RecordBytes bytes = h.kept;
    const Out r(bytes);
    Put16(r, L::kHeaderCount.offset, h.entryCount);
    Put16(r, L::kHeaderCurrentIndex.offset, h.currentIndex);
    Put16(r, L::kHeaderOpenedWord.offset, h.openedWord);
    Put16(r, L::kHeaderCountCopy.offset, h.countCopy);
    r[L::kHeaderByte9.offset] = h.byte9;
    r[L::kHeaderByte11.offset] = h.byte11;
    Put16(r, L::kHeaderMarker.offset, h.formatMarker);
    PutText(r, L::kHeaderFormatText, h.formatText);
    return bytes;
}

// The 8-byte field has room for the 7-letter word at its start or one byte later. The format
// marker plays no part in the decision.
bool HeaderAccepted(const PhoneFileHeader& header) {
    return ui::StrFind(ui::StrUpper(header.formatText), "WINDOWS").has_value();
}

PhoneEntry ConvertFonEntry(std::span<const uint8_t, kFonEntrySize> source, int yearsSince1900) {
    namespace L = layout;
    const Bytes r(source);
    // Each text is bounded by its own source field, so a name that fills its field
    // does not run on into the number after it.
    PhoneEntry e;
    // No source field is wider than its counterpart in the entry (25 into 30 for the System Name,
    // 19 into 26 for the Phone Number), so EncodeEntry will not cut these texts.
    e.systemName = Text(r, L::kFonSystemName);
    e.phoneNumber = Text(r, L::kFonPhoneNumber);
    e.dialPrefix = Text(r, L::kFonDialPrefix);
    e.password = Text(r, L::kFonPassword);
    e.logonScript = Text(r, L::kFonLogonScript);
    e.captureFile = Text(r, L::kFonCaptureFile);
    e.alias = Text(r, L::kFonAlias);
    e.id = Text(r, L::kFonId);
    e.baudIndex = r[L::kFonBaudIndex.offset];
    e.lineControl = r[L::kFonLineControl.offset];
    e.lastDate = U32(r, L::kFonLastDate.offset);
    // From here on the values are set, not read from the source. The entry number, last line time
    // and month totals keep their zero defaults.
    e.videoType = 3;
    e.totalsYear = static_cast<uint16_t>(yearsSince1900);
    e.flags = kFlagWritten;
    e.port = kProgramPort;
    return e;
}

// The words follow the order of the tests, not of the bits: 0x0200 comes before 0x0020. Flags
// 0x0091 give "Capture, AutoL"; the written and own-port bits have no word.
std::string FlagsText(uint16_t flags) {
    std::string text;
    if (flags & kFlagCapture) text = "Capture";
    if (flags & kFlagLdFilter) text += ", LDF";
    if (flags & kFlagIemsi) text += ", IEMSI";
    if (flags & kFlagAutoLogin) text += ", AutoL";
    return text;
}

std::string_view VideoTypeName(uint8_t videoType) {
    if (videoType == 0) return "TTY";
    return videoType <= 4 ? "Ansi" : "?";
}

// Alias and id keep their trailing blanks. Each new string is complete before it replaces the old
// one, so the assignment does not read from what it overwrites.
void TrimEntryTexts(PhoneEntry& e) {
    for (std::string* text : {&e.systemName, &e.phoneNumber, &e.dialPrefix, &e.password,
                              &e.logonScript, &e.captureFile})
        *text = std::string(ui::TrimRight(*text));
}

}  // namespace ov::phone
