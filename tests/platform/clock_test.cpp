/*
 * Checks how tick spans turn into hours, minutes and seconds, that the tick counter follows local
 * time of day, and that a pump callback can be installed and removed. A table of start and end
 * ticks goes through ElapsedText, and both its outputs, the text and the returned record, must
 * agree. An end below its start means that midnight lies between them. The pump is shared beyond a
 * single test, so the test that sets it also clears it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace ov::platform {
namespace {

// Ticks at a time of day as the PC counter shows it (18.2065 ticks a second).
uint32_t At(int h, int m, int s) {
    // The cast drops the fraction, so ten seconds past midnight, about 182.07 ticks, becomes 182.
    return static_cast<uint32_t>((h * 3600.0 + m * 60.0 + s) * kTicksPerDay / 86400.0);
}

struct ElapsedCase {
    uint32_t start, end;
    const char* text;
};
// gtest finds this by argument lookup and prints the two ticks for a failing case instead of the
// struct's raw bytes.
void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.start << " to " << c.end; }

class PlatformElapsedTextTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(PlatformElapsedTextTest, FormatsTheSpan) {
    const ElapsedCase& c = GetParam();
    // Eight characters of hh:mm:ss and the terminator fill the nine bytes exactly.
    char out[9] = "unset";
    ElapsedRecord r = ElapsedText(c.start, c.end, out);
    EXPECT_STREQ(out, c.text);
    char again[32];
    // Formatting the returned record again shows that it holds the same time as the text.
    std::snprintf(again, sizeof again, "%02d:%02d:%02d", r.hours, r.minutes, r.seconds);
    EXPECT_STREQ(again, c.text);
    EXPECT_LT(r.seconds, 60);
    EXPECT_LT(r.minutes, 60);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformElapsedTextTest,
    ::testing::Values(
        ElapsedCase{.start = 100, .end = 100, .text = "00:00:00"},
        ElapsedCase{.start = 0, .end = 17, .text = "00:00:00"},
        ElapsedCase{.start = 0, .end = 18, .text = "00:00:01"},
        ElapsedCase{.start = 0, .end = 91, .text = "00:00:05"},
        ElapsedCase{.start = 0, .end = 273, .text = "00:00:15"},
        ElapsedCase{.start = 0, .end = 546, .text = "00:00:30"},
        ElapsedCase{.start = 0,
                    .end = 1092,
                    .text = "00:01:00"},  // steps sum to 60 s: carried into the minute
        ElapsedCase{.start = 0, .end = 1093, .text = "00:01:00"},
        ElapsedCase{.start = 0, .end = 2 * 1093 + 1092, .text = "00:03:00"},
        ElapsedCase{.start = 0, .end = 0x10000, .text = "01:00:00"},
        ElapsedCase{.start = 0, .end = 0x10000 + 58 * 1093 + 1092, .text = "01:59:00"},
        // 23:59:50 to 00:00:10 is twenty seconds, whatever the old wrap arithmetic said.
        ElapsedCase{.start = At(23, 59, 50), .end = At(0, 0, 10), .text = "00:00:20"},
        // A start in the very last ticks of the day (past 0x17FFFF).
        ElapsedCase{.start = kTicksPerDay - 1, .end = 17, .text = "00:00:01"},
        ElapsedCase{.start = At(23, 0, 0), .end = At(1, 0, 0), .text = "02:00:00"}),
    [](const ::testing::TestParamInfo<ElapsedCase>& info) {
        // Test names must be unique and alphanumeric, so a new case needs a start and end pair not
        // yet in the table.
        return "From" + std::to_string(info.param.start) + "To" + std::to_string(info.param.end);
    });

TEST(PlatformElapsedText, HundredHoursKeepsThePreviousRecord) {
    char out[9] = "keep";
    ElapsedRecord previous{1, 2, 3};
    ElapsedRecord r = ElapsedText(0, 100u << 16, out, previous);
    // An hour counts as 0x10000 ticks here, so 100 << 16 is exactly 100 hours, too many for two
    // digits. The record passed in comes back and the buffer stays untouched.
    EXPECT_EQ(r.hours, 1);
    EXPECT_EQ(r.minutes, 2);
    EXPECT_EQ(r.seconds, 3);
    EXPECT_STREQ(out, "keep");
}

TEST(PlatformTickCount, StaysWithinOneDay) {
    uint32_t t = TickCount();
    EXPECT_LT(t, kTicksPerDay);
}

TEST(PlatformTickCount, CountsFromLocalMidnight) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t expected = At(local.tm_hour, local.tm_min, local.tm_sec);
    int64_t diff = std::llabs(static_cast<int64_t>(TickCount()) - expected);
    // With a count of 5 and an expected value 5 ticks before midnight, the plain difference is a
    // day less 10. The smaller way round gives 10.
    diff = std::min<int64_t>(diff, kTicksPerDay - diff);  // read across midnight
    EXPECT_LE(diff, 2 * 18) << "more than two seconds off the time of day";
}

TEST(PlatformPumpMessages, RunsTheInstalledPump) {
    int calls = 0;
    SetMessagePump([&] { ++calls; });
    PumpMessages();
    PumpMessages();
    // The lambda refers to the local counter, so it has to be gone before the test returns. The
    // third pump call must then add nothing.
    SetMessagePump(nullptr);
    PumpMessages();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace ov::platform
