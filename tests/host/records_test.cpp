// The record codecs against layouts written out byte by byte from the file formats'
// tables, not from the codecs themselves.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "host/host_records.h"
#include "host/user_file.h"

using namespace std::string_view_literals;

namespace ov::host {
namespace {

// Builds an image that is zero except for the given runs of offset and bytes. A plain literal
// becomes a string_view that ends at its first NUL, so runs with zero bytes inside or at the end
// need an explicit length or the sv suffix. Each run must end within N, as nothing here checks it.
template <size_t N>
std::array<uint8_t, N> Bytes(std::initializer_list<std::pair<size_t, std::string_view>> runs) {
    std::array<uint8_t, N> out{};
    for (auto [at, text] : runs)
        for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
    return out;
}

// Numbers are stored low byte first: the run at 0x98 gives 0x0014, or 20 minutes, and then the
// flags byte 0x90. The last byte of the run at 0xA6 falls on 0xA9, a page length of 24.
TEST(HostRecords, NewCallerMatchesTheUserFileLayout) {
    // Offsets hex: 08A level, 08B reserved A, 090 reserved B, 098 minutes, 09A flags,
    // 0A6 reserved C, 0A8 reserved D, 0A9 page length.
    auto expected = Bytes<kUserRecordSize>({{0x00, "JOHN DOE"},
                                            {0x8A, "\x50\x01"},
                                            {0x90, std::string_view("\x01\x00", 2)},
                                            {0x98, std::string_view("\x14\x00\x90", 3)},
                                            {0xA6, std::string_view("\x01\x00\x4F\x18", 4)}});
    std::array<uint8_t, kUserRecordSize> got{};
    EncodeUser(NewCallerRecord("JOHN DOE"), got);
    EXPECT_EQ(got, expected);
}

// The differences from a new caller are the level, 0xD0; the minutes, where F4 01 is 500; a flags
// byte of zero; and a page length of 23.
TEST(HostRecords, SysOpRecordMatchesTheUserFileLayout) {
    auto expected = Bytes<kUserRecordSize>({{0x00, "Sys Op"},
                                            {0x8A, "\xD0\x01"},
                                            {0x90, std::string_view("\x01\x00", 2)},
                                            {0x98, std::string_view("\xF4\x01", 2)},
                                            {0xA6, std::string_view("\x01\x00\x4F\x17", 4)}});
    std::array<uint8_t, kUserRecordSize> got{};
    EncodeUser(SysOpRecord("Sys Op"), got);
    EXPECT_EQ(got, expected);
}

TEST(HostRecords, FileRecordMatchesTheFileDatabaseLayout) {
    // 2,393,000 = 0x2483A8; 1994-02-01 00:00 UTC = 760,060,800 = 0x2D4D9B80.
    auto expected = Bytes<kFileRecordSize>(
        {{0x03, "DOOM.ZIP"}, {0x10, "\xA8\x83\x24\x00\x80\x9B\x4D\x2D"sv}, {0x3E, "Shareware"}});
    // Size and date share the run at 0x10, four bytes each with the low byte first, so 0x002483A8
    // is written as A8 83 24 00.
    FileRecord r;
    r.name = "DOOM.ZIP";
    r.size = 2393000;
    r.date = 760060800;
    r.description = "Shareware";
    std::array<uint8_t, kFileRecordSize> got{};
    EncodeFile(r, got);
    EXPECT_EQ(got, expected);
    // Decodes the handwritten image and not the encoder's output, so matching mistakes in the two
    // codecs cannot cancel out.
    FileRecord back = DecodeFile(expected);
    EXPECT_EQ(back.name, "DOOM.ZIP");
    EXPECT_EQ(back.size, 2393000);
    EXPECT_EQ(back.date, 760060800u);
    EXPECT_EQ(back.description, "Shareware");
}

TEST(HostRecords, MessageHeaderAndIndexMatchTheirLayouts) {
    auto expected = Bytes<kMessageHeaderSize>({{0x00, "A"},
                                               {0x24, "B"},
                                               {0x48, "* DELETED *"},
                                               {0x6C, "\x00\x5E\x2F\x2D\x05\x00\xFF\xFF"sv}});
    // The run at 0x6C holds the time in four bytes, the length in two, and FF FF for the deleted
    // flag.
    MessageHeader h;
    h.from = "A";
    h.to = "B";
    h.subject = "* DELETED *";
    h.time = 0x2D2F5E00;
    h.length = 5;
    h.flags = kMessageDeleted;
    std::array<uint8_t, kMessageHeaderSize> got{};
    EncodeMessageHeader(h, got);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(DecodeMessageHeader(expected).Deleted());

    std::array<uint8_t, 4> entry{};
    EncodeIndexEntry(0x85, entry);
    EXPECT_EQ(entry, (std::array<uint8_t, 4>{0x85, 0, 0, 0}));
    // Index entries are signed: four FF bytes read as -1, not as 4294967295.
    EXPECT_EQ(DecodeIndexEntry(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), -1);
}

TEST(HostRecords, AreasMatchTheirLayouts) {
    auto farea = Bytes<kFileAreaRecordSize>({{0, "File Area # 1"}, {0x5D, "/dl/"}, {0xDD, "/up/"}});
    FileAreaRecord a = DecodeFileArea(farea);
    EXPECT_EQ(a.name, "File Area # 1");
    EXPECT_EQ(a.filesPath, "/dl/");
    EXPECT_EQ(a.uploadPath, "/up/");
    std::array<uint8_t, kFileAreaRecordSize> back{};
    EncodeFileArea(a, back);
    EXPECT_EQ(back, farea);

    auto marea = Bytes<kMessageAreaRecordSize>({{0, "Coments to SysOp"}, {0x5D, "C:\\MSG"}});
    MessageAreaRecord m = DecodeMessageArea(marea);
    EXPECT_EQ(m.path, "C:\\MSG");
    std::array<uint8_t, kMessageAreaRecordSize> mback{};
    EncodeMessageArea(m, mback);
    // Comparing the full image also covers the area's name, which is not checked on its own here.
    EXPECT_EQ(mback, marea);
}

// Bytes that no field names (the reserved runs) survive a decode and encode.
TEST(HostRecords, ReservedBytesTravelThroughASave) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::array<uint8_t, kUserRecordSize> image{};
    for (auto& b : image) b = static_cast<uint8_t>(rng());
    // Texts must be what a save would write: printable and NUL-terminated.
    for (FieldSpan f : {user_field::kName, user_field::kCity, user_field::kPasswordText}) {
        // The field is cleared to its full width first, because the encoder drops unprintable
        // bytes and random ones would not come back unchanged. One letter then leaves a short,
        // terminated text.
        for (size_t i = 0; i < f.width; ++i) image[f.offset + i] = 0;
        image[f.offset] = 'X';
    }
    std::array<uint8_t, kUserRecordSize> back{};
    EncodeUser(DecodeUser(image), back);
    // Whole-image equality covers the reserved bytes together with the named fields.
    EXPECT_EQ(back, image);
}

TEST(HostRecords, A450CharacterDescriptionKeeps449AndItsEnd) {
    FileRecord r;
    r.name = "A.ZIP";
    r.description = std::string(450, 'd');
    std::array<uint8_t, kFileRecordSize> image{};
    EncodeFile(r, image);
    // The description starts at offset 62 and is 450 bytes wide, so the 449th character lands at
    // index 448 and the terminating NUL at 449.
    EXPECT_EQ(image[62 + 448], 'd');
    EXPECT_EQ(image[62 + 449], 0);  // the last byte of the record ends the text
    EXPECT_EQ(DecodeFile(image).description.size(), 449u);

    // A field filled to its end by another program is read to the field's end.
    image[62 + 449] = 'e';
    // Decoding must stop at the field's width when there is no NUL, so it can return 450
    // characters although encoding keeps at most 449.
    EXPECT_EQ(DecodeFile(image).description, std::string(449, 'd') + "e");
}

TEST(HostRecords, StoredTextsKeepOnlyPrintableBytes) {
    // The literal is split because D is a hex digit and would otherwise be read as part of the
    // \x7f escape. Escape, bell and 0x7F are dropped, while 0xE9 stays, so a byte above 0x7F can
    // count as printable.
    UserRecord u = NewCallerRecord(
        "Jo\x1b[31mhn\x07 \x7f"
        "Doe\xe9");
    std::array<uint8_t, kUserRecordSize> image{};
    EncodeUser(u, image);
    EXPECT_EQ(DecodeUser(image).name, "Jo[31mhn Doe\xe9");
}

}  // namespace
}  // namespace ov::host
