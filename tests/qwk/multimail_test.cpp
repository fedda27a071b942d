// Interoperability: Debian's multimail (mm), driven by expect, opens VISION3.QWK and
// reads back the reply packet we exported for it.
//
// What mm needs, as measured with mm 0.52: the reply packet in its ReplyDir under the
// packet's name in lower case (vision3.rep), and newer than the packet; it then offers
// "Existing replies found" (Enter keeps them), "-" twice climbs to the reply area,
// Enter opens it and Enter the letter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/spawn.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"
#include "qwk_fixture.h"

namespace ov::qwk::test {
namespace {

// Takes one reply from our export into mm and reads it off mm's screen. The helpers only build
// text, a configuration and an expect script. The test writes both under a temporary home, runs
// expect through the shell, and judges by its exit status and log. ClosePacket has to run first,
// since it makes the VISION3.REP that is then copied into mm's reply directory. Without the
// corpus, mm or expect the test is skipped.
bool OnPath(const char* program) {
    // `command -v` is built into the shell, so it needs std::system. It exits 0 only when the name
    // resolves, and its output is dropped to keep the test log readable.
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string MmailRc(const std::string& home) {
    std::string rc =
        "Version: 0.52\nUserName: Test Caller\nInetAddr: \n"
        "QuoteHead: -=> %f wrote to %t <=-\nInetQuote: On %d, %f wrote:\n";
    // Both keys name the same directory, home/mmail, which the test has to create before mm
    // starts.
    for (const char* key : {"mmHomeDir", "TempDir"})
        rc += std::string(key) + ": " + home + "/mmail\n";
    rc += "signature: \neditor: true\n";
    // These paths must stay in step with the directories the test creates and with where it copies
    // the packet (down) and the reply packet (up).
    rc += "PacketDir: " + home + "/down\nReplyDir: " + home + "/up\nSaveDir: " + home + "/save\n";
    rc += "AddressBook: " + home + "/mmail/addressbook\nTaglineFile: " + home +
          "/mmail/taglines\nColorFile: " + home + "/mmail/colors\n";
    rc +=
        "UseColors: No\nTransparency: No\nBackFill: No\n"
        "arjUncompressCommand: arj e\nzipUncompressCommand: unzip -joLq\n"
        "lhaUncompressCommand: lha efi\nrarUncompressCommand: rar e -cl -o+ -inul\n"
        "tarUncompressCommand: tar zxf\nunknownUncompressCommand: xxuncompress\n"
        "arjCompressCommand: arj a -e\nzipCompressCommand: zip -jkq\n"
        "lhaCompressCommand: lha af\nrarCompressCommand: rar u -ep -inul\n"
        "tarCompressCommand: tar zcf\nunknownCompressCommand: xxcompress\n"
        "PacketSort: Time\nAreaMode: Subscribed\nLetterSort: Subject\nLetterMode: Unread\n"
        "ClockMode: Time\nCharset: Latin-1\nUseTaglines: No\nAutoSaveReplies: No\n"
        "StripSoftCR: No\nBeepOnPers: No\nUseLynxNav: Yes\nReOnReplies: Yes\n"
        "QuoteWrapCols: 78\nMaxLines: 0\noutCharset: iso-8859-1\nUseQPMailHead: Yes\n"
        "UseQPNewsHead: Yes\nUseQPMail: Yes\nUseQPNews: No\nExpertMode: No\nIgnoreNDX: No\n"
        "Mouse: No\n";
    return rc;
}

// The exit status tells how far mm got: 0 after all the texts were seen, 2 when one did not appear
// within 15 seconds, 3 when mm ended first. Braces keep Tcl from substituting inside the paths,
// and -exact keeps the texts from being read as patterns. The `--` before "-" stops send from
// taking the dash as an option, and the short sleeps stand in for a text to wait on between the
// two climbs.
std::string ExpectScript(const std::string& home, const std::string& packet) {
    return "set timeout 15\n"
           "set env(HOME) {" +
           home +
           "}\n"
           "set env(TERM) vt100\nset env(LINES) 25\nset env(COLUMNS) 80\n"
           "proc need {text} {\n"
           "  expect {\n"
           "    -exact $text {}\n"
           "    timeout { puts \"\\nMISSING: $text\"; exit 2 }\n"
           "    eof { puts \"\\nENDED BEFORE: $text\"; exit 3 }\n"
           "  }\n"
           "}\n"
           "spawn -noecho mm {" +
           packet +
           "}\n"
           "need {Existing replies found}\n"
           "send \"\\r\"\n"
           "need {Letters written by you}\n"
           "send -- \"-\"\nsleep 0.3\nsend -- \"-\"\nsleep 0.3\n"
           "send \"\\r\"\n"
           "need {Welcome}\n"
           "send \"\\r\"\n"
           "need {Re: Welcome}\n"
           "need {Thanks for the welcome!}\n"
           "need {Glad to be here.}\n"
           "puts \"\\nREAD BACK\"\n"
           "close\nwait\nexit 0\n";
}

TEST_F(PacketFixture, multimail_ReadsBackTheReplyWeExportedForVision3) {
    if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    if (!OnPath("mm") || !OnPath("expect")) GTEST_SKIP() << "multimail (mm) or expect missing";

    // Our side: answer "Welcome" and export the reply packet.
    ASSERT_TRUE(LoadPacket(m_session, Download("vision3/VISION3.QWK")));
    QwkReader& r = m_session.reader;
    // The index must be loaded before a position is set; position 0 of conference 1 is the message
    // "Welcome".
    ASSERT_EQ(r.LoadConferenceIndex(1), 2);
    r.SetPosition(0);
    ASSERT_TRUE(r.ReadQwkMessage());
    // WriteReply takes the body from MSG.TMP in the work directory, so this file has to exist
    // before the call.
    WriteAll(Work() + "/MSG.TMP", "Thanks for the welcome!\r\nGlad to be here.\r\n");
    ReplyFields f{.from = "TestUser",
                  .to = r.Header().from,
                  .subject = "Re: Welcome",
                  .conference = 1,
                  .answered = DecimalField(r.Header().number)};
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &f.when);
    ASSERT_EQ(WriteReply(r, f), 1);
    // The fixture answers No by default, which would keep the reply in the packet and leave no
    // VISION3.REP to test.
    m_boxes.answers = {ov::platform::kIdYes};
    ASSERT_TRUE(ClosePacket(m_session));
    std::string rep = m_session.settings.uploadDirectory + "/VISION3.REP";
    ASSERT_TRUE(std::filesystem::exists(rep));

    // multimail's side: the packet as the board sent it, our reply packet beside it.
    std::string home = m_root / "mmhome";
    for (const char* d : {"/down", "/up", "/save", "/mmail"})
        std::filesystem::create_directories(home + d);
    WriteAll(home + "/.mmailrc", MmailRc(home));
    std::string packet = home + "/down/VISION3.QWK";
    // Copied from the corpus again, because closing the session wrote into the downloaded copy.
    std::filesystem::copy_file(CorpusDir() + "/vision3/VISION3.QWK", packet);
    // The copy may inherit a read-only mode from the corpus; the owner gets read and write access
    // whatever it was.
    std::filesystem::permissions(
        packet, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string theirs = home + "/up/vision3.rep";
    std::filesystem::copy_file(rep, theirs);
    // Two copies made in the same moment could carry equal times, so the reply packet is set two
    // minutes ahead of the packet.
    std::filesystem::last_write_time(
        theirs, std::filesystem::last_write_time(packet) + std::chrono::minutes(2));
    WriteAll(m_root / "read_back.exp", ExpectScript(home, packet));

    std::string log = m_root / "expect.log";
    std::string cmd = "expect -f '" + (m_root / "read_back.exp") + "' > '" + log + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::string out = ReadAll(log);
    // Only the tail is shown: a log of 5000 bytes starts at 2000. The size test keeps the unsigned
    // subtraction from wrapping on a shorter log.
    EXPECT_EQ(rc, 0) << "multimail did not show the reply; the last screen bytes:\n"
                     << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    // The script prints this after its last expected text, so it confirms that the whole dialogue
    // ran.
    EXPECT_NE(out.find("READ BACK"), std::string::npos);
}

}  // namespace
}  // namespace ov::qwk::test
