// The framing layer: checksums against published check values, headers against
// what lrzsz puts on the wire, and the reader's handling of damage, cancel and
// bounds, one byte at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/crc.h"
#include "transfer/zmodem_frame.h"

namespace ov::transfer::zmodem {
namespace {

// Takes exactly the characters of the view. A literal's closing NUL is not included, which matters
// where a CRC is run over the result.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// These nine digits are the customary check input for CRCs. Entry 1 of the CRC-16 table is the
// polynomial itself, as that CRC works from the top bit down, so the two table checks catch a
// wrong polynomial or bit order directly.
TEST(Crc, PublishedCheckValues) {
    auto check = Bytes("123456789");
    EXPECT_EQ(Crc16Update(0, check), 0x31C3);
    EXPECT_EQ(Crc32Of(check), 0xCBF43926u);
    EXPECT_EQ(kCrc16Table[1], 0x1021);
    EXPECT_EQ(kCrc32Table[1], 0x77073096u);
    // A register run over data and its inverted CRC, least significant first, ends
    // at the residue.
    uint32_t crc = Crc32Of(check);
    // Least significant byte first is the order that leads to the residue. Here the receiver's way
    // of checking is tested: it runs on over the CRC bytes and compares the register, with no need
    // to pick the CRC out.
    for (int i = 0; i < 4; ++i) check.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    EXPECT_EQ(Crc32Update(kCrc32Initial, check), kCrc32Residue);
}

TEST(FrameWriter, HexZrinitAsLrzszSendsIt) {
    std::vector<uint8_t> out;
    FrameWriter writer(out);
    // The flag byte 0x23 lands in the last of the four header bytes, so the digits read type 01,
    // then 00 00 00 23, then the CRC be50.
    writer.HexHeader(Header::WithFlags(kZrinit, 0x23));
    // rz's own ZRINIT (its trailer is 0x8A XON; ours is a plain LF).
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("**\x18"
                                                               "B0100000023be50\r\n"));
}

struct EscapeRow {
    const char* name;
    std::vector<uint8_t> data;
    bool escapeAll;
    std::vector<uint8_t> wire;  // the escaped data bytes, before ZDLE and the end code
};

void PrintTo(const EscapeRow& row, std::ostream* os) { *os << row.name; }

class EscapeTest : public ::testing::TestWithParam<EscapeRow> {};

// Checks both directions. The writer's bytes must match the row, so an escaping mistake that the
// reader would happen to undo still shows, and the reader must then give the original data back.
TEST_P(EscapeTest, EscapesAndDecodesBack) {
    const EscapeRow& row = GetParam();
    std::vector<uint8_t> out;
    FrameWriter writer(out);
    writer.SetEscapeControls(row.escapeAll);
    writer.Subpacket(row.data, kZcrce);
    // Guards the iterator arithmetic in the next check, which would run past the end if the output
    // were too short.
    ASSERT_GE(out.size(), row.wire.size());
    // Compares only the front of the output, since the end code and the CRC follow the data.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(row.wire.size())),
              row.wire);
    FrameReader reader;
    reader.ExpectData();
    ReadEvent last = ReadEvent::kNone;
    for (uint8_t b : out) {
        last = reader.Feed(b);
        // Stops at the first event so that last keeps it. A later byte could otherwise replace it
        // with kNone.
        if (last != ReadEvent::kNone) break;
    }
    ASSERT_EQ(last, ReadEvent::kData);
    EXPECT_EQ(std::vector<uint8_t>(reader.Data().begin(), reader.Data().end()), row.data);
}

