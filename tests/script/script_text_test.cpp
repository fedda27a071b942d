// The script text functions on their own: preparing a file's text, reading commands
// with their arguments, finding names in the table, variables and the "%PF" marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_text.h"

namespace ov::script {
namespace {

using namespace std::string_literals;

// In the prepared form each kept line ends with one NUL, and one more NUL ends the text. The
// expected strings need the s suffix, because without it they would stop at their first NUL.
struct PrepareCase {
    const char* name;
    std::string raw;
    std::string prepared;
};

// The plain TEST further down uses the same suite name. They do not clash, because the
// instantiated cases run as Texts/PrepareTest.
class PrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTest, GivesTheCommandLines) {
    EXPECT_EQ(PrepareScriptText(GetParam().raw), GetParam().prepared);
}

// In the first case the comment and label lines vanish without leaving an empty entry, and "; the
// prompt" is cut while the blank before it stays in "ogin: ". A line without a command leaves
// nothing either. Empty input still gives the one closing NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrepareTest,
    ::testing::Values(
        PrepareCase{.name = "CommentsAndLabelsGo",
                    .raw = "; log on\r\n:start\r\n<WaitStr>ogin: ; the prompt\r\n<SendStr>x^M\r\n",
                    .prepared = "<WaitStr>ogin: \0<SendStr>x^M\0\0"s},
        PrepareCase{.name = "TextBeforeTheFirstBracketIsDropped",
                    .raw = "say hello <SendStr>hi\r\nplain words\r\n",
                    .prepared = "<SendStr>hi\0\0"s},
        PrepareCase{.name = "ALabelEndsAtABlank",
                    .raw = ":again <SendStr>a\r\n",
                    .prepared = "<SendStr>a\0\0"s},
        PrepareCase{.name = "ALoneCrStaysInItsLine",
                    .raw = "<SendStr>a\r<SendStr>b\r\n",
                    .prepared = "<SendStr>a\r<SendStr>b\0\0"s},
        PrepareCase{.name = "LinesEndedByLfAlone",
                    .raw = "; made on Linux\n<SendStr>a\n\n; more\n<Delay>1\n",
                    .prepared = "<SendStr>a\0<Delay>1\0\0"s},
        PrepareCase{.name = "AColonInsideACommandIsKept",
                    .raw = "<WaitStr>Password:\r\n",
                    .prepared = "<WaitStr>Password:\0\0"s},
        PrepareCase{.name = "TheTextEndsAtItsFirstNul",
                    .raw = "<SendStr>a\0<SendStr>b"s,
                    .prepared = "<SendStr>a\0\0"s},
        PrepareCase{.name = "Empty", .raw = "", .prepared = "\0"s}),
    [](const auto& info) { return std::string(info.param.name); });

// The blanks leave room for four bytes below the limit, so of "<Delay>5" only "<Del" is read. The
// blanks themselves go as text before the first bracket, and the cut line still gets both NULs.
TEST(PrepareTest, WorksOnTheFirst22528BytesOnly) {
    std::string raw = std::string(kPreparedTextLimit - 4, ' ') + "<Delay>5\r\n";
    EXPECT_EQ(PrepareScriptText(raw), "<Del\0\0"s);
}

// Reads every command of a text: "NAME|argument" each.
std::vector<std::string> Commands(std::string text) {
    // The text is taken by value because NextCommand writes into it, and the cursor carries the
    // reading position from one call to the next.
    std::vector<std::string> out;
    size_t cursor = 0;
    // The first empty result ends the list, so a case with an unreadable name shows only the
    // commands before it.
    while (std::optional<ParsedCommand> cmd = NextCommand(text, cursor))
        out.push_back(cmd->name + "|" + cmd->argument);
    return out;
}

// The expected names are in upper case whatever the text holds, while arguments keep their case.
struct ReadCase {
    const char* name;
    std::string text;
    std::vector<std::string> commands;
};

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsNameAndArgument) {
    EXPECT_EQ(Commands(GetParam().text), GetParam().commands);
}

