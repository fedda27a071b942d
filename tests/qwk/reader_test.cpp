// Reading unpacked packets: hand-made work directories for the edge cases, then every
// packet of the corpus through the real unzip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "qwk/qwk_files.h"
#include "qwk/qwk_reader.h"
#include "qwk_check.h"
#include "qwk_fixture.h"

namespace ov::qwk::test {
namespace {

// Tests the packet reader at two levels. The first builds a tiny packet from 128-byte blocks,
// encoded headers and index entries, damages one file at a time, and checks what the reader still
// finds; such a test parses control.dat again before it loads an index. The second sends whole
// archives through LoadPacket and unzip, and checks both the parsed data and the message boxes
// shown. Between them, the work directory functions are tested alone, including the paths they
// must refuse.
std::string Block128(std::string s, char fill = ' ') {
    s.resize(128, fill);
    return s;
}

// The block count includes the header itself, so a message with one block of text passes 2.
// Number, date and names are the same for each header, which leaves the subject to tell messages
// apart.
std::string Header(int conference, const std::string& subject, int blocks) {
    QwkHeader h;
    h.number = "1";
    h.date = "01-02-93";
    h.time = "12:00";
    h.to = "ALL";
    h.from = "SYSOP";
    h.subject = subject;
    h.blocks = std::to_string(blocks);
    h.conference = static_cast<uint16_t>(conference);
    Block b = EncodeHeader(h);
    return std::string(b.begin(), b.end());
}

// Block numbers count from 1. Nothing is checked here, so tests can also write entries that point
// at a wrong block or past the end.
std::string Ndx(std::initializer_list<int> blocks) {
    std::string out;
    for (int b : blocks) {
        auto e = EncodeNdxEntry({b, 0});
        out.append(e.begin(), e.end());
    }
    return out;
}

// A work directory written by hand: conference 0 with three messages of one text
// block each, at blocks 2, 4 and 6; names in lower case.
class HandMadePacket : public testing::Test {
protected:
    void SetUp() override {
        // HAND on the fifth line is the BBSID, which also names the reply file HAND.MSG. The
        // eleventh line is the number of conferences minus one, so 0 announces the single pair
        // that follows: number 0, name Main.
        WriteAll(
            m_dir / "control.dat",
            "Board\r\nCity\r\n555\r\nSysop\r\n0,HAND\r\n01-01-1993,12:00\r\nME\r\n\r\n0\r\n3\r\n"
            "0\r\n0\r\nMain\r\nwelcome\r\n");
        // The title fills block 1 whatever its length, so the first header starts at byte 128.
        // Each message then adds a header block and a text block, seven blocks in all.
        std::string msgs = Block128("Produced by hand");
        for (const char* s : {"first", "second", "third"})
            msgs += Header(0, s, 2) + Block128(std::string("text of ") + s + "\xE3");
        WriteAll(m_dir / "messages.dat", msgs);
        WriteAll(m_dir / "000.ndx", Ndx({2, 4, 6}));
        m_reader.SetWorkDirectory(m_dir.Path());
        ASSERT_TRUE(m_reader.ParseControlDat()) << m_reader.Error();
    }
    ov::test::TempDir m_dir;
    QwkReader m_reader;
};

TEST_F(HandMadePacket, BlockTwoIsTheHeaderAtByte128) {
    ASSERT_EQ(m_reader.LoadConferenceIndex(0), 3);
    // With no last-read table in the directory, loading leaves the position at the first entry:
    // block 2, at byte (2 - 1) * 128.
    EXPECT_EQ(m_reader.EntryBlock(0), 2);
    ASSERT_TRUE(m_reader.ReadQwkMessage());
    EXPECT_EQ(m_reader.Header().subject, "first");
    // The blanks that pad the block after the 227 line end must not turn into a second line.
    EXPECT_EQ(m_reader.Lines(), std::vector<std::string>{"text of first"});
}

TEST_F(HandMadePacket, LastReadPastTheEndShowsTheLastMessage) {
    // Position 40 is stored as the last read of conference 0, which has only positions 0 to 2.
    // Loading the index picks the stored value up and limits it to 2.
    m_reader.SetPosition(40);
    m_reader.SaveLastRead(0);
    ASSERT_EQ(m_reader.LoadConferenceIndex(0), 3);
    EXPECT_EQ(m_reader.Position(), 2);
    ASSERT_TRUE(m_reader.ReadQwkMessage());
    EXPECT_EQ(m_reader.Header().subject, "third");
}

// Each conference has two bytes, low byte first. For conference 7 the value 0x0102 goes to bytes
// 14 and 15 as 02 and 01.
TEST_F(HandMadePacket, LastReadTableIsFourKilobytesWithTheEntryAt2n) {
    m_reader.SetPosition(0x0102);
    m_reader.SaveLastRead(7);
    // Entry 2001 would sit at byte 4002, still inside the 4096 bytes, so the limit goes by
    // conference number and not by file size. A stored value would show up below as two fewer zero
    // bytes.
    m_reader.SaveLastRead(2001);  // out of the table: ignored
    ASSERT_TRUE(m_reader.WriteLastRead());
    std::string bytes = ReadAll(m_dir / "LASTREAD.NDX");
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes[14], 0x02);
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'), 4094);
    // A second reader on the same directory shows that the value comes from the file and not from
    // memory.
    QwkReader other(m_dir.Path());
    other.LoadLastRead();
    EXPECT_EQ(other.LastRead(7), 0x0102);
}

// A missing index counts as an empty area, and reading a message with no entries loaded fails
// instead of returning an earlier one.
TEST_F(HandMadePacket, NoPersonalIndexMeansNoPersonalMessages) {
    EXPECT_EQ(m_reader.CountIndexEntries(kPersonalArea), 0);
    EXPECT_EQ(m_reader.LoadConferenceIndex(kPersonalArea), 0);
    EXPECT_FALSE(m_reader.ReadQwkMessage());
}

// One bad entry discards the whole index: in {3, 4} block 4 is a real header, yet all three
// messages are expected. The reader then finds the headers in messages.dat, at blocks 2, 4 and 6.
TEST_F(HandMadePacket, BadIndexEntriesFallBackToTheMessagesThemselves) {
    struct Row {
        const char* name;
        std::string ndx;
    };
    for (const Row& r : {Row{.name = "text block", .ndx = Ndx({3, 4})},
                         Row{.name = "past the end", .ndx = Ndx({2, 90})},
                         Row{.name = "title block", .ndx = Ndx({1})},
                         Row{.name = "zero", .ndx = Ndx({0})}, Row{.name = "missing", .ndx = ""}}) {
        // An empty string stands for no index file at all, so the one left by SetUp or an earlier
        // row is removed.
        if (r.ndx.empty())
            std::filesystem::remove(m_dir / "000.ndx");
        else
            WriteAll(m_dir / "000.ndx", r.ndx);
        ASSERT_TRUE(m_reader.ParseControlDat());
        EXPECT_EQ(m_reader.LoadConferenceIndex(0), 3) << r.name;
        EXPECT_EQ(m_reader.EntryBlock(2), 6) << r.name;
    }
}

TEST_F(HandMadePacket, BlockCountThatRunsPastTheEndIsNotTrusted) {
    std::string msgs = ReadAll(m_dir / "messages.dat");
    // Byte 128 * 5 is the start of block 6, the third header. The replacement is exactly one block
    // long, so the text after it stays in place.
    msgs.replace(128 * 5, 128, Header(0, "third", 999));
    WriteAll(m_dir / "messages.dat", msgs);
    ASSERT_TRUE(m_reader.ParseControlDat());
    ASSERT_EQ(m_reader.LoadConferenceIndex(0), 3);
    m_reader.SetPosition(2);
    ASSERT_TRUE(m_reader.ReadQwkMessage());
    // The header claims 999 blocks in a file of seven, and the text still ends at the one block
    // that is there.
    EXPECT_EQ(m_reader.Lines(), std::vector<std::string>{"text of third"});
}

// Stepping by block counts would go from block 2 straight to block 6 and miss the header at 4. The
// index names 4 directly, so it has to be used even though the counts disagree with it.
TEST_F(HandMadePacket, AnIndexReachesAHeaderThatAnOversizedBlockCountHides) {
    std::string msgs = ReadAll(m_dir / "messages.dat");
    msgs.replace(128, 128, Header(0, "first", 4));  // claims blocks 2..5, over "second"
    WriteAll(m_dir / "messages.dat", msgs);
    ASSERT_TRUE(m_reader.ParseControlDat());
    ASSERT_EQ(m_reader.LoadConferenceIndex(0), 3);
    m_reader.SetPosition(1);
    ASSERT_TRUE(m_reader.ReadQwkMessage());
    EXPECT_EQ(m_reader.Header().subject, "second");
    EXPECT_EQ(m_reader.Lines(), std::vector<std::string>{"text of second"});
}

// Empty reply files are what an export leaves in the packet. Parsing control.dat removes them, and
// the file name comes from the BBSID read there.
TEST_F(HandMadePacket, EmptyReplyFilesLeftByAnExportAreDeletedOnOpening) {
    WriteAll(m_dir / "HAND.MSG", "");
    WriteAll(m_dir / "REPLY.NDX", "");
    ASSERT_TRUE(m_reader.ParseControlDat());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "HAND.MSG"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "REPLY.NDX"));
}

