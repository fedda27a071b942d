// The transfer dialog's display record and the protocol table.

#include <gtest/gtest.h>

#include "transfer/protocols.h"
#include "transfer/transfer_status.h"

namespace ov::transfer {
namespace {

struct BarRow {
    uint64_t size, offset;
    // The bar has 50 steps, so half the way is 25.
    int barAfterHalf;  // Progress50 once half the remaining bytes moved; -1: no bar
};

class BarTest : public ::testing::TestWithParam<BarRow> {};

// Progress gets the position in the file and the bytes moved in this transfer, which differ on a
// resume: size 1000 from offset 900 leaves 100, so half is 50 and the position 950. The bar still
// reads 25, as it measures the remaining part.
TEST_P(BarTest, PerCentBar) {
    const BarRow& row = GetParam();
    TransferStatus status;
    status.Reset(Direction::kReceive, "/dl");
    status.FileStarted(FileReport{"f", row.size, 0, row.offset, 0});
    uint64_t half = (row.size - row.offset) / 2;
    status.Progress(row.offset + half, half);
    EXPECT_EQ(status.Progress50(), row.barAfterHalf);
}

// The rows set the limit at 50 remaining bytes: 49 and 40 show no bar, 50 does.
INSTANTIATE_TEST_SUITE_P(Rows, BarTest,
                         ::testing::Values(BarRow{49, 0, -1}, BarRow{50, 0, 25},
                                           BarRow{1000, 0, 25}, BarRow{1000, 960, -1},
                                           BarRow{1000, 900, 25}));

// Time is whatever SetNow was given, in milliseconds, so the test needs no waiting. After 65000 ms
// and 65000 bytes the rate is 1000 a second.
TEST(TransferStatus, CountsFromTheFileStart) {
    TransferStatus status;
    status.Reset(Direction::kReceive, "/dl");
    status.SetNow(1000);
    status.FileStarted(FileReport{"pkt.qwk", 100000, 0, 0, 0});
    EXPECT_TRUE(status.TakeFileChanged());
    // Taking the flag also clears it, so one change is reported once.
    EXPECT_FALSE(status.TakeFileChanged());
    EXPECT_EQ(status.File().path, "/dl");
    status.SetNow(1900);
    status.Progress(4000, 4000);
    EXPECT_EQ(status.Stats().cps, "4000");  // under two seconds: the byte count itself
    status.SetNow(1000 + 65000);
    status.Progress(65000, 65000);
    EXPECT_EQ(status.Stats().cps, "1000");
    EXPECT_EQ(status.Stats().elapsed, "00:01:05");
    EXPECT_EQ(status.Stats().offset, "65000");
    EXPECT_TRUE(status.TakeStatsChanged());
}

// After SetAbort a step label no longer replaces the text, but a status message still does.
TEST(TransferStatus, AbortWinsOverStepLabels) {
    TransferStatus status;
    status.StepLabel("DATA");
    EXPECT_EQ(status.StatusText(), "DATA");
    status.SetAbort();
    status.StepLabel("ZRPOS");
    EXPECT_EQ(status.StatusText(), "Abort");
    status.StatusMessage("TIMEOUT");
    EXPECT_EQ(status.StatusText(), "TIMEOUT");
}

TEST(Protocols, TableInListOrder) {
    const char* lines[] = {"Zmodem", "Ymodem G", "Ymodem", "Xmodem 1 K", "Xmodem", "Ascii"};
    for (int n = 1; n <= kProtocolCount; ++n) {
        ASSERT_NE(ProtocolByNumber(n), nullptr);
        EXPECT_STREQ(ProtocolByNumber(n)->listText, lines[n - 1]);
    }
    // 0 and 7 lie just outside the valid numbers 1 to 6.
    EXPECT_EQ(ProtocolByNumber(0), nullptr);
    EXPECT_EQ(ProtocolByNumber(7), nullptr);
    EXPECT_STREQ(ProtocolByNumber(1)->receiveCaption, "Zmodem Recv");
    EXPECT_STREQ(ProtocolByNumber(6)->sendCaption, "");
    EXPECT_EQ(ProtocolByName("zmodem"), ProtocolByNumber(1));
    EXPECT_EQ(ProtocolByName("kermit"), nullptr);
}

}  // namespace
}  // namespace ov::transfer
