// ov's command line.

#include <gtest/gtest.h>

#include "phone/command_line.h"

namespace ov::phone {
namespace {

using Kind = CommandLineAction::Kind;

// A telnet address without a port gets 23, and a single slash at its end is dropped, while a
// longer path or a port that is not a number is an error. --help wins over an action given before
// it, but two different actions together are refused.
TEST(CommandLine, Table) {
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        std::string argument;
    } cases[] = {
        {.args = {}, .kind = Kind::None, .argument = ""},
        {.args = {"--dial", "The Board"}, .kind = Kind::Dial, .argument = "The Board"},
        {.args = {"--dial=3"}, .kind = Kind::Dial, .argument = "3"},
        {.args = {"telnet://127.0.0.1:2323"},
         .kind = Kind::ManualDial,
         .argument = "127.0.0.1:2323"},
        {.args = {"telnet://bbs.example.org/"},
         .kind = Kind::ManualDial,
         .argument = "bbs.example.org:23"},
        {.args = {"TELNET://host:23"}, .kind = Kind::ManualDial, .argument = "host:23"},
        {.args = {"--qwk", "MAIL.QWK"}, .kind = Kind::Qwk, .argument = "MAIL.QWK"},
        {.args = {"--dial", "x", "--help"}, .kind = Kind::Help, .argument = ""},
        {.args = {"--dial"}, .kind = Kind::Error, .argument = ""},
        {.args = {"--dial="}, .kind = Kind::Error, .argument = ""},
        {.args = {"--frobnicate"}, .kind = Kind::Error, .argument = ""},
        {.args = {"stray"}, .kind = Kind::Error, .argument = ""},
        {.args = {"telnet://"}, .kind = Kind::Error, .argument = ""},
        {.args = {"telnet://host:port"}, .kind = Kind::Error, .argument = ""},
        {.args = {"telnet://host:23/path"}, .kind = Kind::Error, .argument = ""},
        {.args = {"--dial", "a", "telnet://h"}, .kind = Kind::Error, .argument = ""},
    };
    for (const Case& c : cases) {
        const CommandLineAction a = ParseCommandLine(c.args);
        std::string shown;
        // The brackets show where each argument begins and ends, so a failure tells "[--dial][x]"
        // from "[--dial=x]".
        for (const std::string& s : c.args) shown += "[" + s + "]";
        EXPECT_EQ(a.kind, c.kind) << shown;
        EXPECT_EQ(a.argument, c.argument) << shown;
        // Checked both ways: an error must carry a message, and any other kind must not.
        EXPECT_EQ(a.message.empty(), c.kind != Kind::Error) << shown;
    }
}

TEST(CommandLine, ReadOnlyGoesWithAnyAction) {
    EXPECT_FALSE(ParseCommandLine({}).readOnly);
    // --read-only and --suite only set fields beside the action, so they may stand before or after
    // it and do not count as a second action.
    const CommandLineAction a = ParseCommandLine({"--read-only", "--suite", "S", "--dial", "B"});
    EXPECT_TRUE(a.readOnly);
    EXPECT_EQ(a.kind, Kind::Dial);
    EXPECT_EQ(a.suite, "S");
    EXPECT_TRUE(ParseCommandLine({"telnet://h", "--read-only"}).readOnly);
    // The option is a plain switch. A value is refused rather than ignored, so that "=no" cannot
    // be mistaken for turning it off.
    EXPECT_EQ(ParseCommandLine({"--read-only=yes"}).kind, Kind::Error);
    EXPECT_NE(CommandLineHelp().find("  --read-only "), std::string::npos);
    EXPECT_NE(CommandLineHelp().find("ends with 3"), std::string::npos);
}

TEST(CommandLine, ErrorsNameTheOptionAndPointToHelp) {
    const CommandLineAction a = ParseCommandLine({"--frobnicate"});
    // The message quotes the argument as typed, so the user can see which one was not understood.
    EXPECT_NE(a.message.find("'--frobnicate'"), std::string::npos);
    EXPECT_NE(a.message.find("ov --help"), std::string::npos);
    EXPECT_NE(CommandLineHelp().find("--dial NAME|N"), std::string::npos);
}

}  // namespace
}  // namespace ov::phone
