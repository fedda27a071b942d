// The ov command line: each row is a line as a user or a file manager types it, and
// what the program is then asked to do or why it refuses the line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "session/command_line.h"

namespace ov::session {
namespace {

struct Row {
    std::vector<std::string_view> args;
    bool help = false;
    std::string qwk;
    std::string error;  // empty: accepted
};

TEST(CommandLine, EachLineGivesItsActionsOrSaysWhyItIsRefused) {
    const Row rows[] = {
        {.args = {}, .help = false, .qwk = "", .error = ""},
        {.args = {"--qwk", "/home/u/DNLDS/VISION3.QWK"},
         .help = false,
         .qwk = "/home/u/DNLDS/VISION3.QWK",
         .error = ""},
        {.args = {"--qwk=my mail.qwk"}, .help = false, .qwk = "my mail.qwk", .error = ""},
        // A packet whose name starts with a dash is still the value.
        {.args = {"--qwk", "-odd.qwk"}, .help = false, .qwk = "-odd.qwk", .error = ""},
        {.args = {"--qwk"},
         .help = false,
         .qwk = "",
         .error = "the option \"--qwk\" needs a FILE after it"},
        {.args = {"--qwk="},
         .help = false,
         .qwk = "",
         .error = "the option \"--qwk\" needs a FILE that is not empty"},
        {.args = {"--qwk", "A.QWK", "--qwk", "B.QWK"},
         .help = false,
         .qwk = "A.QWK",
         .error = "the option \"--qwk\" is given twice"},
        {.args = {"--bogus"}, .help = false, .qwk = "", .error = "unknown option \"--bogus\""},
        {.args = {"-q"}, .help = false, .qwk = "", .error = "unknown option \"-q\""},
        {.args = {"VISION3.QWK"},
         .help = false,
         .qwk = "",
         .error = "unexpected argument \"VISION3.QWK\""},
        // The first fault is the one told.
        {.args = {"--x", "--y"}, .help = false, .qwk = "", .error = "unknown option \"--x\""},
        {.args = {"--help"}, .help = true, .qwk = "", .error = ""},
        {.args = {"-h"}, .help = true, .qwk = "", .error = ""},
        // Help wins over a line that is otherwise refused.
        {.args = {"--bogus", "--help"}, .help = true, .qwk = "", .error = ""},
        {.args = {"--help=yes"}, .help = true, .qwk = "", .error = ""},
        {.args = {"--qwk", "A.QWK", "--help"}, .help = true, .qwk = "A.QWK", .error = ""},
    };
    for (const Row& row : rows) {
        std::string line;
        for (std::string_view a : row.args) line += std::string(a) + " ";
        CommandLineActions a = ParseCommandLine(row.args);
        EXPECT_EQ(a.help, row.help) << line;
        EXPECT_EQ(a.qwkPacket, row.qwk) << line;
        EXPECT_EQ(a.error, row.error) << line;
    }
}

TEST(CommandLine, TheUsageListsEveryOption) {
    const std::string usage = UsageText();
    EXPECT_TRUE(usage.starts_with("Usage: ov [OPTION]...\n")) << usage;
    EXPECT_NE(usage.find("  --qwk FILE    open the QWK mail packet FILE"), std::string::npos)
        << usage;
    EXPECT_NE(usage.find("  --help        show these options"), std::string::npos) << usage;
}

}  // namespace
}  // namespace ov::session
