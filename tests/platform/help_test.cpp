// The help text's reader and search: headings, bodies, comments and the faults a
// hand-edited help file may have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/help.h"

namespace ov::platform {
namespace {

// A heading gives a context number or a dash, a key, a bar and a title. The first lines end in CR
// LF and the later ones in LF alone, so that both endings are read.
constexpr const char* kText =
    "# a comment before any topic\r\n"
    "text before the first topic is ignored\r\n"
    "== 0 contents | Contents\r\n"
    "<p>See <a href=\"topic:port\">the port</a>.</p>\r\n"
    "# a comment inside a topic\r\n"
    "== 115 port | Port Setup\n"
    "<p>Lock Baud keeps the rate.</p>\n"
    "== - clock | The clock\n"
    "<p>A 12-hour clock &amp; the date.</p>\n";

TEST(HelpText, TopicsKeepTheirContextsKeysTitlesAndBodies) {
    std::vector<std::string> errors;
    std::vector<HelpTopic> topics = ParseHelpText(kText, &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0].context, 0);
    EXPECT_EQ(topics[0].key, "contents");
    // The body ends in a plain newline: the carriage return is gone, and so is the comment line
    // that followed in the source.
    EXPECT_EQ(topics[0].body, "<p>See <a href=\"topic:port\">the port</a>.</p>\n");
    EXPECT_EQ(topics[1].context, 115);
    EXPECT_EQ(topics[1].title, "Port Setup");
    // A dash in the heading is stored as context -1.
    EXPECT_EQ(topics[2].context, -1);
    EXPECT_EQ(topics[2].key, "clock");
}

TEST(HelpText, MalformedAndDuplicateHeadingsAreReportedAndTheirTopicsSkipped) {
    struct Row {
        const char* heading;
        bool taken;
    };
    // Each heading is placed between two good topics. The rows marked false break one rule each,
    // and the last two are well formed but repeat the context 0 or the key of the first topic.
    for (Row r : {Row{.heading = "== 12 key | Title", .taken = true},
                  Row{.heading = "== 12 key Title", .taken = false},    // no bar
                  Row{.heading = "== 12 | Title", .taken = false},      // no key
                  Row{.heading = "== x1 key | Title", .taken = false},  // not a number
                  Row{.heading = "== 12 two words | Title", .taken = false},
                  Row{.heading = "== 12 key |", .taken = false},               // no title
                  Row{.heading = "== 1234567 key | Title", .taken = false},    // too long
                  Row{.heading = "== 0 other | Title", .taken = false},        // context taken
                  Row{.heading = "== - contents | Title", .taken = false}}) {  // key taken
        SCOPED_TRACE(r.heading);
        std::string text = std::string("== 0 contents | Contents\nfirst\n") + r.heading +
                           "\nbody\n== - after | After\nlast\n";
        std::vector<std::string> errors;
        std::vector<HelpTopic> topics = ParseHelpText(text, &errors);
        ASSERT_EQ(topics.size(), r.taken ? 3u : 2u);
        EXPECT_EQ(errors.size(), r.taken ? 0u : 1u);
        if (!r.taken) {
            EXPECT_EQ(errors[0].substr(0, 7), "line 3:");
        }
        EXPECT_EQ(topics[0].body, "first\n");  // a skipped topic's body goes nowhere
        // The topic after a rejected heading must still be read whole.
        EXPECT_EQ(topics.back().body, "last\n");
    }
}

TEST(HelpText, SearchFindsEveryWordAtAWordStartTitlesFirst) {
    // The error list is optional, and null is passed when the faults do not matter.
    std::vector<HelpTopic> topics = ParseHelpText(kText, nullptr);
    // SearchHelp returns pointers into topics, so that vector must stay alive and unchanged while
    // the results are in use.
    auto keys = [&](const char* query) {
        std::vector<std::string> out;
        for (const HelpTopic* t : SearchHelp(topics, query)) out.push_back(t->key);
        return out;
    };
    EXPECT_EQ(keys("lock"), std::vector<std::string>({"port"}));  // not "clock"
    EXPECT_EQ(keys("CLOCK"), std::vector<std::string>({"clock"}));
    // The contents topic comes first in the text but has the word only in its body, so the topic
    // with it in the title moves ahead.
    EXPECT_EQ(keys("port"), std::vector<std::string>({"port", "contents"}));
    // The words may be spread over a topic: clock is in the title and date in the body. In the
    // next query baud belongs to another topic, so nothing is found.
    EXPECT_EQ(keys("clock date"), std::vector<std::string>({"clock"}));
    EXPECT_EQ(keys("clock baud"), std::vector<std::string>());
    EXPECT_EQ(keys("amp"), std::vector<std::string>());   // entities are text
    EXPECT_EQ(keys("href"), std::vector<std::string>());  // tags are not
    // A query without words matches nothing, not everything.
    EXPECT_TRUE(keys("   ").empty());
}

}  // namespace
}  // namespace ov::platform
