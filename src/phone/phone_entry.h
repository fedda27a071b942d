#pragma once
// The phone directory's records: the 256-byte file header and the 256-byte dialling
// entry of a .PHO file, the 192-byte entry of the DOS .FON format, and their explicit
// little-endian codecs. Texts are NUL-padded 8-bit fields; a text that fills its field
// has no terminator. Bytes the program gives no meaning are kept as they were read.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ov::phone {

inline constexpr int kRecordSize = 256;
inline constexpr int kFonEntrySize = 192;
inline constexpr uint16_t kPortMarker = 1492;  // header: the entries' port byte is valid
inline constexpr uint8_t kProgramPort = 255;   // entry port: use the program's port

// One field of a record image.
struct FieldSpan {
    uint16_t offset;
    uint16_t width;
    constexpr uint32_t End() const { return uint32_t{offset} + width; }
};

// Entry flags.
enum EntryFlag : uint16_t {
    kFlagWritten = 0x0001,  // set on every entry the program writes
    kFlagCapture = 0x0010,
    kFlagIemsi = 0x0020,
    kFlagAutoLogin = 0x0080,
    kFlagLdFilter = 0x0200,
    kFlagOwnPort = 0x0800,
};

// Field sizes of the entry's texts.
inline constexpr int kSystemNameSize = 30;
inline constexpr int kPhoneNumberSize = 26;
inline constexpr int kDialPrefixSize = 16;
inline constexpr int kPasswordSize = 16;
inline constexpr int kLogonScriptSize = 13;
inline constexpr int kCaptureFileSize = 13;
inline constexpr int kAliasSize = 20;
inline constexpr int kIdSize = 16;

struct PhoneFileHeader {
    uint16_t entryCount = 0;    // informative; recomputed from the file size
    uint16_t currentIndex = 0;  // 0-based slot the dialer updates after a connection
    uint16_t openedWord = 0;    // cleared when the directory is opened
    uint16_t countCopy = 0;
    uint8_t byte9 = 32;
    uint8_t byte11 = 3;
    uint16_t formatMarker = 0;  // kPortMarker when entries carry a valid port byte
    std::string formatText = "Windows";
    // Every byte not named above, as read (byte 8, byte 10, 12..13, 24..255).
    std::array<uint8_t, kRecordSize> kept{};
};

struct PhoneEntry {
    uint16_t entryNumber = 0;  // k + 1 once loaded; stored value has no meaning
    std::string systemName;
    std::string phoneNumber;
    std::string dialPrefix;
    std::string password;
    std::string logonScript;
    std::string captureFile;
    std::string alias;
    std::string id;
    uint8_t baudIndex = 6;
    uint8_t lineControl = 3;  // 3 = 8N1
    uint8_t videoType = 3;
    uint32_t lastDate = 0;      // calendar time of the last connection, 0 = never
    uint32_t lastLineTime = 0;  // ticks of the last call
    std::array<uint32_t, 12> monthTotals{};
    uint16_t totalsYear = 0;  // years since 1900
    uint16_t flags = kFlagWritten;
    uint8_t port = kProgramPort;
    std::array<uint8_t, 4> reserved213{};
    std::array<uint8_t, 2> reserved219{};
    std::array<uint8_t, 34> reserved222{};

    bool Has(uint16_t flag) const { return (flags & flag) != 0; }
    uint32_t YearTotal() const;
    bool operator==(const PhoneEntry&) const = default;
};

// A new entry: empty texts, flags 0x0001, baud index 6, 8N1, video type 3, never
// connected, totals year = yearsSince1900.
PhoneEntry NewEntry(int yearsSince1900);

using RecordBytes = std::array<uint8_t, kRecordSize>;

// Decoding never fails: any 256 bytes give an entry. Encoding writes every field,
// texts cut to their field size and NUL-padded.
PhoneEntry DecodeEntry(std::span<const uint8_t, kRecordSize> bytes);
RecordBytes EncodeEntry(const PhoneEntry& entry);
PhoneFileHeader DecodeHeader(std::span<const uint8_t, kRecordSize> bytes);
RecordBytes EncodeHeader(const PhoneFileHeader& header);

