/*
 * Pins how a LineSettings value is turned into display text, filled from the parameter record,
 * checked, and packed to and from the three bytes port, rate and lineControl. The text cases need
 * no record. The other tests share a fixture that fills the global record before each test, since
 * loading, validation and both byte conversions can fall back on it. Positional initialisers run
 * port, rate index, parity, data bits, stop bits, rate lock.
 */
#include "serial/line_settings.h"

#include <gtest/gtest.h>

#include "config/parameter_record.h"

namespace ov::serial {
namespace {

using config::Prm;
namespace fld = config::fld;

struct FormatCase {
    LineSettings settings;
    const char* text;
};

TEST(SerialFormatLineSettings, Table) {
    // Port and stop bits are indexes: port 0 prints as 1, and stop values 0, 1 and 2 print as 1,
    // 1.5 and 2. So {8, 4, 3, 8, 0, 1} reads "9,9600,8M1", the rate lock leaving no trace in the
    // text.
    const FormatCase cases[] = {
        {.settings = {0, 7, 0, 8, 0, 0}, .text = "1,57600,8N1"},
        {.settings = {0, 8, 2, 7, 1, 0}, .text = "1,115200,7E1.5"},
        {.settings = {1, 0, 1, 5, 2, 0}, .text = "2,300,5O2"},
        {.settings = {8, 4, 3, 8, 0, 1}, .text = "9,9600,8M1"},
        {.settings = {3, 6, 4, 6, 2, 0}, .text = "4,38400,6S2"},
        // Damaged values never index past a table.
        {.settings = {0, 200, 9, 8, 7, 0}, .text = "1,0,8??"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(FormatLineSettings(c.settings), c.text);
}

class SerialLineSettingsRecord : public ::testing::Test {
protected:
    void SetUp() override {
        Prm().Clear();
        Prm().SetWord(fld::kPortNumber, 2);
        Prm().SetByte(fld::kBaudIndex, 5);
        Prm().SetByte(fld::kParity, 2);
        Prm().SetByte(fld::kStopBits, 1);
        Prm().SetByte(fld::kDataBits, 7);
        Prm().SetByte(fld::kLockBaud, 1);
    }
    static void ExpectFromRecord(const LineSettings& s) {
        EXPECT_EQ(s.port, 2);
        EXPECT_EQ(s.rateIndex, 5);
        EXPECT_EQ(s.parity, 2);
        EXPECT_EQ(s.stopBits, 1);
        EXPECT_EQ(s.dataBits, 7);
        EXPECT_EQ(s.lockRate, 1);
    }
};

TEST_F(SerialLineSettingsRecord, LoadCopiesSixFields) {
    LineSettings s{};
    LoadLineSettings(s);
    ExpectFromRecord(s);
}

TEST_F(SerialLineSettingsRecord, ValidateReloadsOnlyForBadPortOrRate) {
    // Port 9 is one past the highest accepted value, 8. The whole structure is then replaced from
    // the record, so the valid rate index 1 becomes 5 as well.
    LineSettings badPort{9, 1, 0, 8, 0, 0};
    ValidateLineSettings(badPort);
    ExpectFromRecord(badPort);

    LineSettings badRate{0, 9, 0, 8, 0, 0};
    ValidateLineSettings(badRate);
    ExpectFromRecord(badRate);

    // Port 8 and rate index 8 are the top of their ranges and must survive unchanged.
    LineSettings good{8, 8, 4, 5, 2, 0};
    ValidateLineSettings(good);
    EXPECT_EQ(good.port, 8);
    EXPECT_EQ(good.rateIndex, 8);
    EXPECT_EQ(good.parity, 4);
}

TEST_F(SerialLineSettingsRecord, ControlByteRoundTripsEveryFormat) {
    for (uint8_t parity = 0; parity < 5; ++parity)
        for (uint8_t data = 5; data <= 8; ++data)
            for (uint8_t stop : {0, 2}) {
                LineSettings in{3, 6, parity, data, stop, 0};
                const EntryLineBytes bytes = LineSettingsToControlByte(in);
                LineSettings out{};
                ControlByteToLineSettings(bytes, out);
                EXPECT_EQ(out.port, 3);
                EXPECT_EQ(out.rateIndex, 6);
                EXPECT_EQ(out.parity, parity);
                EXPECT_EQ(out.dataBits, data);
                EXPECT_EQ(out.stopBits, stop);
            }
}

TEST_F(SerialLineSettingsRecord, ControlByteLayoutIsTheUartRegister) {
    struct Case {
        uint8_t parity, data, stop, lcr;
    };
    const Case cases[] = {
        {.parity = 0, .data = 8, .stop = 0, .lcr = 0x03},  // 8N1
        {.parity = 2, .data = 7, .stop = 0, .lcr = 0x1A},  // 7E1: even = 011 in bits 3-5
        {.parity = 1, .data = 7, .stop = 2, .lcr = 0x0E},  // 7O2
        {.parity = 3, .data = 5, .stop = 1, .lcr = 0x2C},  // 5M1.5 packs as "two stop bits"
        {.parity = 4, .data = 6, .stop = 0, .lcr = 0x39},  // 6S1
    };
    for (const Case& c : cases) {
        // Data bits less 5 fill bits 0-1, the stop flag is bit 2 and parity sits in bits 3-5: 7E1
        // is 0x02 | 0x18 = 0x1A.
        LineSettings s{0, 4, c.parity, c.data, c.stop, 0};
        EXPECT_EQ(LineSettingsToControlByte(s).lineControl, c.lcr) << int(c.lcr);
    }
}

TEST_F(SerialLineSettingsRecord, UnknownParityPatternsReadAsNone) {
    // These patterns have the lowest parity bit, the register's parity enable, clear.
    for (uint8_t bits : {2, 4, 6}) {
        LineSettings s{};
        ControlByteToLineSettings({0, 4, static_cast<uint8_t>(0x03 | (bits << 3))}, s);
        EXPECT_EQ(s.parity, 0) << int(bits);
        EXPECT_EQ(s.dataBits, 8);
    }
}

TEST_F(SerialLineSettingsRecord, EntryWithBadPortOrRateTakesTheRecordsSettings) {
    LineSettings s{};
    ControlByteToLineSettings({0xFF, 4, 0x03}, s);  // port byte 255
    ExpectFromRecord(s);

    // Port 12 is out of range, so packing uses the record too.
    LineSettings bad{12, 1, 0, 8, 0, 0};
    const EntryLineBytes bytes = LineSettingsToControlByte(bad);
    EXPECT_EQ(bytes.port, 2);
    EXPECT_EQ(bytes.rate, 5);
    EXPECT_EQ(bytes.lineControl, 0x06 | 0x18);  // 7 data bits, E, 1.5 stop
}

}  // namespace
}  // namespace ov::serial
