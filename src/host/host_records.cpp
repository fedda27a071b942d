/*
 * Translates the host's fixed-size disk records into structs and back. Each Decode pulls the named
 * fields out of the byte span and then stores a copy of the whole span in the record's image. Each
 * Encode reverses this in a fixed order: it lays down the image first and writes the current field
 * values over it. The index entry does without an image, because its one number fills all four
 * bytes.
 */
#include "host/host_records.h"

#include <algorithm>

namespace ov::host {

namespace {

// The array and the span share the extent N, so pairing an image with a buffer of another record
// size does not compile.
template <size_t N>
void StartFromImage(const std::array<uint8_t, N>& image, std::span<uint8_t, N> bytes) {
    std::copy(image.begin(), image.end(), bytes.begin());
}

template <size_t N>
std::array<uint8_t, N> ImageOf(std::span<const uint8_t, N> bytes) {
    std::array<uint8_t, N> image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

}  // namespace

// Bytes outside the field table are reachable only through the image. For users, 140 to 143 are
// such bytes: reserved A ends at 139 and reserved B starts at 144.
UserRecord DecodeUser(std::span<const uint8_t, kUserRecordSize> b) {
    namespace f = user_field;
    UserRecord u;
    u.name = GetText(b, f::kName);
    u.city = GetText(b, f::kCity);
    u.passwordText = GetText(b, f::kPasswordText);
    u.passwordLength = GetU8(b, f::kPasswordLength);
    GetBytes(b, f::kPasswordSalt, u.passwordSalt);
    GetBytes(b, f::kPasswordHash, u.passwordHash);
    u.passwordScheme = GetU16(b, f::kPasswordScheme);
    // The two stored bytes are reinterpreted as signed, so FF FF reads as -1; EncodeUser casts
    // back and writes the same FF FF.
    u.timesOn = static_cast<int16_t>(GetU16(b, f::kTimesOn));
    u.level = GetU8(b, f::kLevel);
    u.reservedA = GetU8(b, f::kReservedA);
    u.reservedB = static_cast<int16_t>(GetU16(b, f::kReservedB));
    u.lastCall = GetU32(b, f::kLastCall);
    u.dailyMinutes = GetU16(b, f::kDailyMinutes);
    u.flags = GetU16(b, f::kFlags);
    u.reservedC = GetU16(b, f::kReservedC);
    u.reservedD = GetU8(b, f::kReservedD);
    u.pageLength = GetU8(b, f::kPageLength);
    u.image = ImageOf(b);
    return u;
}

void EncodeUser(const UserRecord& u, std::span<uint8_t, kUserRecordSize> b) {
    namespace f = user_field;
    // This has to come before the Put calls, since it overwrites the entire buffer and would undo
    // them. A record that was built rather than decoded has an all-zero image, so its unnamed
    // bytes go out as 0.
    StartFromImage(u.image, b);
    PutText(b, f::kName, u.name);
    PutText(b, f::kCity, u.city);
    PutText(b, f::kPasswordText, u.passwordText);
    PutU8(b, f::kPasswordLength, u.passwordLength);
    PutBytes(b, f::kPasswordSalt, u.passwordSalt);
    PutBytes(b, f::kPasswordHash, u.passwordHash);
    PutU16(b, f::kPasswordScheme, u.passwordScheme);
    PutU16(b, f::kTimesOn, static_cast<uint16_t>(u.timesOn));
    PutU8(b, f::kLevel, u.level);
    PutU8(b, f::kReservedA, u.reservedA);
    PutU16(b, f::kReservedB, static_cast<uint16_t>(u.reservedB));
    PutU32(b, f::kLastCall, u.lastCall);
    PutU16(b, f::kDailyMinutes, u.dailyMinutes);
    PutU16(b, f::kFlags, u.flags);
    PutU16(b, f::kReservedC, u.reservedC);
    PutU8(b, f::kReservedD, u.reservedD);
    PutU8(b, f::kPageLength, u.pageLength);
}

FileRecord DecodeFile(std::span<const uint8_t, kFileRecordSize> b) {
    namespace f = file_field;
    FileRecord r;
    // Only the value 1 means Uploads; every other byte is read as Offered. EncodeFile then writes
    // 0 for such a record, so an unlisted value in this byte does not survive a save, unlike the
    // bytes no field names.
    r.place = GetU8(b, f::kPlace) == static_cast<uint8_t>(FilePlace::Uploads) ? FilePlace::Uploads
                                                                              : FilePlace::Offered;
    r.name = GetText(b, f::kName);
    r.size = static_cast<int32_t>(GetU32(b, f::kSize));
    r.date = GetU32(b, f::kDate);
    r.description = GetText(b, f::kDescription);
    r.image = ImageOf(b);
    return r;
}

void EncodeFile(const FileRecord& r, std::span<uint8_t, kFileRecordSize> b) {
    namespace f = file_field;
    StartFromImage(r.image, b);
    PutU8(b, f::kPlace, static_cast<uint8_t>(r.place));
    PutText(b, f::kName, r.name);
    PutU32(b, f::kSize, static_cast<uint32_t>(r.size));
    PutU32(b, f::kDate, r.date);
    PutText(b, f::kDescription, r.description);
}

FileAreaRecord DecodeFileArea(std::span<const uint8_t, kFileAreaRecordSize> b) {
    namespace f = file_area_field;
    FileAreaRecord a;
    a.name = GetText(b, f::kName);
    a.filesPath = GetText(b, f::kFilesPath);
    a.uploadPath = GetText(b, f::kUploadPath);
    a.image = ImageOf(b);
    return a;
}

void EncodeFileArea(const FileAreaRecord& a, std::span<uint8_t, kFileAreaRecordSize> b) {
    namespace f = file_area_field;
    StartFromImage(a.image, b);
    PutText(b, f::kName, a.name);
    PutText(b, f::kFilesPath, a.filesPath);
    PutText(b, f::kUploadPath, a.uploadPath);
}

MessageAreaRecord DecodeMessageArea(std::span<const uint8_t, kMessageAreaRecordSize> b) {
    namespace f = message_area_field;
    MessageAreaRecord a;
    a.name = GetText(b, f::kName);
    a.path = GetText(b, f::kPath);
    a.image = ImageOf(b);
    return a;
}

void EncodeMessageArea(const MessageAreaRecord& a, std::span<uint8_t, kMessageAreaRecordSize> b) {
    namespace f = message_area_field;
    StartFromImage(a.image, b);
    PutText(b, f::kName, a.name);
    PutText(b, f::kPath, a.path);
}

MessageHeader DecodeMessageHeader(std::span<const uint8_t, kMessageHeaderSize> b) {
    namespace f = message_field;
    MessageHeader h;
    h.from = GetText(b, f::kFrom);
    h.to = GetText(b, f::kTo);
    h.subject = GetText(b, f::kSubject);
    h.time = GetU32(b, f::kTime);
    // An unsigned 16-bit length holds up to 65535, which leaves room for the body limit of 30719.
    h.length = GetU16(b, f::kLength);
    h.flags = GetU16(b, f::kFlags);
    h.image = ImageOf(b);
    return h;
}

void EncodeMessageHeader(const MessageHeader& h, std::span<uint8_t, kMessageHeaderSize> b) {
    namespace f = message_field;
    StartFromImage(h.image, b);
    PutText(b, f::kFrom, h.from);
    PutText(b, f::kTo, h.to);
    PutText(b, f::kSubject, h.subject);
    PutU32(b, f::kTime, h.time);
    PutU16(b, f::kLength, h.length);
    PutU16(b, f::kFlags, h.flags);
}

// The bytes 85 00 00 00 give 133, the place after a first message of 128 header bytes and a 5-byte
// body.
int32_t DecodeIndexEntry(std::span<const uint8_t, kIndexEntrySize> b) {
    return static_cast<int32_t>(GetU32(b, FieldSpan{0, 4}));
}

// The cast keeps the bit pattern, so DecodeIndexEntry gets a negative offset back unchanged.
void EncodeIndexEntry(int32_t offset, std::span<uint8_t, kIndexEntrySize> b) {
    PutU32(b, FieldSpan{0, 4}, static_cast<uint32_t>(offset));
}

}  // namespace ov::host