// True when the header's format text, upper-cased, contains "WINDOWS".
bool HeaderAccepted(const PhoneFileHeader& header);

// The entry converted from one 192-byte .FON entry (all other fields zero, video
// type 3, flags 0x0001, port 255, totals year = yearsSince1900).
PhoneEntry ConvertFonEntry(std::span<const uint8_t, kFonEntrySize> source, int yearsSince1900);

// "Capture, LDF, IEMSI, AutoL" for the bits set, in that order; "" for none.
std::string FlagsText(uint16_t flags);
// "TTY" or "Ansi" for video types 0..4, "?" for others.
std::string_view VideoTypeName(uint8_t videoType);

// Removes trailing blanks from the texts that are shown and dialled (System Name,
// Phone Number, Dial Prefix, Password, Log on Script and Capture File).
void TrimEntryTexts(PhoneEntry& entry);

// The layout tables, for tests and tools.
namespace layout {
inline constexpr FieldSpan kEntryNumber{0, 2};
inline constexpr FieldSpan kSystemName{2, kSystemNameSize};
inline constexpr FieldSpan kPhoneNumber{32, kPhoneNumberSize};
inline constexpr FieldSpan kDialPrefix{58, kDialPrefixSize};
inline constexpr FieldSpan kPassword{74, kPasswordSize};
inline constexpr FieldSpan kLogonScript{90, kLogonScriptSize};
inline constexpr FieldSpan kCaptureFile{103, kCaptureFileSize};
inline constexpr FieldSpan kAlias{116, kAliasSize};
inline constexpr FieldSpan kId{136, kIdSize};
inline constexpr FieldSpan kBaudIndex{152, 1};
inline constexpr FieldSpan kLineControl{153, 1};
inline constexpr FieldSpan kVideoType{154, 1};
inline constexpr FieldSpan kLastDate{155, 4};
inline constexpr FieldSpan kLastLineTime{159, 4};
inline constexpr FieldSpan kMonthTotals{163, 48};
inline constexpr FieldSpan kTotalsYear{211, 2};
inline constexpr FieldSpan kReserved213{213, 4};
inline constexpr FieldSpan kFlags{217, 2};
inline constexpr FieldSpan kReserved219{219, 2};
inline constexpr FieldSpan kPort{221, 1};
inline constexpr FieldSpan kReserved222{222, 34};

inline constexpr std::array<FieldSpan, 21> kEntryFields = {
    kEntryNumber, kSystemName,   kPhoneNumber, kDialPrefix, kPassword,    kLogonScript,
    kCaptureFile, kAlias,        kId,          kBaudIndex,  kLineControl, kVideoType,
    kLastDate,    kLastLineTime, kMonthTotals, kTotalsYear, kReserved213, kFlags,
    kReserved219, kPort,         kReserved222,
};

inline constexpr FieldSpan kHeaderCount{0, 2};
inline constexpr FieldSpan kHeaderCurrentIndex{2, 2};
inline constexpr FieldSpan kHeaderOpenedWord{4, 2};
inline constexpr FieldSpan kHeaderCountCopy{6, 2};
inline constexpr FieldSpan kHeaderByte9{9, 1};
inline constexpr FieldSpan kHeaderByte11{11, 1};
inline constexpr FieldSpan kHeaderMarker{14, 2};
inline constexpr FieldSpan kHeaderFormatText{16, 8};

// Where the .FON entry's fields lie (192-byte records after a 256-byte header).
inline constexpr FieldSpan kFonSystemName{2, 25};
inline constexpr FieldSpan kFonPhoneNumber{27, 19};
inline constexpr FieldSpan kFonDialPrefix{46, 16};
inline constexpr FieldSpan kFonPassword{71, 16};
inline constexpr FieldSpan kFonLogonScript{90, 13};
inline constexpr FieldSpan kFonCaptureFile{103, 13};
inline constexpr FieldSpan kFonBaudIndex{129, 1};
inline constexpr FieldSpan kFonLineControl{130, 1};
inline constexpr FieldSpan kFonLastDate{132, 4};
inline constexpr FieldSpan kFonAlias{148, 20};
inline constexpr FieldSpan kFonId{176, 16};
}  // namespace layout

}  // namespace ov::phone
