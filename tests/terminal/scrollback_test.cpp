/*
 * Feeds bytes one at a time into a scroll-back ring and compares the lines it lists, turned into
 * strings by Texts, with what is expected. Short inputs settle how line ends and carriage returns
 * are stored and walked; inputs of ScrollBack::kSize bytes or more settle when the ring counts as
 * wrapped and which lines survive. The last tests use no ring: they check the counter text and
 * what SendLines passes to its callback. No ring is shared between tests, so their order does not
 * matter.
 */
#include "terminal/scrollback.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "terminal/scrollback_list.h"

namespace ov::terminal {
namespace {

void Feed(ScrollBack& sb, std::string_view bytes) {
    for (char c : bytes) sb.Append(static_cast<uint8_t>(c));
}

// A ScrollLine gives a place in the ring, not the text, so LineText has to read it before further
// appends can overwrite those bytes.
std::vector<std::string> Texts(const ScrollBack& sb) {
    std::vector<std::string> out;
    for (const ScrollLine& l : sb.Lines()) out.push_back(sb.LineText(l));
    return out;
}

using Lines = std::vector<std::string>;

struct WalkCase {
    const char* name;
    std::string input;
    Lines lines;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class HistoryScrollBackWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(HistoryScrollBackWalk, GivesTheLinesTheDisplayDrew) {
    auto sb = std::make_unique<ScrollBack>();
    Feed(*sb, GetParam().input);
    EXPECT_EQ(Texts(*sb), GetParam().lines);
}

// The case names become test names, so they must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryScrollBackWalk,
    testing::Values(
        // The line still being written is included.
        WalkCase{.name = "PartialLastLine", .input = "ABC\r\nDEF", .lines = {"ABC", "DEF"}},
        WalkCase{.name = "Empty", .input = "", .lines = {}},
        WalkCase{.name = "OnlyCarriageReturns", .input = "\r\r\r", .lines = {}},
        WalkCase{.name = "TrailingLineEndAddsNoEmptyLine", .input = "ABC\r\n", .lines = {"ABC"}},
        WalkCase{.name = "BlankLinesKept", .input = "A\n\n\nB", .lines = {"A", "", "", "B"}},
        WalkCase{.name = "LeadingLineEnd", .input = "\nX", .lines = {"", "X"}},
        WalkCase{.name = "CarriageReturnsDropped", .input = "A\rB\r\nC", .lines = {"AB", "C"}},
        WalkCase{.name = "HighBytesKept", .input = "\xDB\xB0\xC9\n", .lines = {"\xDB\xB0\xC9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryScrollBack, StoresLineEndsAsNulAndCountsUntilWrap) {
    auto sb = std::make_unique<ScrollBack>();
    Feed(*sb, "AB\r\nC");
    EXPECT_EQ(sb->StoredCount(), 4u);
    // The explicit length 4 is needed because a plain "AB\0C" literal would end at its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sb->Base()), 4), std::string("AB\0C", 4));
    EXPECT_FALSE(sb->Wrapped());
}

// A ring filled exactly to the end has not wrapped yet and walks from the start.
TEST(HistoryScrollBack, ExactlyFullRingIsNotWrapped) {
    auto sb = std::make_unique<ScrollBack>();
    std::string line(63, 'x');
    line += '\n';
    // 4,096 lines of 64 stored bytes make exactly 262,144; one more byte would overwrite the
    // first.
    for (size_t i = 0; i < ScrollBack::kSize / 64; ++i) Feed(*sb, line);
    EXPECT_FALSE(sb->Wrapped());
    EXPECT_EQ(sb->StoredCount(), ScrollBack::kSize);
    auto lines = sb->Lines();
    ASSERT_EQ(lines.size(), ScrollBack::kSize / 64);
    EXPECT_EQ(lines.front().start, 0u);
}

// After the ring wraps the list runs oldest to newest and ends with the line being
// written; the overwritten line's tail is dropped.
TEST(HistoryScrollBack, WrappedRingEndsWithNewestLine) {
    auto sb = std::make_unique<ScrollBack>();
    const int kLines = 30000;  // 30,000 x 9 stored bytes > 262,144
    for (int i = 0; i < kLines; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "L%07d\r\n", i);  // 8 characters + one line end stored
        Feed(*sb, buf);
    }
    Feed(*sb, "NOW");
    ASSERT_TRUE(sb->Wrapped());
    EXPECT_EQ(sb->StoredCount(), ScrollBack::kSize);
    Lines texts = Texts(*sb);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "NOW");
    EXPECT_EQ(texts[texts.size() - 2], "L0029999");
    // Every line is whole and the lines are consecutive.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        // The loop stops before the last entry, the unfinished "NOW", which is neither 8 long nor
        // numbered.
        ASSERT_EQ(texts[i].size(), 8u) << i;
        if (i > 0) {
            EXPECT_EQ(std::stoi(texts[i].substr(1)), std::stoi(texts[i - 1].substr(1)) + 1);
        }
    }
    // All of the ring but the dropped tail of the oldest line is shown.
    size_t held = 0;
    // The added 1 stands for the line end, which "NOW" does not have yet, hence the + 1 in the
    // upper bound. Here 270,003 bytes are stored and 7,859 overwritten: L0000873 loses its first
    // two, its remaining 7 are dropped, and held is 262,138.
    for (auto& t : texts) held += t.size() + 1;
    EXPECT_LE(held, ScrollBack::kSize + 1);
    EXPECT_GT(held, ScrollBack::kSize - 9);
}

// A line that runs over the end of the block continues at its start.
TEST(HistoryScrollBack, LineAcrossTheWrapIsWhole) {
    auto sb = std::make_unique<ScrollBack>();
    Feed(*sb, "\n");
    // With the line ends around it this fills offsets 0 to kSize - 3, so "WRAPPED-LINE" starts at
    // kSize - 2 and its last ten characters land at offsets 0 to 9.
    Feed(*sb, std::string(ScrollBack::kSize - 4, 'a'));
    Feed(*sb, "\nWRAPPED-LINE\nnext");
    ASSERT_TRUE(sb->Wrapped());
    Lines texts = Texts(*sb);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "WRAPPED-LINE");
    EXPECT_EQ(texts.back(), "next");
    auto lines = sb->Lines();
    // The length is not cut at the end of the block: start + length is kSize + 10 here.
    EXPECT_GT(lines[lines.size() - 2].start + lines[lines.size() - 2].length, ScrollBack::kSize);
}

TEST(HistoryScrollBack, WrappedRingWithoutLineEndIsOneLine) {
    auto sb = std::make_unique<ScrollBack>();
    Feed(*sb, std::string(ScrollBack::kSize + 100, 'z'));
    Lines texts = Texts(*sb);
    ASSERT_EQ(texts.size(), 1u);
    // With no line end to mark where the overwritten line stops, nothing is dropped but the 100
    // bytes written over.
    EXPECT_EQ(texts[0].size(), ScrollBack::kSize);
}

TEST(HistoryScrollBack, WrappedRingOfLineEndsIsAllEmptyLines) {
    auto sb = std::make_unique<ScrollBack>();
    Feed(*sb, std::string(ScrollBack::kSize + 10, '\n'));
    // The first line end closes the (empty) overwritten line.
    EXPECT_EQ(sb->Lines().size(), ScrollBack::kSize - 1);
}

TEST(HistoryScrollBackList, LineCounterText) {
    EXPECT_EQ(LineCounterText(12, 3), "   Total 12 / Current 3   ");
}

TEST(HistoryScrollBackList, SendPlainAndQuoted) {
    std::string sent;
    auto send = [&](std::string_view s) { sent += s; };
    SendLines({"one", "~two^M"}, false, send);
    EXPECT_EQ(sent, "one\r\n~two^M\r\n");
    sent.clear();
    SendLines({"hello"}, true, send);
    EXPECT_EQ(sent, "  <<Begin Quote>>\r\nhello\r\n  <<End Quote>>\r\n");
    sent.clear();
    // An empty list sends nothing, not even the quote markers.
    SendLines({}, true, send);
    EXPECT_EQ(sent, "");
}

TEST(HistoryScrollBackList, SendsAtMost1024Lines) {
    std::vector<std::string> lines(1500, "x");
    int calls = 0;
    // Unquoted, so no marker lines add to the count of calls.
    SendLines(lines, false, [&](std::string_view) { ++calls; });
    EXPECT_EQ(calls, 1024);
}

}  // namespace
}  // namespace ov::terminal
