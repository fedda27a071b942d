#pragma once
// The fixed-size records of the host's data files and their byte codecs. Numbers are
// little-endian; texts are NUL-padded to their field. A decoded record keeps the whole
// image it came from, so bytes no field names travel unchanged through a save.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/byte_fields.h"

namespace ov::host {

inline constexpr size_t kUserRecordSize = 704;
inline constexpr size_t kFileRecordSize = 512;
inline constexpr size_t kFileAreaRecordSize = 384;
inline constexpr size_t kMessageAreaRecordSize = 256;
inline constexpr size_t kMessageHeaderSize = 128;
inline constexpr size_t kIndexEntrySize = 4;

// --- BBSUSER.DAT ------------------------------------------------------------------
// A new caller "JOHN DOE" as AddUser stores it (offsets hex, bytes not shown are 0):
//   000: 4A 4F 48 4E 20 44 4F 45 00 00 00 00 00 00 00 00   name "JOHN DOE"
//   080: 00 00 00 00 00 00 00 00 00 00 50 01 00 00 00 00   level 0x50, reserved A 1
//   090: 01 00 00 00 00 00 00 00 14 00 90 00 00 00 00 00   reserved B 1, minutes 20,
//                                                          flags 0x0090
//   0A0: 00 00 00 00 00 00 01 00 4F 18 00 00 00 00 00 00   reserved C 1, "O", page 24
// With a password, 055 holds its length, 056..065 the salt, 066..085 the hash and
// 086..087 the scheme tag (01 00: Argon2id, interactive limits).
namespace user_field {
inline constexpr FieldSpan kName{0, 36};
inline constexpr FieldSpan kCity{36, 36};
inline constexpr FieldSpan kPasswordText{72, 13};
inline constexpr FieldSpan kPasswordLength{85, 1};
inline constexpr FieldSpan kPasswordSalt{86, 16};
inline constexpr FieldSpan kPasswordHash{102, 32};
inline constexpr FieldSpan kPasswordScheme{134, 2};
inline constexpr FieldSpan kTimesOn{136, 2};
inline constexpr FieldSpan kLevel{138, 1};
inline constexpr FieldSpan kReservedA{139, 1};
inline constexpr FieldSpan kReservedB{144, 2};
inline constexpr FieldSpan kLastCall{148, 4};
inline constexpr FieldSpan kDailyMinutes{152, 2};
inline constexpr FieldSpan kFlags{154, 2};
inline constexpr FieldSpan kReservedC{166, 2};
inline constexpr FieldSpan kReservedD{168, 1};
inline constexpr FieldSpan kPageLength{169, 1};
inline constexpr std::array kAll{
    kName,           kCity,    kPasswordText, kPasswordLength, kPasswordSalt, kPasswordHash,
    kPasswordScheme, kTimesOn, kLevel,        kReservedA,      kReservedB,    kLastCall,
    kDailyMinutes,   kFlags,   kReservedC,    kReservedD,      kPageLength};
static_assert(FieldsFit(kAll, kUserRecordSize));
}  // namespace user_field

inline constexpr uint8_t kCallerLevel = 0x50;
inline constexpr uint8_t kSysOpLevel = 0xD0;
inline constexpr uint16_t kAnsiFlag = 0x20;
inline constexpr size_t kPasswordLimit = 12;
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kHashSize = 32;

struct UserRecord {
    std::string name;
    std::string city;
    std::string passwordText;  // clear text only in records taken over from old files
    uint8_t passwordLength = 0;
    std::array<uint8_t, kSaltSize> passwordSalt{};
    std::array<uint8_t, kHashSize> passwordHash{};
    uint16_t passwordScheme = 0;
    int16_t timesOn = 0;
    uint8_t level = 0;
    uint8_t reservedA = 0;
    int16_t reservedB = 0;
    uint32_t lastCall = 0;
    uint16_t dailyMinutes = 0;
    uint16_t flags = 0;
    uint16_t reservedC = 0;
    uint8_t reservedD = 0;
    uint8_t pageLength = 0;
    std::array<uint8_t, kUserRecordSize> image{};  // the bytes as read

    bool Removed() const { return name.empty(); }
    bool Ansi() const { return (flags & kAnsiFlag) != 0; }
};

UserRecord DecodeUser(std::span<const uint8_t, kUserRecordSize> bytes);
void EncodeUser(const UserRecord& user, std::span<uint8_t, kUserRecordSize> bytes);

// --- BBSFILES.DAT -----------------------------------------------------------------
// "DOOM.ZIP", 2,393,000 bytes, dated 1994-02-01 00:00 UTC (offsets hex):
//   000: 00 00 00 44 4F 4F 4D 2E 5A 49 50 00 00 00 00 00   name at 003
//   010: A8 83 24 00 80 9B 4D 2D 00 00 00 00 00 00 00 00   size, date
//   030: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 53 68   description at 03E "Sh..."
// Byte 000 says where the file lies: 00 in the first area's files path, 01 (a caller's
// upload, as the import stores it) in the upload directory.
namespace file_field {
inline constexpr FieldSpan kPlace{0, 1};
inline constexpr FieldSpan kName{3, 13};
inline constexpr FieldSpan kSize{16, 4};
inline constexpr FieldSpan kDate{20, 4};
inline constexpr FieldSpan kDescription{62, 450};
inline constexpr std::array kAll{kPlace, kName, kSize, kDate, kDescription};
static_assert(FieldsFit(kAll, kFileRecordSize));
}  // namespace file_field

enum class FilePlace : uint8_t { Offered = 0, Uploads = 1 };

inline constexpr size_t kDescriptionLimit = 449;
inline constexpr size_t kFileNameLimit = 12;

struct FileRecord {
    FilePlace place = FilePlace::Offered;
    std::string name;
    int32_t size = 0;
    uint32_t date = 0;
    std::string description;
    std::array<uint8_t, kFileRecordSize> image{};

