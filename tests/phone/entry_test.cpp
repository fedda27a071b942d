// The .PHO and .FON records against images built byte by byte.

#include <gtest/gtest.h>

#include <cstring>

#include "phone/phone_entry.h"

namespace ov::phone {
namespace {

// Copies the text without a terminator, so the record must be zeroed beforehand if the text is to
// end before its field does. There is no bounds check: at plus the length must stay within the
// record.
void Put(RecordBytes& r, size_t at, std::string_view text) {
    std::memcpy(r.data() + at, text.data(), text.size());
}

// The entry of the codec's hex example, built without the codec.
RecordBytes ExampleImage() {
    RecordBytes r{};
    r[0x00] = 0x01;
    Put(r, 0x02, "The Board");
    Put(r, 0x20, "555-0100");
    Put(r, 0x4A, "secret");
    Put(r, 0x5A, "BOARD.SCR");
    Put(r, 0x67, "BD[MODA]");
    r[0x98] = 6;
    r[0x99] = 3;
    r[0x9A] = 3;
    // Numbers are stored low byte first, so these four bytes read as 0x5E6E3C80. In the same way
    // 0x2C and 0x01 below make 0x012C, or 300.
    const uint8_t date[] = {0x80, 0x3C, 0x6E, 0x5E};
    std::memcpy(r.data() + 0x9B, date, 4);
    r[0x9F] = 0x2C;
    r[0xA0] = 0x01;
    // The twelve month totals take four bytes each from 0xA3 on, so December, index 11, starts at
    // 0xCF.
    r[0xA3 + 4 * 11] = 0x10;  // December: 16 ticks
    r[0xD3] = 0x7E;
    // 0x91 combines the written, capture and auto-login flags that the decoding test expects.
    r[0xD9] = 0x91;
    r[0xDD] = 0xFF;
    r[0xDE] = 0xAB;  // a reserved byte, kept
    return r;
}

TEST(PhoneEntryFormat, DecodesTheHandBuiltImageAndEncodesItBack) {
    const RecordBytes image = ExampleImage();
    const PhoneEntry e = DecodeEntry(image);
    EXPECT_EQ(e.entryNumber, 1);
    EXPECT_EQ(e.systemName, "The Board");
    EXPECT_EQ(e.phoneNumber, "555-0100");
    EXPECT_EQ(e.dialPrefix, "");
    EXPECT_EQ(e.password, "secret");
    EXPECT_EQ(e.logonScript, "BOARD.SCR");
    EXPECT_EQ(e.captureFile, "BD[MODA]");
    EXPECT_EQ(e.baudIndex, 6);
    EXPECT_EQ(e.lineControl, 3);
    EXPECT_EQ(e.videoType, 3);
    EXPECT_EQ(e.lastDate, 0x5E6E3C80u);
    EXPECT_EQ(e.lastLineTime, 300u);
    EXPECT_EQ(e.monthTotals[11], 16u);
    // The year's total is the sum of the months, and only December is set here.
    EXPECT_EQ(e.YearTotal(), 16u);
    EXPECT_EQ(e.totalsYear, 126);
    EXPECT_EQ(e.flags, kFlagWritten | kFlagCapture | kFlagAutoLogin);
    EXPECT_EQ(e.port, 255);
    EXPECT_EQ(e.reserved222[0], 0xAB);
    // Comparing the whole record also covers the bytes no field above names: a codec that dropped
    // the reserved 0xAB would fail here.
    EXPECT_EQ(EncodeEntry(e), image);
}

TEST(PhoneEntryFormat, TextsThatFillTheirFieldsStayInside) {
    PhoneEntry e;
    // Ten characters too many for the name; the other three texts fill their fields exactly.
    e.systemName = std::string(40, 'N');
    e.phoneNumber = std::string(26, '9');
    e.password = std::string(16, 'P');
    e.alias = std::string(20, 'A');
    const RecordBytes r = EncodeEntry(e);
    // The name occupies 0x02 to 0x1F. If it ran on, 'N' would stand here in place of the first
    // digit of the number.
    EXPECT_EQ(r[0x20], '9') << "the name stops at its 30 bytes";
    EXPECT_EQ(r[0x3A], 0) << "the number stops before the dial prefix";
    const PhoneEntry back = DecodeEntry(r);
    EXPECT_EQ(back.systemName, std::string(30, 'N'));
    // The 26 digits fill 0x20 to 0x39 and leave no room for a zero, so decoding must stop at the
    // width of the field or it would run into the dial prefix.
    EXPECT_EQ(back.phoneNumber, std::string(26, '9')) << "no terminator, the width is the limit";
    EXPECT_EQ(back.password, std::string(16, 'P'));
    EXPECT_EQ(back.alias, std::string(20, 'A'));
}

TEST(PhoneEntryFormat, TheHeaderKeepsUnnamedBytesAndChecksItsFormatText) {
    RecordBytes r{};
    r[0] = 16;
    r[2] = 3;
    r[9] = 32;
    r[11] = 3;
    // The marker 1492 is 0x05D4, split into 0xD4 and 0x05.
    r[14] = 1492 & 0xFF;
    r[15] = 1492 >> 8;
    Put(r, 16, "Windows");
    // A byte far behind the fields checked here; the encoded header must still contain it.
    r[200] = 0x5A;
    const PhoneFileHeader h = DecodeHeader(r);
    EXPECT_EQ(h.entryCount, 16);
    EXPECT_EQ(h.currentIndex, 3);
    EXPECT_EQ(h.formatMarker, kPortMarker);
    EXPECT_TRUE(HeaderAccepted(h));
    EXPECT_EQ(EncodeHeader(h), r);

    PhoneFileHeader lower = h;
    // The text is accepted in any case and with something after "Windows", so only its beginning
    // counts.
    lower.formatText = "windows3";
    EXPECT_TRUE(HeaderAccepted(lower));
    PhoneFileHeader dos = h;
    dos.formatText = "ORV 2.1";
    EXPECT_FALSE(HeaderAccepted(dos));
}

TEST(PhoneEntryFormat, FlagsTextFollowsItsFixedOrder) {
    struct Case {
        uint16_t flags;
        const char* text;
    } cases[] = {
        {.flags = 0, .text = ""},
        {.flags = kFlagWritten | kFlagOwnPort, .text = ""},
        {.flags = kFlagCapture, .text = "Capture"},
        {.flags = kFlagCapture | kFlagIemsi | kFlagAutoLogin | kFlagLdFilter,
         .text = "Capture, LDF, IEMSI, AutoL"},
        {.flags = kFlagAutoLogin | kFlagIemsi, .text = ", IEMSI, AutoL"},
    };
    // The order of the texts is fixed and does not depend on how the flags are combined. The
    // written and own-port flags are set in one case to show that they add no text.
    for (const Case& c : cases) EXPECT_EQ(FlagsText(c.flags), c.text) << c.flags;
}

TEST(PhoneEntryFormat, TrimRemovesTrailingBlanksOfTheDialledTexts) {
    PhoneEntry e;
    e.systemName = "Board   ";
    e.phoneNumber = "555 0100  ";
    e.alias = "alias  ";
    TrimEntryTexts(e);
    EXPECT_EQ(e.systemName, "Board");
    EXPECT_EQ(e.phoneNumber, "555 0100");
    // Blanks in the alias may be part of what the other side expects, so only the name and the
    // number are trimmed.
    EXPECT_EQ(e.alias, "alias  ") << "the alias is sent as stored";
}

TEST(FonFormat, ConvertsOneEntryFieldByField) {
    std::array<uint8_t, kFonEntrySize> fon{};
    auto put = [&](size_t at, std::string_view t) {
        std::memcpy(fon.data() + at, t.data(), t.size());
    };
    put(2, std::string(25, 'S'));  // fills its field: must not take the number with it
    // The number starts at 27, right behind the 25 bytes of the name at 2 to 26, with no
    // terminator between them.
    put(27, "1-602-555-1234");
    put(46, "ATDP");
    put(71, "pw");
    put(90, "LOGON.SCR");
    put(103, "CAP.TXT");
    fon[129] = 4;
    fon[130] = 26;
    fon[132] = 0x01;
    fon[135] = 0x30;
    put(148, "alias");
    put(176, "id16");
    const PhoneEntry e = ConvertFonEntry(fon, 126);
    EXPECT_EQ(e.systemName, std::string(25, 'S'));
    EXPECT_EQ(e.phoneNumber, "1-602-555-1234");
    EXPECT_EQ(e.dialPrefix, "ATDP");
    EXPECT_EQ(e.password, "pw");
    EXPECT_EQ(e.logonScript, "LOGON.SCR");
    EXPECT_EQ(e.captureFile, "CAP.TXT");
    EXPECT_EQ(e.alias, "alias");
    EXPECT_EQ(e.id, "id16");
    EXPECT_EQ(e.baudIndex, 4);
    EXPECT_EQ(e.lineControl, 26);
    // Bytes 132 to 135 hold 01 00 00 30, low byte first.
    EXPECT_EQ(e.lastDate, 0x30000001u);
    EXPECT_EQ(e.videoType, 3);
    EXPECT_EQ(e.flags, kFlagWritten);
    // The image sets nothing for the port, the video type or the flags, so these values come from
    // the conversion itself. The year is the one passed in.
    EXPECT_EQ(e.port, 255);
    EXPECT_EQ(e.totalsYear, 126);
}

}  // namespace
}  // namespace ov::phone
