/*
 * Checks how menu text is turned into the bytes a caller receives, first from strings and then
 * from files on disk. The string tests build a MenuContext around a made-up caller, hand it to a
 * MenuDisplay whose callback appends each piece to a string, and compare that string with the
 * exact bytes expected. The file tests write menus into the fixture's directory and go through
 * ShowMenuFile, which adds nesting, cycles, a size limit and a result telling whether a file was
 * shown. The expected strings depend on the field values set in Caller.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include "common/shared_corpus.h"

#include <string>
#include <vector>

#include "host/menu_file.h"
#include "host/password.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

// The values reappear in the expected output: the name gives "John Doe" and "John", timesOn gives
// "7", and passwordLength 6 gives six asterisks. Changing one here means changing the cases below.
UserRecord Caller(bool ansi) {
    UserRecord u = NewCallerRecord("John Doe");
    u.city = "Springfield";
    u.timesOn = 7;
    u.passwordLength = 6;
    // The plain caller's flags are not zero, so code that took just any set flag for ANSI would
    // send colours and fail the plain cases.
    u.flags = ansi ? kAnsiFlag : 0x90;
    return u;
}

// The text and the expected bytes are std::string, not char pointers, so that a case can hold a
// NUL. The name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct TextCase {
    const char* name;
    std::string text;
    bool ansi;
    std::string sent;
};

class HostMenuText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HostMenuText, SendsTextAndExpandsTokens) {
    UserRecord user = Caller(GetParam().ansi);
    // The empty connectRate is what makes CSPEED come out as "local". The context points at user,
    // which therefore has to outlive the display.
    MenuContext ctx{.directory = "/nonexistent",
                    .user = &user,
                    .connectRate = "",
                    .date = "12-22-26",
                    .time = "07:50",
                    .lineTime = "00:03:00"};
    std::string sent;
    MenuDisplay display(ctx, [&](std::string_view b) { sent += b; });
    display.ShowMenuText(GetParam().text);
    EXPECT_EQ(sent, GetParam().sent);
}

// Edge cases worth knowing before changing the parser: in "<<-UNAME->" the first "<" is plain text
// because no "-" follows it. An unclosed token swallows the rest of the text, and a lone "-" does
// not close one. A well-formed but unknown name of 29 characters sends nothing, whereas at 30 the
// token is given up and the remaining "->z" goes out as text. The NUL case passes its length, 5,
// because a bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostMenuText,
    ::testing::Values(
        TextCase{.name = "less_than", .text = "a<b", .ansi = false, .sent = "a<b"},
        TextCase{.name = "lone_less_than_at_end", .text = "ab<", .ansi = false, .sent = "ab<"},
        TextCase{.name = "less_than_before_token",
                 .text = "<<-UNAME->",
                 .ansi = false,
                 .sent = "<John Doe"},
        // An empty token is nothing, not the first keyword it happens to be part of.
        TextCase{.name = "empty_token", .text = "x<-->y", .ansi = false, .sent = "xy"},
        TextCase{.name = "empty_token_ansi", .text = "x<-->y", .ansi = true, .sent = "xy"},
        TextCase{.name = "name", .text = "Hi <-UNAME->!", .ansi = false, .sent = "Hi John Doe!"},
        TextCase{.name = "lower_case", .text = "<-uname->", .ansi = false, .sent = "John Doe"},
        // A part of a keyword names it; the first keyword in the order that holds it
        // wins, an exact name before any.
        TextCase{.name = "abbreviation", .text = "[<-NAME->]", .ansi = false, .sent = "[John Doe]"},
        // TIME is part of UTIMES before CURTIME; without ANSI the colours are not
        // tried, and ED is part of CSPEED.
        TextCase{.name = "abbreviations",
                 .text = "<-first->|<-ity->|<-pw->|<-times->|<-speed->|<-date->|<-time->|<-curt->|"
                         "<-line->",
                 .ansi = false,
                 .sent = "John|Springfield|******|7|local|12-22-26|7|07:50|00:03:00"},
        TextCase{
            .name = "abbreviated_colour", .text = "<-ed->r", .ansi = true, .sent = "\x1b[31mr"},
        TextCase{.name = "colour_part_plain", .text = "<-ed->r", .ansi = false, .sent = "localr"},
        TextCase{
            .name = "colour_before_keywords", .text = "<-U->", .ansi = true, .sent = "\x1b[34m"},
        TextCase{.name = "keyword_part_plain", .text = "<-U->", .ansi = false, .sent = "John Doe"},
        TextCase{.name = "exact_wins",
                 .text = "<-BRed-><-Blink->",
                 .ansi = true,
                 .sent = "\x1b[41m\x1b[5m"},
        TextCase{.name = "end_abbreviated", .text = "A<-EN->B", .ansi = false, .sent = "A"},
        TextCase{.name = "part_of_nothing", .text = "a<-UNAMEX->b", .ansi = false, .sent = "ab"},
        TextCase{.name = "first", .text = "<-UFIRST->", .ansi = false, .sent = "John"},
        TextCase{.name = "city", .text = "<-UCITY->", .ansi = false, .sent = "Springfield"},
        TextCase{.name = "password", .text = "<-UPWD->", .ansi = false, .sent = "******"},
        TextCase{.name = "times", .text = "<-UTIMES->", .ansi = false, .sent = "7"},
        TextCase{.name = "speed_local", .text = "<-CSPEED->", .ansi = false, .sent = "local"},
        TextCase{.name = "date_time",
                 .text = "<-CURDATE-> <-CURTIME-> <-LINETIME->",
                 .ansi = false,
                 .sent = "12-22-26 07:50 00:03:00"},
        TextCase{.name = "red_plain", .text = "<-Red->r", .ansi = false, .sent = "r"},
        TextCase{.name = "red_ansi", .text = "<-Red->r", .ansi = true, .sent = "\x1b[31mr"},
        TextCase{.name = "clear_plain", .text = "<-CLRSCR->", .ansi = false, .sent = "\r\f\r"},
        TextCase{.name = "clear_ansi", .text = "<-ClrScr->", .ansi = true, .sent = "\x1b[2J"},
        TextCase{.name = "end_plain", .text = "A<-END->B", .ansi = false, .sent = "A"},
        TextCase{.name = "end_ansi", .text = "A<-END->B", .ansi = true, .sent = "A"},
        TextCase{.name = "unknown", .text = "a<-NOPE->b", .ansi = false, .sent = "ab"},
        TextCase{.name = "unclosed", .text = "a<-UNAME", .ansi = false, .sent = "a"},
        TextCase{.name = "dash_without_close", .text = "a<-UN-AME", .ansi = false, .sent = "a"},
        TextCase{.name = "name_of_29",
                 .text = "<-" + std::string(29, 'Q') + "->z",
                 .ansi = false,
                 .sent = "z"},
        TextCase{.name = "name_of_30_dropped",
                 .text = "<-" + std::string(30, 'Q') + "->z",
                 .ansi = false,
                 .sent = "->z"},
        TextCase{.name = "nul_ends", .text = std::string("ab\0cd", 5), .ansi = false, .sent = "ab"},
        TextCase{.name = "ctrl_z_ends",
                 .text = "ab\x1a"
                         "SAUCE00",
                 .ansi = false,
                 .sent = "ab"},
        // No modem-string translation: "^" and "~" are the caller's to see.
        TextCase{
            .name = "raw", .text = "^M~`\x1b[1m\xdb", .ansi = false, .sent = "^M~`\x1b[1m\xdb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the expansion directly, without the "<-" and "->" around the name, to see its return
// value, which ShowMenuText does not pass on.
TEST(HostMenuToken, ExpandReportsKeywordsOnly) {
    UserRecord user = Caller(true);
    MenuContext ctx{.user = &user, .connectRate = "33600"};
    std::string sent;
    MenuDisplay display(ctx, [&](std::string_view b) { sent += b; });
    EXPECT_TRUE(display.ExpandMenuToken("CSPEED"));
    EXPECT_TRUE(display.ExpandMenuToken("bold"));
    EXPECT_TRUE(display.ExpandMenuToken("SPEED"));
    // Matching goes one way: SPEED is part of CSPEED and is accepted, but SPEEDS is part of no
    // keyword.
    EXPECT_FALSE(display.ExpandMenuToken("SPEEDS"));
    // An empty string is part of every keyword, so a plain substring search would wrongly accept
    // it.
    EXPECT_FALSE(display.ExpandMenuToken(""));
    EXPECT_EQ(sent, "33600\x1b[1m33600");
    EXPECT_FALSE(display.Stopped());
    EXPECT_TRUE(display.ExpandMenuToken("End"));
    EXPECT_TRUE(display.Stopped());
}

TEST(HostMenuToken, UserTokensBeforeLogOnSendNothing) {
    // No user is set here, so the name and password tokens have no record to read and must vanish,
    // leaving just the brackets and bars.
    MenuContext ctx{};
    std::string sent;
    MenuDisplay display(ctx, [&](std::string_view b) { sent += b; });
    display.ShowMenuText("[<-UNAME->|<-UPWD->|<-Red->]");
    EXPECT_EQ(sent, "[||]");

    // The welcome screen follows the terminal probe's answer.
    sent.clear();
    // With no user record to take the ANSI flag from, the context's own ansi field decides: Red
    // now sends its escape sequence while UNAME still sends nothing.
    MenuDisplay probed(MenuContext{.ansi = true}, [&](std::string_view b) { sent += b; });
    probed.ShowMenuText("[<-UNAME->|<-Red->]");
    EXPECT_EQ(sent, "[|\x1b[31m]");
}

class HostMenuFiles : public HostDirTest {
protected:
    // Shows a menu from the fixture's directory to the plain caller and returns all that was sent.
    // The result of ShowMenuFile goes to shown only if the test passes a pointer.
    std::string Show(const std::string& name, bool* shown = nullptr) {
        UserRecord user = Caller(false);
        MenuContext ctx{.directory = m_dir.string(), .user = &user};
        std::string sent;
        bool ok = ShowMenuFile(ctx, name, [&](std::string_view b) { sent += b; });
        if (shown) *shown = ok;
        return sent;
    }
};

// The inner request is refused without sending anything, and the outer text carries on after the
// token, so "y" still arrives.
TEST_F(HostMenuFiles, ASelfIncludingMenuIsShownOnce) {
    WriteText("SELF.MNU", "x<-DISPFILE-SELF.MNU->y");
    bool shown = false;
    EXPECT_EQ(Show("SELF.MNU", &shown), "xy");
    EXPECT_TRUE(shown);
}

// A sends "a" and opens B, which sends "b" and asks for a.mnu. That is A again despite the lower
// case, so it is skipped, and the rest of B and then of A follow: "abBA".
TEST_F(HostMenuFiles, MenusIncludingEachOtherStopAtTheCycle) {
    WriteText("A.MNU", "a<-DISPFILE-B.MNU->A");
    WriteText("B.MNU", "b<-DISPFILE-a.mnu->B");
    EXPECT_EQ(Show("A.MNU"), "abBA");
}

TEST_F(HostMenuFiles, ALinkToAMenuBeingShownIsTheSameFile) {
    WriteText("REAL.MNU", "r<-DISPFILE-LINK.MNU->R");
    std::filesystem::create_symlink(Path("REAL.MNU"), Path("LINK.MNU"));
    EXPECT_EQ(Show("LINK.MNU"), "rR");
}

TEST_F(HostMenuFiles, NestingStopsAtEightFiles) {
    // Each file sends its own number and then asks for the next. M9 and M10 exist, so the output
    // ends at 8 because of the nesting limit and not because a file is missing.
    for (int i = 1; i <= 10; ++i)
        WriteText("M" + std::to_string(i),
                  std::to_string(i) + "<-DISPFILE-M" + std::to_string(i + 1) + "->");
    EXPECT_EQ(Show("M1"), "12345678");
}

// The stop reaches through the nesting: after "i" neither the inner "I" nor the outer "O" is sent.
TEST_F(HostMenuFiles, EndInANestedFileEndsTheOuterOne) {
    WriteText("OUTER.MNU", "o<-DISPFILE-INNER.MNU->O");
    WriteText("INNER.MNU", "i<-END->I");
    EXPECT_EQ(Show("OUTER.MNU"), "oi");
}

TEST_F(HostMenuFiles, DispfileWithoutANameShowsTheFileCalledDispfile) {
    WriteText("DISPFILE", "inner");
    WriteText("MAIN.MNU", "[<-DISPFILE->]");
    EXPECT_EQ(Show("MAIN.MNU"), "[inner]");
    // Abbreviated: the argument's file, or without one the file named as the token.
    WriteText("NEWS.MNU", "news");
    WriteText("DISP", "disp");
    // The part before the dash may be shortened while the rest is the file name. The two files
    // differ in content, so the output tells which one each token chose.
    WriteText("MAIN.MNU", "[<-Disp-NEWS.MNU->|<-disp->]");
    EXPECT_EQ(Show("MAIN.MNU"), "[news|disp]");
}

TEST_F(HostMenuFiles, ReadOnlyMenusAreShownAndMissingOnesAreNot) {
    WriteText("LOGO.MNU", "Welcome <-UFIRST->");
    ::chmod(Path("LOGO.MNU").c_str(), 0444);
    bool shown = false;
    // The name is given in lower case although the file is LOGO.MNU, so the lookup has to ignore
    // case here too.
    EXPECT_EQ(Show("logo.mnu", &shown), "Welcome John");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Show("NONE.MNU", &shown), "");
    EXPECT_FALSE(shown);
}

TEST_F(HostMenuFiles, OnlyTheFirst7168BytesAreShown) {
    WriteText("BIG.MNU", std::string(8000, 'b'));
    // The limit is written as a number, so a change to it has to be made here as well; the last
    // 832 of the 8000 bytes are dropped.
    EXPECT_EQ(Show("BIG.MNU"), std::string(7168, 'b'));
}

// Real bulletin-board screens go out byte for byte, without what follows Ctrl-Z.
TEST_F(HostMenuFiles, RealBoardScreensAreSentUpToCtrlZ) {
    OV_SHARED_OR_SKIP(dir, "corpus/ansi/bbs-menus");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".ANS") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Without a Ctrl-Z, find returns npos, and min turns that into the full size, so the whole
        // screen is expected.
        std::string expected = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
        expected = expected.substr(0, std::min<size_t>(expected.size(), kMenuFileLimit));
        // Comparing with the raw bytes holds only for screens without "<-" tokens or NULs before
        // the cut, as those would be expanded or end the text.
        EXPECT_EQ(Show(e.path().string()), expected) << e.path();
        ++files;
    }
    // Without this check a directory holding no .ANS file would pass with nothing compared.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace ov::host