// The character just before the next '<' is taken as the separator and dropped. "go WINSDK^M <"
// loses only its blank, but "ab<" loses the b. At a NUL or the end of the text nothing is dropped,
// so "cd" and "in:" stay whole. [MODA] comes through unchanged, since reading does not replace
// variables.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTest,
    ::testing::Values(ReadCase{.name = "SeveralOnALine",
                               .text = "<SendStr>go WINSDK^M <OpenCapture>WSDK[MODA] <Delay>10",
                               .commands = {"<SENDSTR>|go WINSDK^M", "<OPENCAPTURE>|WSDK[MODA]",
                                            "<DELAY>|10"}},
                      ReadCase{.name = "NoBlankBetweenLosesALetter",
                               .text = "<SendStr>ab<SendStr>cd",
                               .commands = {"<SENDSTR>|a", "<SENDSTR>|cd"}},
                      ReadCase{.name = "EmptyArgumentBeforeTheNext",
                               .text = "<RecvZmo><EndS>",
                               .commands = {"<RECVZMO>|", "<ENDS>|"}},
                      ReadCase{.name = "LeadingTextIsSkipped",
                               .text = "press any key <sendstr>x",
                               .commands = {"<SENDSTR>|x"}},
                      ReadCase{.name = "PreparedLinesOneAfterTheOther",
                               .text = "<WaitStr>in:\0<SendStr>me^M\0\0"s,
                               .commands = {"<WAITSTR>|in:", "<SENDSTR>|me^M"}},
                      ReadCase{.name = "ANameCutByTheLineEndsTheText",
                               .text = "<SendStr>a\0<Send\0<SendStr>b\0"s,
                               .commands = {"<SENDSTR>|a"}},
                      ReadCase{.name = "MoreThan128CharactersBeforeACommandEndTheText",
                               .text = std::string(128, '.') + "<SendStr>late",
                               .commands = {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 300 letters are cut to 255, which with a terminator makes 256.
TEST(ReadTest, TheArgumentKeepsRoomForItsTerminator) {
    std::string text = "<SendStr>" + std::string(300, 'x');
    size_t cursor = 0;
    std::optional<ParsedCommand> cmd = NextCommand(text, cursor);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->argument.size(), 255u);
}

// The upper-casing is done in the caller's own string, not only in the returned name, and stops at
// the closing bracket.
TEST(ReadTest, UpperCasesTheNameInTheText) {
    std::string text = "<SendStr>keep";
    size_t cursor = 0;
    ASSERT_TRUE(NextCommand(text, cursor));
    EXPECT_EQ(text, "<SENDSTR>keep");
}

// The result is the command's CommandId as a number, or -1. The brackets are part of the name:
// "SENDSTR" alone fails, and so does "<X<SENDSTR>", although it ends with a complete command.
TEST(FindCommandTest, MatchesTheWholeBracketedNameInAnyCase) {
    EXPECT_EQ(FindCommand("<DELAY>"), static_cast<int>(CommandId::kDelay));
    EXPECT_EQ(FindCommand("<mdmstill>"), static_cast<int>(CommandId::kMdmStill));
    EXPECT_EQ(FindCommand("<SENDEMSIICI>"), static_cast<int>(CommandId::kSendEmsiIci));
    // A name that only holds a command's name is not that command.
    EXPECT_EQ(FindCommand("<SENDSTRX>"), -1);
    EXPECT_EQ(FindCommand("<X<SENDSTR>"), -1);
    EXPECT_EQ(FindCommand("SENDSTR"), -1);
}

// The password's value is itself spelled like a variable, so a second pass over the result would
// turn it into "secret" and be noticed.
VariableValues Values() {
    VariableValues v;
    v[static_cast<size_t>(Variable::kUserName)] = "Ann Smith";
    v[static_cast<size_t>(Variable::kPassword)] = "[PHO_PWD]";
    v[static_cast<size_t>(Variable::kEntryPassword)] = "secret";
    v[static_cast<size_t>(Variable::kMonthDay)] = "1222";
    return v;
}

TEST(ExpandVariablesTest, ReplacesEveryVariableInAnyCaseOnce) {
    EXPECT_EQ(ExpandVariables("[user_name] / [Pho_Pwd] [MODA] [USER_NAME]", 128, Values()),
              "Ann Smith / secret 1222 Ann Smith");
    // A value that looks like a variable is not replaced again.
    EXPECT_EQ(ExpandVariables("pw=[PASSWORD]", 128, Values()), "pw=[PHO_PWD]");
    // The limit applies to the inserted value, not to the variable's spelling: "Ann Smith" is cut
    // to three characters although [USER_NAME] is longer than that.
    EXPECT_EQ(ExpandVariables("[USER_NAME]", 3, Values()), "Ann");
    EXPECT_EQ(ExpandVariables("[NOT_ONE]", 128, Values()), "[NOT_ONE]");
}

// Thirty names of nine characters make 270. Each one is far below the limit of 128, so only the
// bound on the whole result can cut it to 255.
TEST(ExpandVariablesTest, CutsTheResultAt255) {
    std::string arg;
    for (int i = 0; i < 30; ++i) arg += "[USER_NAME]";
    EXPECT_EQ(ExpandVariables(arg, 128, Values()).size(), 255u);
}

// The counter shows that the second marker and the lower-case one never reach the callback. When
// the callback returns no text, the marker is still taken out and the rest closes up: "up %PF!"
// becomes "up !".
TEST(PromptForTextTest, OnlyTheFirstUpperCaseMarkerAsks) {
    int asked = 0;
    auto ask = [&] {
        ++asked;
        return std::optional<std::string>("FILE.TXT");
    };
    EXPECT_EQ(PromptForText("up %PF %PF", ask), "up FILE.TXT %PF");
    EXPECT_EQ(PromptForText("up %pf", ask), "up %pf");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(PromptForText("up %PF!", [] { return std::optional<std::string>(); }), "up !");
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so text
// without a number gives 0. A value too large for an int stops at 2147483647 instead of wrapping.
TEST(ParseNumberTest, ReadsLikeTheArgumentsAreWritten) {
    EXPECT_EQ(ParseNumber("  12 seconds"), 12);
    EXPECT_EQ(ParseNumber("ten"), 0);
    EXPECT_EQ(ParseNumber("-3"), -3);
    EXPECT_EQ(ParseNumber("99999999999999999999999"), 2147483647);
}

}  // namespace
}  // namespace ov::script