// An escaped byte goes out as 0x18 followed by the byte with bit 0x40 flipped: 0x11 becomes 18 51,
// and 0x91 becomes 18 D1. 0x7F and 0xFF have codes of their own, 'l' and 'm'. CR is escaped only
// after '@', with or without the high bit on both, which is why the second CR in CrAfterAt stays
// plain.
INSTANTIATE_TEST_SUITE_P(
    Rows, EscapeTest,
    ::testing::Values(EscapeRow{"AlwaysEscaped",
                                {0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93},
                                false,
                                {0x18, 0x58, 0x18, 0x50, 0x18, 0x51, 0x18, 0x53, 0x18, 0xD0, 0x18,
                                 0xD1, 0x18, 0xD3}},
                      EscapeRow{
                          "CrAfterAt", {'@', 0x0D, 'x', 0x0D}, false, {'@', 0x18, 0x4D, 'x', 0x0D}},
                      EscapeRow{"HighCrAfterHighAt", {0xC0, 0x8D}, false, {0xC0, 0x18, 0xCD}},
                      EscapeRow{"ControlsPlain", {0x01, 0x7F, 0xFF}, false, {0x01, 0x7F, 0xFF}},
                      EscapeRow{"EscapeAll",
                                {0x01, 0x7F, 0xFF, 0x81, 'a'},
                                true,
                                {0x18, 0x41, 0x18, 'l', 0x18, 'm', 0x18, 0xC1, 'a'}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadRow {
    const char* name;
    std::string input;
    bool data = false;  // the reader starts expecting a subpacket
    // The events in order, with kNone left out. An event too many fails the row just as a missing
    // one does.
    std::vector<ReadEvent> events;
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class ReaderTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReaderTest, Events) {
    const ReadRow& row = GetParam();
    // The limit on garbage is set to 1000, and the GarbageLimit row depends on it by sending 1001
    // bytes that belong to no header.
    FrameReader reader(1000);
    if (row.data) reader.ExpectData();
    std::vector<ReadEvent> events;
    for (char c : row.input) {
        // The cast keeps bytes such as 0x8D from turning negative where char is signed.
        ReadEvent e = reader.Feed(static_cast<uint8_t>(c));
        if (e != ReadEvent::kNone) events.push_back(e);
    }
    EXPECT_EQ(events, row.events);
}

std::string Hex(uint8_t type, uint32_t pos) {
    std::vector<uint8_t> out;
    FrameWriter(out).HexHeader(Header::AtPosition(type, pos));
    return {out.begin(), out.end()};
}
std::string Bin(uint8_t type, uint32_t pos, bool crc32 = true) {
    std::vector<uint8_t> out;
    FrameWriter(out).BinaryHeader(Header::AtPosition(type, pos), crc32);
    return {out.begin(), out.end()};
}
// Writes a subpacket with no header in front, so a row starting with one has to set data to true.
// Otherwise the reader would be searching for a header and take it for garbage.
std::string Sub(size_t n, uint8_t end) {
    std::vector<uint8_t> data(n, 'a'), out;
    FrameWriter(out).Subpacket(data, end);
    return {out.begin(), out.end()};
}

using E = ReadEvent;
// Five CANs are what the reader takes as a cancel. The FourCanThenPad row shows that four followed
// by a header are not.
const std::string kCan5(5, '\x18');

// Several rows sit right at a limit: 8192 data bytes are accepted and 8193 are too long. In
// HexBadCrc index 6 is the first position digit, after two pads, ZDLE, 'B' and two type digits, so
// position 5 reads as 0x15 while the CRC is still that of 5. The position in Binary32 consists of
// 10, 18, 13 and 11, each of which has to be escaped. StreamedSubpackets shows that the reader
// stays with data after kZcrcg and goes back to headers after kZcrce.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderTest,
    ::testing::Values(
        ReadRow{"HexHeader", Hex(kZrpos, 1234), false, {E::kHeader}},
        ReadRow{"HexWithHighTrailerThenAnother",
                "\x8d\x8a" + Hex(kZrinit, 0) + "\x8d\x8a\x11" + Hex(kZfin, 0),
                false,
                {E::kHeader, E::kHeader}},
        ReadRow{"Binary32", Bin(kZdata, 0x11131810), false, {E::kHeader}},
        ReadRow{"Binary16", Bin(kZeof, 7, false), false, {E::kHeader}},
        ReadRow{"LowerCaseKindIsGarbage",
                "**\x18"
                "b" +
                    Hex(kZack, 1),
                false,
                {E::kHeader}},
        ReadRow{"UpperCaseHexDigit",
                "**\x18"
                "B0A00000000"
                "0000",
                false,
                {E::kBadHeader}},
        ReadRow{"HexBadCrc", Hex(kZrpos, 5).replace(6, 1, "1"), false, {E::kBadHeader}},
        ReadRow{"FourCanThenPad", std::string(4, '\x18') + Hex(kZack, 0), false, {E::kHeader}},
        ReadRow{"FiveCan", kCan5, false, {E::kCancel}},
        ReadRow{"GarbageLimit", std::string(1001, 'x'), false, {E::kGarbageFull}},
        ReadRow{"Subpacket8192", Sub(8192, kZcrcw), true, {E::kData}},
        ReadRow{"Subpacket8193", Sub(8193, kZcrcw), true, {E::kLongData}},
        ReadRow{"StreamedSubpackets",
                Sub(10, kZcrcg) + Sub(20, kZcrce) + Hex(kZeof, 30),
                true,
                {E::kData, E::kData, E::kHeader}},
        ReadRow{"BadEscape", "ab\x18\x05", true, {E::kBadEscape}},
        ReadRow{"CancelInData", "abc" + kCan5, true, {E::kCancel}},
        ReadRow{"DamagedData", Sub(100, kZcrcw).replace(50, 1, "b"), true, {E::kBadData}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, RawControlsInSubpacketKeepCrcOfRealData) {
    // "ab" then raw XON/XOFF noise then the end of a subpacket holding "ab".
    std::vector<uint8_t> out;
    FrameWriter(out).Subpacket(Bytes("ab"), kZcrce);
    // Goes between the two data bytes, giving 'a', 11, 13, 91, 'b'. The reader has to drop the
    // noise from both the data and the CRC, or the check at the end would fail.
    out.insert(out.begin() + 1, {0x11, 0x13, 0x91});
    FrameReader reader;
    reader.ExpectData();
    ReadEvent last = ReadEvent::kNone;
    // Only the event of the final byte survives the loop, so the subpacket must be complete
    // exactly there and not earlier.
    for (uint8_t b : out) last = reader.Feed(b);
    EXPECT_EQ(last, ReadEvent::kData);
    EXPECT_EQ(reader.Data().size(), 2u);
}

// Every byte value in a CRC-32 subpacket, written without escaping the controls (as sz
// does by default), with XON/XOFF noise and, for a peer that escapes every control,
// a stray raw control. The bulk path and the byte path must read the same data.
TEST(FrameReader, BulkAndByteReadingAgreeOnEveryByteValue) {
    // 768 bytes in all, with each value at three places, so the noise put in further on has data
    // both before and after it.
    std::vector<uint8_t> data;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) data.push_back(static_cast<uint8_t>(b));
    struct Row {
        const char* name;
        bool peerEscapesControls;
        bool bulk;
    };
    for (const Row& row : {Row{"byByte", false, false}, Row{"bulk", false, true},
                           Row{"escapeAllByByte", true, false}, Row{"escapeAllBulk", true, true}}) {
        std::vector<uint8_t> wire;
        FrameWriter writer(wire);
        // Writer and reader are given the same setting, as they would be after the two sides had
        // agreed on it.
        writer.SetEscapeControls(row.peerEscapesControls);
        writer.Subpacket(data, kZcrcw);
        // Noise after some 300 bytes of the frame (not inside an escape pair): flow
        // control, and a raw control only where the peer promised to escape them.
        std::vector<uint8_t> noise{0x11, 0x93};
        // A raw 0x01 is noise only when the peer escapes its controls. From any other peer it is a
        // data byte, and putting it in would change the contents.
        if (row.peerEscapesControls) noise.push_back(0x01);
        // The place moves on while the byte before it is 0x18, because noise between an escape and
        // its second half would be testing something else.
        size_t at = 300;
        while (wire[at - 1] == 0x18) ++at;
        wire.insert(wire.begin() + static_cast<long>(at), noise.begin(), noise.end());
        FrameReader reader;
        reader.SetPeerEscapesControls(row.peerEscapesControls);
        reader.ExpectData();
        ReadEvent last = ReadEvent::kNone;
        std::span<const uint8_t> in(wire);
        for (size_t i = 0; i < in.size(); ++i) {
            if (row.bulk) {
                // FeedPlain returns how many bytes it took, possibly none, and i moves on to the
                // first one it left. Feed below handles that byte, and the loop's own step then
                // passes it, so each byte is read exactly once.
                i += reader.FeedPlain(in.subspan(i));
                // When the bulk read has used up the input there is no byte left for Feed, and
                // in[i] would lie past the end.
                if (i == in.size()) break;
            }
            last = reader.Feed(in[i]);
        }
        EXPECT_EQ(last, ReadEvent::kData) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(reader.Data().begin(), reader.Data().end()), data)
            << row.name;
    }
}

// Two different flags are set so that a mix-up of their places in the header shows. The writer is
// called without a CRC width, and kZbin32 confirms that its default is CRC-32.
TEST(FrameReader, HeaderFieldsAndFlags) {
    FrameReader reader;
    std::vector<uint8_t> out;
    FrameWriter(out).BinaryHeader(Header::WithFlags(kZfile, kZcbin, kZmclob));
    ReadEvent last = ReadEvent::kNone;
    for (uint8_t b : out) last = reader.Feed(b);
    ASSERT_EQ(last, ReadEvent::kHeader);
    EXPECT_EQ(reader.LastHeader().type, kZfile);
    EXPECT_EQ(reader.LastHeader().kind, kZbin32);
    EXPECT_EQ(reader.LastHeader().Zf0(), kZcbin);
    EXPECT_EQ(reader.LastHeader().Zf1(), kZmclob);
}

}  // namespace
}  // namespace ov::transfer::zmodem
