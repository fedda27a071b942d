// The browser's state without its window, on corpus packets.
#include <gtest/gtest.h>

#include "qwk/qwk_browser.h"
#include "qwk_fixture.h"

namespace ov::qwk::test {
namespace {

TEST(BrowserTexts, SuggestedFileNames) {
    struct Row {
        const char* subject;
        const char* name;
    };
    // Only letters survive, in upper case, and at most eight characters count: in "Re: 1234" the
    // colon, the blank and the four digits become six underscores. Dots and slashes go the same
    // way, so a subject cannot name another directory.
    for (Row r :
         {Row{.subject = "Re: 1234", .name = "RE______"},
          Row{.subject = "hello world", .name = "HELLO_WO"}, Row{.subject = "a", .name = "A"},
          Row{.subject = "../../x", .name = "______X"}, Row{.subject = "", .name = ""}})
        EXPECT_EQ(SuggestedFileName(r.subject), r.name) << r.subject;
}

TEST(BrowserTexts, LineColoursFromTheFirstSixteenCharacters) {
    struct Row {
        const char* line;
        LineColour colour;
    };
    // Marks are looked for in the first sixteen characters only, and a later rule overrides an
    // earlier one: "> ---" matches both Quote and Rule and ends as Rule. In the last row the > is
    // the eighteenth character, too late to count.
    for (Row r : {Row{.line = "plain text", .colour = LineColour::Text},
                  Row{.line = "JD> quoted", .colour = LineColour::Quote},
                  Row{.line = "-=-=-=-=-=-", .colour = LineColour::Banner},
                  Row{.line = "--- Mailer 1.0", .colour = LineColour::Rule},
                  Row{.line = " * Origin: Somewhere (1:2/3)", .colour = LineColour::Origin},
                  Row{.line = "> --- both, later wins", .colour = LineColour::Rule},
                  Row{.line = "sixteen chars ok > too late", .colour = LineColour::Text}})
        EXPECT_EQ(ColourOfLine(r.line), r.colour) << r.line;
}

TEST(BrowserTexts, QuotedReplyAndWrittenText) {
    EXPECT_EQ(QuotedReply({"one", "two"}), ">one\r\n>two\r\n\r\n");
    EXPECT_EQ(WrittenText({"one"}), "\r\none\r\n\r\n");
    // The editor setting is split at blanks, but the file stays one argument even with a blank in
    // its path.
    EXPECT_EQ(EditorCommand("vi -n", "/w d/MSG.TMP"),
              (std::vector<std::string>{"vi", "-n", "/w d/MSG.TMP"}));
}

// Holds a browser tied to the session of the base class, which is constructed first. The browser
// exists before any packet is loaded, so Open has to come before anything else is asked of it.
class Browser : public PacketFixture {
protected:
    // Every test here opens a corpus packet.
    void SetUp() override {
        // The base prepares its state before the corpus check. A skip raised here keeps the test
        // body from running.
        PacketFixture::SetUp();
        if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    }
    void Open(const char* packet) {
        // The session must hold the packet before Start, which fills the area list from it.
        ASSERT_TRUE(LoadPacket(m_session, Download(packet)));
        ASSERT_TRUE(m_browser.Start());
    }
    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (const AreaEntry& a : m_browser.Areas()) n.push_back(a.number);
        return n;
    }
    QwkBrowser m_browser{m_session};
};

TEST_F(Browser, AreaListHoldsRepliesPersonalAndConferences) {
    Open("vision3/VISION3.QWK");
    // The list order matters to the tests below: Preselect and SelectedIndex use positions in this
    // list, not conference numbers. Here conference 1 sits at index 3.
    EXPECT_EQ(Numbers(), (std::vector<int>{kReplyArea, kPersonalArea, 0, 1}));
    EXPECT_EQ(m_browser.Areas()[0].count, 0);
    EXPECT_EQ(m_browser.Areas()[1].count, 1);
    EXPECT_EQ(m_browser.SelectedIndex(), 1);  // the first area with messages
    EXPECT_TRUE(m_browser.Choosing());
}

TEST_F(Browser, NoPersonalIndexMeansNoPersonalArea) {
    Open("qwknet/DEMO1.QWK");
    EXPECT_EQ(Numbers(), (std::vector<int>{kReplyArea, 0}));
    EXPECT_EQ(AreaNumberText(kReplyArea), "##");
    EXPECT_EQ(AreaNumberText(kPersonalArea), "**");
}

TEST_F(Browser, NextOnTheLastMessageOffersTheNextAreaWithMessages) {
    Open("qwknet/MULTICNF.QWK");
    m_browser.Preselect(1);  // conference 0, one message
    // False does not mean that nothing opened: the first message is on show afterwards.
    EXPECT_FALSE(m_browser.SelectArea());
    ASSERT_TRUE(m_browser.Showing());
    EXPECT_EQ(m_browser.Header().subject, "Welcome");
    EXPECT_EQ(m_browser.PositionText(), "1  of  1");
    // Past the last message Next answers false and goes back to choosing, with the next area
    // preselected but not opened. It takes another SelectArea to get there.
    EXPECT_FALSE(m_browser.Next());
    EXPECT_TRUE(m_browser.Choosing());
    EXPECT_EQ(m_browser.SelectedIndex(), 2);
    m_browser.SelectArea();
    EXPECT_EQ(m_browser.CurrentArea(), 1);
    EXPECT_EQ(m_browser.Header().subject, "Hello");
    EXPECT_TRUE(m_browser.Next());
    EXPECT_EQ(m_browser.Header().subject, "Re: Hello");
    EXPECT_EQ(m_browser.PositionText(), "2  of  2");
    EXPECT_TRUE(m_browser.Previous());
    // On the first message Previous answers false and stays put, unlike Next at the other end.
    EXPECT_FALSE(m_browser.Previous());
    EXPECT_EQ(m_browser.Header().subject, "Hello");
}

TEST_F(Browser, NextAreaWrapsToTheFirstAreaWithMessages) {
    Open("vision3/VISION3.QWK");
    m_browser.Preselect(3);  // General, the last area
    m_browser.SelectArea();
    m_browser.NextArea();
    EXPECT_EQ(m_browser.SelectedIndex(), 1);  // past the empty reply area to the personal one
    m_browser.SelectArea();
    EXPECT_EQ(m_browser.CurrentArea(), kPersonalArea);
    EXPECT_EQ(m_browser.Header().subject, "Welcome");
}

TEST_F(Browser, ReplyToAPersonalMessageGoesToItsOwnConference) {
    Open("vision3/VISION3.QWK");
    m_browser.Preselect(1);
    m_browser.SelectArea();
    ComposeFields f = ReplyFieldsFor(m_browser);
    // The message was opened from the personal area, but the reply needs a real conference, so it
    // must be 1 and not kPersonalArea.
    EXPECT_EQ(f.conference, 1);
    EXPECT_EQ(f.to, "SysOp");
    EXPECT_EQ(f.subject, "Welcome");
    EXPECT_EQ(f.answered, 1);
}

TEST_F(Browser, PositionsAreRememberedPerArea) {
    Open("vision3/VISION3.QWK");
    m_browser.Preselect(3);
    m_browser.SelectArea();
    m_browser.Next();
    // Leaving General at its second message and coming back must not start over at "1  of  2".
    m_browser.NextArea();
    m_browser.Preselect(3);
    m_browser.SelectArea();
    EXPECT_EQ(m_browser.PositionText(), "2  of  2");
}

TEST_F(Browser, APacketWithoutMessagesSelectsNothing) {
    std::string dir = m_root / "make";
    WriteAll(dir + "/CONTROL.DAT",
             "B\r\nC\r\nP\r\nS\r\n1,EMPTY\r\nD\r\nU\r\n\r\n0\r\n0\r\n0\r\n0\r\nMain\r\n");
    WriteAll(dir + "/MESSAGES.DAT", std::string(128, ' '));
    // The packet lies beside the zipped directory, so * does not pick it up, and -j stores bare
    // file names.
    std::string zip = "cd '" + dir + "' && zip -q -j '" + (m_root / "EMPTY.QWK") + "' *";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    ASSERT_TRUE(LoadPacket(m_session, m_root / "EMPTY.QWK"));
    ASSERT_TRUE(m_browser.Start());
    // The conference exists but is empty, as is the reply area, so there is no index to preselect
    // and SelectArea has nothing to open.
    EXPECT_EQ(m_browser.SelectedIndex(), -1);
    EXPECT_FALSE(m_browser.SelectArea());
    EXPECT_FALSE(m_browser.HasArea());
}

}  // namespace
}  // namespace ov::qwk::test
