// OV.LOG and the entry statistics a finished call leaves.

#include "phone/call_log.h"
#include "phone_fixture.h"

namespace ov::phone::testing {
namespace {

// Checks WriteCallLogAt through what it leaves behind: the text of the log file and the statistics
// in the reopened directory. The tests write a directory, call Connected to fill the shared phone
// state, then pass a made-up date and end tick. A Connected call covers one logged call, so a
// second log line needs a second Connected.
class CallLog : public PhoneTest {
protected:
    // A connection to entry slot of the directory, as the dialer leaves it.
    void Connected(int slot, uint32_t onlineStart) {
        ASSERT_GT(OpenPhoneDirectory(), slot);
        LoadEntry(slot);
        phone.header.currentIndex = static_cast<uint16_t>(slot);
        // The header is copied here, so currentIndex has to be set before this line.
        phone.copies = {.entry = phone.current, .header = phone.header, .path = path};
        phone.onlineStart = onlineStart;
        ReleaseDirectory();
    }
    // std::tm counts years from 1900 and months from zero, so Day(2026, 12, 22) holds 126 and 11,
    // matching totalsYear and the monthTotals index below.
    static std::tm Day(int year, int month, int day) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        return t;
    }
    std::string log = temp / "OV.LOG";
};

TEST_F(CallLog, FirstCallCreatesTheLogWithItsHeader) {
    WriteDirectory({Named("The Board", "555-0100")});
    Connected(0, 1000);
    // 12 minutes and 5 seconds: 12 * 1093 + 5 * 18 ticks.
    WriteCallLogAt(Day(2026, 12, 22), 1000 + 12 * 1093 + 90, log);
    // The whole file is compared: rows begin with CR LF and nothing follows the last date.
    EXPECT_EQ(
        ReadText(log),
        std::string("\r\nOrvane 1.0 for Windows"
                    "\r\nCall log started on:  12/22/2026") +
            "\r\n" + std::string(75, '-') +
            "\r\nBBS/Host Name            Phone Number             Duration       Date      "
            "\r\n--------------------  |  --------------------  |  ----------  |  ----------"
            "\r\nThe Board             |  555-0100              |  00:12:05    |  12/22/2026");
}

TEST_F(CallLog, StatisticsReachTheEntrysSlot) {
    WriteDirectory({Named("A", "1"), Named("B", "2")});
    Connected(1, 500);
    WriteCallLogAt(Day(2026, 12, 22), 500 + 4000, log);
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(phone.block[1].lastLineTime, 4000u);
    EXPECT_EQ(phone.block[1].monthTotals[11], 4000u);
    EXPECT_EQ(phone.block[0].lastLineTime, 0u);
}

// Totals dated 126 (2026) meet a call in 127. If the old 777 and 5 survived, the year's total
// would exceed this call's 100 ticks.
TEST_F(CallLog, ACallInANewYearClearsLastYearsTotals) {
    PhoneEntry e = Named("A", "1");
    e.totalsYear = 126;
    e.monthTotals[11] = 777;
    e.monthTotals[3] = 5;
    WriteDirectory({e});
    Connected(0, 0);
    WriteCallLogAt(Day(2027, 1, 2), 100, log);
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    EXPECT_EQ(phone.block[0].totalsYear, 127);
    EXPECT_EQ(phone.block[0].monthTotals[0], 100u);
    EXPECT_EQ(phone.block[0].YearTotal(), 100u);
}

TEST_F(CallLog, LongNamesAreCutAndLinesAppend) {
    WriteDirectory({Named("A very long board name indeed", "1-800-555-0100-1234")});
    Connected(0, 0);
    WriteCallLogAt(Day(2026, 12, 22), 18, log);
    // The first WriteCallLogAt used up the connection.
    Connected(0, 0);
    WriteCallLogAt(Day(2026, 12, 23), 36, log);
    const std::string text = ReadText(log);
    EXPECT_NE(
        text.find(
            "\r\nA very long board na  |  1-800-555-0100-1234   |  00:00:01    |  12/22/2026"),
        std::string::npos);
    EXPECT_NE(text.find("|  00:00:02    |  12/23/2026"), std::string::npos);
    // The header's own "Orvane" sits at offset 2, so a search from 10 finds a repeat.
    EXPECT_EQ(text.find("Orvane", 10), std::string::npos) << "one header only";
    EXPECT_NE(text.back(), '\n');
}

TEST_F(CallLog, EachConnectionIsChargedOnce) {
    WriteDirectory({Named("A", "1")});
    Connected(0, 0);
    WriteCallLogAt(Day(2026, 12, 22), 18, log);
    const std::string once = ReadText(log);
    // A later carrier drop with no new connection from the directory (a manual dial,
    // a host-mode caller) is charged to nobody.
    WriteCallLogAt(Day(2026, 12, 22), 9999, log);
    EXPECT_EQ(ReadText(log), once);
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    EXPECT_EQ(phone.block[0].lastLineTime, 18u);
}

TEST_F(CallLog, NothingWhileAScriptRunsOrWithoutANumber) {
    WriteDirectory({Named("A", "1"), Named("NoNumber", "")});
    Connected(0, 0);
    run.scriptRunning = true;
    WriteCallLogAt(Day(2026, 12, 22), 18, log);
    // Cleared so that the empty number alone stops the second call.
    run.scriptRunning = false;
    Connected(1, 0);
    WriteCallLogAt(Day(2026, 12, 22), 18, log);
    EXPECT_FALSE(std::filesystem::exists(log));
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(phone.block[0].lastLineTime, 0u);
}

// The count wraps at 0x1800B0: starting 10 ticks before it and ending at 5 gives 10 + 5 = 15.
TEST(CallDuration, CountsAcrossMidnight) {
    EXPECT_EQ(CallDuration(100, 300), 200u);
    EXPECT_EQ(CallDuration(0x1800B0 - 10, 5), 15u);
}

}  // namespace
}  // namespace ov::phone::testing
