// Replies from MSG.TMP to the reply packet and back into the packet, with the real zip
// and unzip; what we write is read back by the independent reader of qwk_check.h.
#include <gtest/gtest.h>

#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"
#include "qwk_check.h"
#include "qwk_fixture.h"

namespace ov::qwk::test {
namespace {

// Follows a reply through its whole life. WriteReply turns MSG.TMP into a message file and an
// index in the work directory, ClosePacket exports them to VISION3.REP or keeps them in the
// packet, and LoadPacket brings kept ones back. Each test starts with the packet already loaded
// and must script its answer to the export prompt before it closes. Results are judged from the
// files on disk, the boxes shown and a second, independent parser.
class Replies : public PacketFixture {
protected:
    void SetUp() override {
        // The base class sets the directories and the scripted boxes that LoadPacket relies on, so
        // it goes first.
        PacketFixture::SetUp();
        // A skip in SetUp returns at once and the test body does not run, so no test works on a
        // session without a packet.
        if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
        m_packet = Download("vision3/VISION3.QWK");
        ASSERT_TRUE(LoadPacket(m_session, m_packet));
    }

    // Answers the first message of conference 1 ("Welcome" from TestUser).
    void Reply(const std::string& text, const std::string& subject = "Re: Welcome") {
        QwkReader& r = m_session.reader;
        ASSERT_EQ(r.LoadConferenceIndex(1), 2);
        r.SetPosition(0);
        ASSERT_TRUE(r.ReadQwkMessage());
        WriteAll(Work() + "/MSG.TMP", text);
        ReplyFields f{.from = m_session.settings.userName,
                      .to = r.Header().from,
                      .subject = subject,
                      .conference = 1,
                      .answered = DecimalField(r.Header().number)};
        // A fixed date keeps the result predictable: years count from 1900 and months from 0, so
        // 126, 11 and 22 become 12-22-26.
        f.when.tm_year = 126;
        f.when.tm_mon = 11;
        f.when.tm_mday = 22;
        // The result is 1 for a later reply as well as for the first, so it means success and not
        // a number of replies. A failed assertion here leaves only this helper, and the calling
        // test goes on.
        ASSERT_EQ(WriteReply(r, f), 1);
    }

    std::string Rep() const { return m_session.settings.uploadDirectory + "/VISION3.REP"; }

    qwkcheck::ReplyFile RepContents() {
        return qwkcheck::ReadReplyFile(ReadAll(Unpack(Rep()) + "/VISION3.MSG"));
    }

