#pragma once
// The QWK packet formats as byte codecs: the 128-byte message header of MESSAGES.DAT
// and of a reply file, the 5-byte index entry with its Microsoft Binary Format block
// number, and CONTROL.DAT. Nothing here touches a file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::qwk {

constexpr size_t kBlockSize = 128;
constexpr size_t kNdxEntrySize = 5;
constexpr uint8_t kLineEnd = 0xE3;       // ends every line of a message text
constexpr uint8_t kActiveFlag = 0xE1;    // header byte 122 of a live message
constexpr uint8_t kInactiveFlag = 0xE2;  // ... of a message to be killed

using Block = std::array<uint8_t, kBlockSize>;

// Message header, blank-padded texts (a message of DEMO1.QWK):
//   0000  2a 20 20 20 20 20 20 31  30 31 2d 31 31 2d 32 36   *      101-11-26
//   0010  30 39 3a 30 30 44 45 4d  4f 20 55 53 45 52 20 20   09:00DEMO USER
//   ...   (to 21..45, from 46..70, subject 71..95, password 96..107)
//   0070  20 20 20 20 32 20 20 20  20 20 e1 00 00 20 20 20       2     ....
//         reference 108..115, blocks 116..121, e1 active, conference 00 00 (LE),
//         logical number 20 20, network tag 20
struct HeaderField {
    uint32_t offset;
    uint32_t width;
};
namespace hdr {
inline constexpr HeaderField kStatus{0, 1};
inline constexpr HeaderField kNumber{1, 7};
inline constexpr HeaderField kDate{8, 8};
inline constexpr HeaderField kTime{16, 5};
inline constexpr HeaderField kTo{21, 25};
inline constexpr HeaderField kFrom{46, 25};
inline constexpr HeaderField kSubject{71, 25};
inline constexpr HeaderField kPassword{96, 12};
inline constexpr HeaderField kReference{108, 8};
inline constexpr HeaderField kBlocks{116, 6};
inline constexpr HeaderField kActive{122, 1};
inline constexpr HeaderField kConference{123, 2};
inline constexpr HeaderField kLogical{125, 2};
inline constexpr HeaderField kNetTag{127, 1};
}  // namespace hdr

struct QwkHeader {
    uint8_t status = ' ';
    std::string number;  // texts without their padding blanks
    std::string date;
    std::string time;
    std::string to;
    std::string from;
    std::string subject;
    std::string password;
    std::string reference;
    std::string blocks;
    uint8_t active = kActiveFlag;
    uint16_t conference = 0;
    uint16_t logical = 0;
    uint8_t netTag = ' ';
};

// The fields of a header block; texts lose trailing blanks and NULs.
QwkHeader DecodeHeader(std::span<const uint8_t, kBlockSize> block);
// The block for a header: texts are cut to their field and padded with blanks.
Block EncodeHeader(const QwkHeader& header);

// The value of a decimal text field (leading and trailing blanks allowed), or nothing
// when it holds anything else or is empty.
std::optional<long> DecimalField(std::string_view text);

// The conference of a header: the 16-bit word, or its low byte when the word is above
// 8191 (old doors wrote one byte and a blank).
int HeaderConference(const QwkHeader& header);

// True when block is shaped like a message header: a printable status byte, a date
// "mm-dd-yy" (or "mm/dd/yy"), a time "hh:mm" and a block count of at least 1.
bool LooksLikeHeader(std::span<const uint8_t, kBlockSize> block);

// --- Microsoft Binary Format single precision ---------------------------------------
// Byte 3 is the exponent (bias 129, 0 means zero), bit 7 of byte 2 the sign, the other
// 23 bits the mantissa below an implied leading 1. 2.0 is 00 00 00 82, 5.0 00 00 20 83.

// The value truncated toward zero; saturates at the int32 limits. Done in integers.
int32_t MbfToInteger(std::span<const uint8_t, 4> bytes);
// The MBF form of value (exact up to 2^24, the mantissa's reach).
std::array<uint8_t, 4> IntegerToMbf(int32_t value);

struct NdxEntry {
    int32_t block = 0;       // header block in MESSAGES.DAT, counted from 1
    uint8_t conference = 0;  // low byte of the conference number
};
NdxEntry DecodeNdxEntry(std::span<const uint8_t, kNdxEntrySize> bytes);
std::array<uint8_t, kNdxEntrySize> EncodeNdxEntry(const NdxEntry& entry);
// Every whole entry of an index file's bytes (a trailing partial entry is dropped).
std::vector<NdxEntry> DecodeNdx(std::span<const uint8_t> bytes);

// --- CONTROL.DAT ----------------------------------------------------------------------
struct Conference {
    int number = 0;
    std::string name;
};

struct QwkControl {
    std::string boardName;
    std::string city;
    std::string phone;
    std::string sysop;
    std::string bbsid;
    std::string packetDate;
    std::string caller;
    std::vector<Conference> conferences;
    std::string welcomeFile;  // plain base names, empty when absent
    std::string newsFile;
    std::string goodbyeFile;
};

// True for a BBSID that may name files and archiver arguments: 1 to 8 characters
// of A-Z, a-z, 0-9, "_" and "-".
bool ValidBbsid(std::string_view id);

struct ControlResult {
    std::optional<QwkControl> data;
    std::string error;  // why data is empty
};

// Parses the text of CONTROL.DAT (lines ended by CR LF, CR or LF). Fewer than 11
// lines, no comma in line 5 or an unusable BBSID refuse the file. A conference whose
// number line is not a number (some generators leave it out) takes the number after
// the previous conference's and that line as its name. Welcome, news and goodbye
// names are reduced to plain file names.
ControlResult ParseControlText(std::string_view text);

}  // namespace ov::qwk