    bool Removed() const { return name.empty() || name.front() == ' '; }
};

FileRecord DecodeFile(std::span<const uint8_t, kFileRecordSize> bytes);
void EncodeFile(const FileRecord& file, std::span<uint8_t, kFileRecordSize> bytes);

// --- BBSFAREA.DAT -----------------------------------------------------------------
// The default area (offsets hex):
//   000: 46 69 6C 65 20 41 72 65 61 20 23 20 31 00 ...     "File Area # 1"
//   05D: 2F 64 6C 2F 00 ...                               files path "/dl/"
//   0DD: 2F 64 6C 2F 00 ...                               upload path "/dl/"
namespace file_area_field {
inline constexpr FieldSpan kName{0, 93};
inline constexpr FieldSpan kFilesPath{93, 128};
inline constexpr FieldSpan kUploadPath{221, 128};
inline constexpr std::array kAll{kName, kFilesPath, kUploadPath};
static_assert(FieldsFit(kAll, kFileAreaRecordSize));
}  // namespace file_area_field

struct FileAreaRecord {
    std::string name;
    std::string filesPath;
    std::string uploadPath;
    std::array<uint8_t, kFileAreaRecordSize> image{};
};

FileAreaRecord DecodeFileArea(std::span<const uint8_t, kFileAreaRecordSize> bytes);
void EncodeFileArea(const FileAreaRecord& area, std::span<uint8_t, kFileAreaRecordSize> bytes);

// --- BBSMAREA.DAT -----------------------------------------------------------------
// The default area (offsets hex):
//   000: 43 6F 6D 65 6E 74 73 20 74 6F 20 53 79 73 4F 70   "Coments to SysOp"
//   05D: 00 ...                                           path (empty)
namespace message_area_field {
inline constexpr FieldSpan kName{0, 93};
inline constexpr FieldSpan kPath{93, 70};
inline constexpr std::array kAll{kName, kPath};
static_assert(FieldsFit(kAll, kMessageAreaRecordSize));
}  // namespace message_area_field

struct MessageAreaRecord {
    std::string name;
    std::string path;
    std::array<uint8_t, kMessageAreaRecordSize> image{};
};

MessageAreaRecord DecodeMessageArea(std::span<const uint8_t, kMessageAreaRecordSize> bytes);
void EncodeMessageArea(const MessageAreaRecord& area,
                       std::span<uint8_t, kMessageAreaRecordSize> bytes);

// --- BBSMSGS.DAT ------------------------------------------------------------------
// A deleted 5-byte message from "A" to "B" (offsets hex); its body follows at 080:
//   000: 41 00 ...                                        from "A"
//   024: 42 00 ...                                        to "B"
//   048: 2A 20 44 45 4C 45 54 45 44 20 2A 00 ...          subject "* DELETED *"
//   06C: 00 5E 2F 2D 05 00 FF FF 00 00 00 00 00 00 00 00   time, length 5, flags 0xFFFF
namespace message_field {
inline constexpr FieldSpan kFrom{0, 36};
inline constexpr FieldSpan kTo{36, 36};
inline constexpr FieldSpan kSubject{72, 36};
inline constexpr FieldSpan kTime{108, 4};
inline constexpr FieldSpan kLength{112, 2};
inline constexpr FieldSpan kFlags{114, 2};
inline constexpr std::array kAll{kFrom, kTo, kSubject, kTime, kLength, kFlags};
static_assert(FieldsFit(kAll, kMessageHeaderSize));
}  // namespace message_field

inline constexpr uint16_t kMessageDeleted = 0xFFFF;
inline constexpr size_t kMessageBodyLimit = 30719;

struct MessageHeader {
    std::string from;
    std::string to;
    std::string subject;
    uint32_t time = 0;
    uint16_t length = 0;
    uint16_t flags = 0;
    std::array<uint8_t, kMessageHeaderSize> image{};

    bool Deleted() const { return flags == kMessageDeleted; }
};

MessageHeader DecodeMessageHeader(std::span<const uint8_t, kMessageHeaderSize> bytes);
void EncodeMessageHeader(const MessageHeader& header, std::span<uint8_t, kMessageHeaderSize> bytes);

// --- MAREA.NDX --------------------------------------------------------------------
// One signed 32-bit header offset a message: messages at 0 and 0x85 give
//   00 00 00 00 85 00 00 00
int32_t DecodeIndexEntry(std::span<const uint8_t, kIndexEntrySize> bytes);
void EncodeIndexEntry(int32_t offset, std::span<uint8_t, kIndexEntrySize> bytes);

}  // namespace ov::host