TEST(WorkDirectory, CreatedPrivateAndEmptiedOfFilesOnly) {
    ov::test::TempDir root;
    std::string error;
    // The path to use comes back in the optional; on refusal it is empty and the reason is in
    // error.
    std::optional<std::string> work = PrepareWorkDirectory(root / "TEMP/QWK", &error);
    ASSERT_TRUE(work) << error;
    struct stat st {};
    ASSERT_EQ(::stat(work->c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    WriteAll(*work + "/ONLY.ONE", "x");
    EXPECT_TRUE(EmptyWorkDirectory(*work));
    EXPECT_TRUE(std::filesystem::is_empty(*work));
    // A link inside is removed, not what it points at.
    WriteAll(root / "outside.txt", "keep");
    std::filesystem::create_symlink(root / "outside.txt", *work + "/link");
    std::filesystem::create_directory(*work + "/sub");
    // A subdirectory stays where it is and does not count as a failure, so the result is still
    // true.
    EXPECT_TRUE(EmptyWorkDirectory(*work));
    EXPECT_TRUE(std::filesystem::exists(root / "outside.txt"));
    EXPECT_TRUE(std::filesystem::exists(*work + "/sub"));
}

TEST(WorkDirectory, TheCurrentDirectoryOrHomeIsNeverEmptied) {
    ov::test::TempDir root;
    WriteAll(root / "keep.txt", "x");
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME points at the temporary directory for this one call, which makes that directory the
    // home to be refused. It is put back before the next check, so later code in this process does
    // not see the change.
    setenv("HOME", root.Path().c_str(), 1);
    EXPECT_FALSE(EmptyWorkDirectory(root.Path()));
    setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
    std::string error;
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat("/", &before), 0);
    EXPECT_FALSE(PrepareWorkDirectory("/", &error));
    EXPECT_FALSE(error.empty());
    // Refused before anything touched it: the root keeps its mode.
    ASSERT_EQ(::stat("/", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// --- The corpus through unzip -----------------------------------------------------------
struct CorpusCase {
    // Path below corpus/qwk; its file name without the extension also becomes the test name.
    const char* packet;
    const char* board;
    const char* bbsid;
    int conferences;
    int conference;  // an area to read
    int count;       // its messages
    // The subject field of a header is 25 bytes wide, so a longer subject is expected cut, as in
    // "This is a very long subje".
    const char* firstSubject;
    const char* welcome;
    // Entries expected in the personal index; 0 also covers a packet that has none.
    int personal;
};

const CorpusCase kCorpus[] = {
    {.packet = "qwknet/DEMO1.QWK",
     .board = "Demo BBS",
     .bbsid = "DEMO1",
     .conferences = 1,
     .conference = 0,
     .count = 1,
     .firstSubject = "TEST MESSAGE",
     .welcome = "",
     .personal = 0},
    {.packet = "qwknet/ANSI_DEMO.QWK",
     .board = "ANSI Demo BBS",
     .bbsid = "ANSIDEMO",
     .conferences = 1,
     .conference = 0,
     .count = 1,
     .firstSubject = "ANSI in body",
     .welcome = "WELCOME.ANS",
     .personal = 0},
    // Its 001.NDX points at blocks 5 and 9; the headers are at 4 and 6 of 7 blocks.
    {.packet = "qwknet/MULTICNF.QWK",
     .board = "MultiConf Demo BBS",
     .bbsid = "MULTICNF",
     .conferences = 2,
     .conference = 1,
     .count = 2,
     .firstSubject = "Hello",
     .welcome = "",
     .personal = 0},
    {.packet = "vision3/TESTBBS.QWK",
     .board = "Another Fine ViSiON/3 BBS",
     .bbsid = "TESTBBS",
     .conferences = 2,
     .conference = 1,
     .count = 1,
     .firstSubject = "This is a very long subje",
     .welcome = "HELLO",
     .personal = 0},
    {.packet = "vision3/VISION3.QWK",
     .board = "ViSiON/3 BBS",
     .bbsid = "VISION3",
     .conferences = 2,
     .conference = 1,
     .count = 2,
     .firstSubject = "Welcome",
     .welcome = "HELLO",
     .personal = 1},
};

class CorpusPacket : public PacketFixture, public testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusPacket, LoadsThroughUnzip) {
    if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    const CorpusCase& c = GetParam();
    // On failure the text of the last message box is printed, since that is where LoadPacket gives
    // its reason.
    ASSERT_TRUE(LoadPacket(m_session, Download(c.packet)))
        << (m_boxes.shown.empty() ? "" : m_boxes.shown.back().text);
    QwkReader& r = m_session.reader;
    EXPECT_EQ(r.Control().boardName, c.board);
    EXPECT_EQ(r.Control().bbsid, c.bbsid);
    EXPECT_EQ(static_cast<int>(r.Control().conferences.size()), c.conferences);
    EXPECT_EQ(r.Control().welcomeFile, c.welcome);
    EXPECT_EQ(r.CountIndexEntries(kPersonalArea), c.personal);
    EXPECT_EQ(r.CountIndexEntries(kReplyArea), 0);
    ASSERT_EQ(r.LoadConferenceIndex(c.conference), c.count);
    ASSERT_TRUE(r.ReadQwkMessage());
    EXPECT_EQ(r.Header().subject, c.firstSubject);
    EXPECT_FALSE(r.Lines().empty());
    // Reads each position, not just the first, to prove that every index entry leads to a header
    // of this conference.
    for (int p = 0; p < c.count; ++p) {
        r.SetPosition(p);
        EXPECT_TRUE(r.ReadQwkMessage()) << p;
        EXPECT_EQ(HeaderConference(r.Header()), c.conference);
    }
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Test names may not contain a slash or a dot, and underscores are best avoided, so
// qwknet/ANSI_DEMO.QWK becomes ANSIDEMO.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPacket, testing::ValuesIn(kCorpus), [](const auto& info) {
    std::string n = std::filesystem::path(info.param.packet).stem().string();
    std::erase(n, '_');
    return n;
});

TEST_F(PacketFixture, MultiConferenceIndexBesideTheHeadersIsReplacedByThem) {
    if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
    ASSERT_TRUE(LoadPacket(m_session, Download("qwknet/MULTICNF.QWK")));
    // The index itself, read independently: blocks 5 and 9.
    std::vector<long> ndx = qwkcheck::ReadIndex(ReadAll(FileInDirectory(Work(), "001.NDX")));
    // Confirms that the packet's own index really is wrong; otherwise the blocks 4 and 6 below
    // would prove nothing about the fallback.
    EXPECT_EQ(ndx, (std::vector<long>{5, 9}));
    ASSERT_EQ(m_session.reader.LoadConferenceIndex(1), 2);
    EXPECT_EQ(m_session.reader.EntryBlock(0), 4);
    EXPECT_EQ(m_session.reader.EntryBlock(1), 6);
    m_session.reader.SetPosition(1);
    ASSERT_TRUE(m_session.reader.ReadQwkMessage());
    EXPECT_EQ(m_session.reader.Header().subject, "Re: Hello");
    EXPECT_EQ(m_session.reader.Lines().back(), "End.");
}

TEST_F(PacketFixture, APacketThatIsNoArchiveSaysWhy) {
    WriteAll(m_root / "DNLDS/BAD.QWK", "this is not a zip file");
    EXPECT_FALSE(LoadPacket(m_session, m_root / "DNLDS/BAD.QWK"));
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].caption, "Return Code Non-Zero");
    // 9 is the exit status unzip gives when it finds no zip archive in the file, and the box must
    // pass it on.
    EXPECT_NE(m_boxes.shown[0].text.find("returned 9"), std::string::npos) << m_boxes.shown[0].text;
    EXPECT_TRUE(std::filesystem::is_empty(m_session.settings.workDirectory));
}