    std::string m_packet;
};

TEST_F(Replies, ExportedReplyReadsBackFieldByField) {
    Reply("Thanks!\r\nSee you.\r\n");
    m_boxes.answers = {ov::platform::kIdYes};
    ASSERT_TRUE(ClosePacket(m_session));
    EXPECT_EQ(BoxesCaptioned("Exporting Message(s)"), 1);

    qwkcheck::ReplyFile rep = RepContents();
    // The streamed text is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(rep.problems.empty()) << rep.problems.front();
    EXPECT_EQ(rep.firstBlock, "VISION3");
    ASSERT_EQ(rep.messages.size(), 1u);
    const qwkcheck::Message& m = rep.messages[0];
    EXPECT_EQ(m.status, ' ');
    EXPECT_EQ(m.number, "1");
    EXPECT_EQ(m.conference, 1);
    EXPECT_EQ(m.date, "12-22-26");
    // The reply is addressed to the From field of the message it answers.
    EXPECT_EQ(m.to, "SysOp");
    EXPECT_EQ(m.from, "Test Caller");
    EXPECT_EQ(m.subject, "Re: Welcome");
    EXPECT_EQ(m.reference, "1");
    // 225 is the value QWK defines for an active message.
    EXPECT_EQ(m.active, 225);
    EXPECT_EQ(m.logical, 0);
    // One header block and one text block: the four lines with their line ends take 8 + 9 + 1 + 22
    // = 40 bytes, which fits in 128.
    EXPECT_EQ(m.blockCount, 2);
    // WriteReply adds an empty line and the reader's own signature line below the text from
    // MSG.TMP.
    EXPECT_EQ(m.lines,
              (std::vector<std::string>{"Thanks!", "See you.", "", "___ Orvane QWK Reader"}));

    // The packet got the emptied reply files and the last-read table back.
    std::string back = Unpack(m_packet);
    // Zero length marks the replies as exported. The next load then finds none, and they are not
    // sent twice.
    EXPECT_EQ(std::filesystem::file_size(back + "/VISION3.MSG"), 0u);
    EXPECT_EQ(std::filesystem::file_size(back + "/REPLY.NDX"), 0u);
    EXPECT_EQ(std::filesystem::file_size(back + "/LASTREAD.NDX"), 4096u);
    EXPECT_TRUE(std::filesystem::is_empty(m_session.settings.workDirectory));
}

TEST_F(Replies, ReplyIndexPointsAtEachReplysHeader) {
    Reply("one\r\n");
    Reply(std::string(300, 'x') + "\r\n");
    Reply("three\r\n");
    std::vector<long> ndx = qwkcheck::ReadIndex(ReadAll(Work() + "/REPLY.NDX"));
    // Each entry is the previous one plus the blocks of that reply. The first takes 2 blocks, so
    // the second starts at 4; its 300 characters need three text blocks and a header, so the third
    // starts at 4 + 4 = 8.
    EXPECT_EQ(ndx, (std::vector<long>{2, 4, 8}));
    QwkReader& r = m_session.reader;
    ASSERT_EQ(r.LoadConferenceIndex(kReplyArea), 3);
    r.SetPosition(2);
    ASSERT_TRUE(r.ReadQwkMessage());
    EXPECT_EQ(r.Lines().front(), "three");
    // MSG.TMP is used up by a successful WriteReply, so an old text cannot end up in the next
    // reply.
    EXPECT_FALSE(std::filesystem::exists(Work() + "/MSG.TMP"));
}

TEST_F(Replies, NoAtTheExportPromptKeepsTheRepliesInThePacket) {
    Reply("kept for later\r\n");
    m_boxes.answers = {ov::platform::kIdNo};
    // Declining the export is a normal way to close, so the result is still true.
    ASSERT_TRUE(ClosePacket(m_session));
    EXPECT_FALSE(std::filesystem::exists(Rep()));
    ASSERT_TRUE(LoadPacket(m_session, m_packet));
    QwkReader& r = m_session.reader;
    ASSERT_EQ(r.CountIndexEntries(kReplyArea), 1);
    r.LoadConferenceIndex(kReplyArea);
    ASSERT_TRUE(r.ReadQwkMessage());
    EXPECT_EQ(r.Header().subject, "Re: Welcome");
    EXPECT_EQ(r.Lines().front(), "kept for later");
}

TEST_F(Replies, TwoExportsWithoutAnUploadKeepBothReplies) {
    Reply("first export\r\n", "Re: one");
    m_boxes.answers = {ov::platform::kIdYes};
    ASSERT_TRUE(ClosePacket(m_session));
    ASSERT_TRUE(LoadPacket(m_session, m_packet));
    // The first reply now lives only in VISION3.REP. The second export therefore has to read that
    // file and add to it.
    EXPECT_EQ(m_session.reader.CountIndexEntries(kReplyArea), 0);
    Reply("second export\r\n", "Re: two");
    m_boxes.answers = {ov::platform::kIdYes};
    ASSERT_TRUE(ClosePacket(m_session));

    qwkcheck::ReplyFile rep = RepContents();
    EXPECT_TRUE(rep.problems.empty()) << rep.problems.front();
    ASSERT_EQ(rep.messages.size(), 2u);
    // The waiting reply stays in front and the new one is appended.
    EXPECT_EQ(rep.messages[0].subject, "Re: one");
    EXPECT_EQ(rep.messages[1].subject, "Re: two");
    EXPECT_EQ(rep.messages[1].lines.front(), "second export");
}

TEST_F(Replies, AWaitingReplyPacketWithATitleBlockIsMergedNotReplaced) {
    // Nothing has been exported yet, so the upload directory may not exist and copy_file would
    // fail.
    std::filesystem::create_directories(m_session.settings.uploadDirectory);
    std::filesystem::copy_file(CorpusDir() + "/vision3/VISION3.REP", Rep());
    Reply("mine\r\n", "Re: mine");
    m_boxes.answers = {ov::platform::kIdYes};
    ASSERT_TRUE(ClosePacket(m_session));
    qwkcheck::ReplyFile rep = RepContents();
    ASSERT_EQ(rep.messages.size(), 2u) << (rep.problems.empty() ? "" : rep.problems.front());
    // The waiting file opens with a title text in its first block. The merged file is written anew
    // and carries the BBSID there.
    EXPECT_EQ(rep.firstBlock, "VISION3");
    EXPECT_EQ(rep.messages[0].subject, "Re: Welcome");  // the corpus reply
    EXPECT_EQ(rep.messages[0].from, "TestUser");
    EXPECT_EQ(rep.messages[1].subject, "Re: mine");
}

TEST_F(Replies, ATruncatedWaitingReplyPacketIsReportedAndLeftAsItWas) {
    std::filesystem::create_directories(m_session.settings.uploadDirectory);
    std::filesystem::copy_file(CorpusDir() + "/vision3/malformed/TRUNCATED.REP", Rep());
    std::string before = ReadAll(Rep());
    Reply("mine\r\n");
    m_boxes.answers = {ov::platform::kIdYes};
    // A waiting packet that cannot be read stops the export but not the closing, which still
    // succeeds.
    ASSERT_TRUE(ClosePacket(m_session));
    // Compared byte for byte: the damaged file may hold replies of the user, so it must not be
    // rewritten.
    EXPECT_EQ(ReadAll(Rep()), before);
    bool told = false;
    for (const auto& b : m_boxes.shown) told |= b.text.find("truncated") != std::string::npos;
    EXPECT_TRUE(told);
    // The reply went into the packet instead.
    ASSERT_TRUE(LoadPacket(m_session, m_packet));
    EXPECT_EQ(m_session.reader.CountIndexEntries(kReplyArea), 1);
}

TEST_F(Replies, ArchiverFailingAtStoringTheRepliesKeepsThemUntilTheNextLoad) {
    // An archiver that works except on its second call (storing the reply file into
    // the packet, after the export to the reply packet).
    std::string counter = m_root / "calls";
    std::string script = m_root / "zip-once-broken";
    // Each call is a new process, so the count is kept in a file. The second call exits with 3
    // before it packs anything, and the others hand over to zip through exec, which makes zip's
    // exit status the script's own.
    WriteAll(script, "#!/bin/sh\nn=$(cat '" + counter +
                         "' 2>/dev/null || echo 0)\nn=$((n+1))\n"
                         "echo $n > '" +
                         counter + "'\n[ \"$n\" -eq 2 ] && exit 3\nexec zip \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Set after SetUp has loaded the packet, so the count starts with the packing done by
    // ClosePacket.
    m_session.settings.arcTemplate = script + " -j -q %a %f";

    Reply("do not lose me\r\n");
    m_boxes.answers = {ov::platform::kIdNo};
    EXPECT_FALSE(ClosePacket(m_session));
    EXPECT_EQ(BoxesCaptioned("Return Code Non-Zero"), 1);
    // The work directory must not be emptied after a failed store, because it then holds the only
    // copy of the reply.
    EXPECT_TRUE(std::filesystem::exists(Work() + "/VISION3.MSG"));

    // Loading again first completes the closing sequence, then unpacks.
    m_boxes.answers = {ov::platform::kIdNo};
    // The call count is past 2 by now, so the archiver works again. Finishing the interrupted
    // close asks about the export once more, which is why No is scripted a second time.
    ASSERT_TRUE(LoadPacket(m_session, m_packet));
    ASSERT_EQ(m_session.reader.CountIndexEntries(kReplyArea), 1);
    m_session.reader.LoadConferenceIndex(kReplyArea);
    ASSERT_TRUE(m_session.reader.ReadQwkMessage());
    EXPECT_EQ(m_session.reader.Lines().front(), "do not lose me");
}

TEST_F(Replies, RepliesOfARunThatEndedWithoutClosingAreStoredAtTheNextLoad) {
    Reply("written before a crash\r\n");
    // The two sessions share the same work directory through the settings. The new one has to
    // notice the reply files lying there and store them before it unpacks over them.
    QwkSession next;  // a new run: nothing remembered but the work directory
    next.settings = m_session.settings;
    m_boxes.answers = {ov::platform::kIdNo};
    ASSERT_TRUE(LoadPacket(next, m_packet));
    EXPECT_EQ(next.reader.CountIndexEntries(kReplyArea), 1);
}

TEST_F(Replies, MsgTmpStaysWhenTheReplyIndexCannotBeWritten) {
    // A directory under the index's name makes writing the file fail whatever the user's rights,
    // even for root.
    std::filesystem::create_directory(Work() + "/REPLY.NDX");
    QwkReader& r = m_session.reader;
    WriteAll(Work() + "/MSG.TMP", "precious\r\n");
    EXPECT_EQ(WriteReply(r, {.conference = 1}), 0);
    // The text may be deleted only after both the message and its index entry are written, or a
    // failure would lose what the user typed.
    EXPECT_EQ(ReadAll(Work() + "/MSG.TMP"), "precious\r\n");
}

TEST_F(Replies, LastReadPositionsComeBackWithThePacket) {
    QwkReader& r = m_session.reader;
    r.LoadConferenceIndex(1);
    r.SetPosition(1);
    // The test does not save the position itself, so closing has to put the current one into the
    // table. No reply was written, so no answer is scripted.
    ASSERT_TRUE(ClosePacket(m_session));
    ASSERT_TRUE(LoadPacket(m_session, m_packet));
    EXPECT_EQ(m_session.reader.LoadConferenceIndex(1), 2);
    EXPECT_EQ(m_session.reader.Position(), 1);
}

TEST(ReplyFile, CorpusReplyPacketsReadOrSayWhyNot) {
    if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    ov::test::TempDir dir;
    for (const char* rel : {"vision3/VISION3.REP", "vision3/malformed/TRUNCATED.REP"}) {
        std::string out = dir / std::filesystem::path(rel).stem().string();
        std::filesystem::create_directories(out);
        // This test has no fixture and unpacks by hand. Each archive gets its own directory
        // because both contain a VISION3.MSG.
        std::string cmd = "unzip -o -j -qq '" + CorpusDir() + "/" + rel + "' -d '" + out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string good = ReadAll(dir / "VISION3/VISION3.MSG");
    ReplyFileResult r =
        ParseReplyFile({reinterpret_cast<const uint8_t*>(good.data()), good.size()});
    ASSERT_TRUE(r.file) << r.error;
    EXPECT_EQ(r.file->bbsid, "");  // a "Produced by" title instead of the BBSID
    ASSERT_EQ(r.file->messages.size(), 1u);
    EXPECT_EQ(DecodeHeader(r.file->messages[0].header).subject, "Re: Welcome");

    std::string bad = ReadAll(dir / "TRUNCATED/VISION3.MSG");
    ReplyFileResult t = ParseReplyFile({reinterpret_cast<const uint8_t*>(bad.data()), bad.size()});
    // A reply file cut short gives no partial result: file stays empty and the reason is in error.
    EXPECT_FALSE(t.file);
    EXPECT_NE(t.error.find("truncated"), std::string::npos) << t.error;
}

}  // namespace
}  // namespace ov::qwk::test