TEST_F(PacketFixture, AMissingPacketOrADirectorySaysWhyBeforeAnyArchiverRuns) {
    std::filesystem::create_directories(m_root / "DNLDS/DIR.QWK");
    const struct {
        std::string packet;
        std::string why;
    } rows[] = {
        {.packet = m_root / "DNLDS/MISSING.QWK", .why = "No such file or directory"},
        {.packet = m_root / "DNLDS/DIR.QWK", .why = "it is a directory"},
    };
    for (const auto& row : rows) {
        // The boxes pile up over the life of the fixture, so they are cleared to let each row
        // expect exactly one.
        m_boxes.shown.clear();
        EXPECT_FALSE(LoadPacket(m_session, row.packet)) << row.packet;
        ASSERT_EQ(m_boxes.shown.size(), 1u) << row.packet;
        EXPECT_EQ(m_boxes.shown[0].text,
                  "The QWK packet " + row.packet + " cannot be opened: " + row.why + ".");
        EXPECT_FALSE(m_session.loaded);
    }
}

// The BBSID becomes part of the reply file's name, so "../x" would lead out of the work directory.
// The packet unpacks well and is refused only when control.dat is parsed, hence the check that the
// work directory is empty again.
TEST_F(PacketFixture, APacketWithABadBbsidIsRefusedAndLeavesNothing) {
    std::string dir = m_root / "make";
    WriteAll(dir + "/CONTROL.DAT",
             "B\r\nC\r\nP\r\nS\r\n1,../x\r\nD\r\nU\r\n\r\n0\r\n0\r\n0\r\n0\r\nMain\r\n");
    std::string zip = "cd '" + dir + "' && zip -q -j '" + (m_root / "BAD.QWK") + "' CONTROL.DAT";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    EXPECT_FALSE(LoadPacket(m_session, m_root / "BAD.QWK"));
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("../x"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(m_session.settings.workDirectory));
}

}  // namespace
}  // namespace ov::qwk::test
