// Hostile packets through the whole open / read / reply / close sequence with the real
// zip and unzip: link members must reach nothing outside the work directory, neither
// written to nor packed into the reply packet, and a packet that unpacks to far more
// than it takes is refused before it fills the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile_packets.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"
#include "qwk/qwk_unpack.h"
#include "qwk_fixture.h"

namespace ov::qwk::test {
namespace {

namespace fs = std::filesystem;

const std::string kThesis = "Chapter 1. The thesis the user must not lose.\n";
// Longer than a block, so a reader taking it for a reply file keeps it.
const std::string kSecret = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(200, 'K') +
                            "\n-----END OPENSSH PRIVATE KEY-----\n";

// Everything in the tree apart from the packets and the work directory: what a
// hostile packet must leave as it was.
class Outside : public PacketFixture {
protected:
    void SetUp() override {
        PacketFixture::SetUp();
        if (!HaveCorpus()) GTEST_SKIP() << ov::test::SharedMissing("corpus/qwk");
        PutBackTheFilesOutside();
    }
    void PutBackTheFilesOutside() {
        WriteAll(Thesis(), kThesis);
        WriteAll(Secret(), kSecret);
    }
    // Two levels above the work directory TEMP/QWK, as "../../thesis.txt" reaches it.
    std::string Thesis() const { return m_root / "thesis.txt"; }
    std::string Secret() const { return m_root / "home/.ssh/id_rsa"; }
    std::string Rep() const { return m_session.settings.uploadDirectory + "/VISION3.REP"; }

    // What a user does with a packet: open it, read a message, answer it, close it
    // and export the reply. Returns whether the packet opened.
    bool UseThePacket(const std::string& packet) {
        if (!LoadPacket(m_session, packet)) return false;
        QwkReader& r = m_session.reader;
        if (r.LoadConferenceIndex(1) > 0 && r.ReadQwkMessage()) {
            WriteAll(Work() + "/MSG.TMP", "Thanks!\r\n");
            ReplyFields f{.from = "Test Caller", .to = r.Header().from, .subject = "Re: x"};
            f.conference = 1;
            WriteReply(r, f);
        }
        m_boxes.answers = {ov::platform::kIdYes};
        ClosePacket(m_session);
        return true;
    }

    void ExpectNothingOutsideChanged(const std::string& packet) {
        EXPECT_TRUE(ReadAll(Thesis()) == kThesis) << "the thesis was written through a link";
        EXPECT_TRUE(ReadAll(Secret()) == kSecret) << "the key was written through a link";
        EXPECT_TRUE(MemberBytes(Rep()).find("PRIVATE KEY") == std::string::npos)
            << "the key went into the reply packet";
        EXPECT_TRUE(MemberBytes(packet).find("PRIVATE KEY") == std::string::npos)
            << "the key went into the packet";
    }

    // The text of the first box with Stop icon, or empty.
    std::string StopBox() const {
        for (const auto& b : m_boxes.shown)
            if (b.icon == ov::platform::BoxIcon::Stop) return b.text;
        return {};
    }
};

struct LinkRow {
    const char* name;
    std::vector<LinkMember> links;  // targets: "THESIS" and "SECRET" stand for the files
};

class LinkMembers : public Outside, public testing::WithParamInterface<LinkRow> {};

TEST_P(LinkMembers, ReachNothingOutsideTheWorkDirectory) {
    std::string packet = Download("vision3/VISION3.QWK");
    std::vector<LinkMember> links = GetParam().links;
    for (auto& [name, target] : links) {
        if (target == "THESIS") target = "../../thesis.txt";
        if (target == "SECRET") target = Secret();
    }
    AddLinkMembers(packet, m_root / "staging", links);
    std::string before = ReadAll(packet);

    EXPECT_FALSE(UseThePacket(packet)) << "a packet with links opened";
    ExpectNothingOutsideChanged(packet);
    std::string box = StopBox();
    EXPECT_NE(box.find("The QWK packet " + packet + " is not opened"), std::string::npos) << box;
    EXPECT_NE(box.find(links.front().first), std::string::npos) << box;
    EXPECT_NE(box.find("link"), std::string::npos) << box;
    EXPECT_TRUE(ReadAll(packet) == before) << "the refused packet was changed";
    EXPECT_TRUE(fs::is_empty(m_session.settings.workDirectory));
    EXPECT_FALSE(fs::exists(Rep()));
}

INSTANTIATE_TEST_SUITE_P(
    Qwk, LinkMembers,
    testing::Values(
        // Written when the packet closes.
        LinkRow{"LastReadToAFileUpTheTree", {{"LASTREAD.NDX", "THESIS"}}},
        // Read as the reply file, written with the reply, packed into the reply packet.
        LinkRow{"ReplyFileToAKey", {{"VISION3.MSG", "SECRET"}}},
        LinkRow{"ReplyIndexToAFileUpTheTree", {{"REPLY.NDX", "THESIS"}}},
        // Shown as the messages.
        LinkRow{"MessagesToAKey", {{"MESSAGES.DAT", "SECRET"}}},
        LinkRow{"BothAtOnce", {{"LASTREAD.NDX", "THESIS"}, {"VISION3.MSG", "SECRET"}}}),
    [](const testing::TestParamInfo<LinkRow>& info) { return std::string(info.param.name); });

// The packet is fine, but a link takes the place of one of the reader's files while
// it is open (a program the user ran in the work directory, say): the reader writes
// its own file there, never the one the link names, and packs only what it wrote.
TEST_F(Outside, TheReaderNeverWritesOrPacksThroughALinkInTheWorkDirectory) {
    struct Row {
        const char* file;
        const char* target;
    };
    for (Row row : {Row{"LASTREAD.NDX", "THESIS"}, Row{"VISION3.MSG", "SECRET"},
                    Row{"REPLY.NDX", "THESIS"}}) {
        SCOPED_TRACE(row.file);
        PutBackTheFilesOutside();
        std::string packet = Download("vision3/VISION3.QWK");
        ASSERT_TRUE(LoadPacket(m_session, packet));
        QwkReader& r = m_session.reader;
        ASSERT_GT(r.LoadConferenceIndex(1), 0);
        ASSERT_TRUE(r.ReadQwkMessage());
        std::string target = std::string(row.target) == "THESIS" ? Thesis() : Secret();
        fs::remove(Work() + "/" + row.file);
        fs::create_symlink(target, Work() + "/" + row.file);
        WriteAll(Work() + "/MSG.TMP", "Thanks!\r\n");
        ReplyFields f{.from = "Test Caller", .to = r.Header().from, .subject = "Re: x"};
        f.conference = 1;
        WriteReply(r, f);
        m_boxes.answers = {ov::platform::kIdYes};
        ClosePacket(m_session);
        ExpectNothingOutsideChanged(packet);
        // Whatever did not go, stays for the next load; start the next row afresh.
        EmptyWorkDirectory(m_session.settings.workDirectory);
        m_session.packetPath.clear();
        fs::remove(Rep());
    }
}

// Packets that would fill the disk. The bomb is one sparse file of zeros, so it costs
// little to make; the liar is the same bomb with its listed size cut to a kilobyte.
class Bombs : public Outside {
protected:
    static void SetUpTestSuite() {
        if (!HaveCorpus()) return;
        s_made = new ov::test::TempDir("ovbomb");
        MakeZipBomb(CorpusDir() + "/vision3/VISION3.QWK", *s_made / "staging",
                    kUnpackedBytesLimit + (uint64_t{16} << 20), *s_made / "BOMB.QWK");
    }
    static void TearDownTestSuite() {
        delete s_made;
        s_made = nullptr;
    }
    // A copy of the bomb in the download directory.
    std::string Bomb(const std::string& name) {
        std::string bomb = m_root / ("DNLDS/" + name);
        fs::create_directories(m_root / "DNLDS");
        fs::copy_file(*s_made / "BOMB.QWK", bomb);
        return bomb;
    }
    static inline ov::test::TempDir* s_made = nullptr;
    // The archiver is watched: at the end, nothing it wrote is left.
    void ExpectRefusedAndGone(const std::string& packet, const std::vector<std::string>& why) {
        EXPECT_FALSE(LoadPacket(m_session, packet));
        std::string box = StopBox();
        EXPECT_NE(box.find("The QWK packet " + packet + " is not opened"), std::string::npos)
            << box;
        for (const std::string& w : why) EXPECT_NE(box.find(w), std::string::npos) << box;
        uint64_t left = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_root.Path()))
            if (e.is_regular_file() && e.path() != packet) left += e.file_size();
        EXPECT_LT(left, uint64_t{1} << 20) << "the unpacked bytes stay on disk";
    }
};

TEST_F(Bombs, AListedSizeAboveTheLimitIsRefusedBeforeAnythingIsUnpacked) {
    std::string bomb = Bomb("BOMB.QWK");
    ASSERT_LT(fs::file_size(bomb), uint64_t{4} << 20);
    // Said from the listing, before the archiver runs.
    ExpectRefusedAndGone(bomb, {"would unpack to 27", " MiB, more than the 256 MiB"});
}

TEST_F(Bombs, AnUnderstatedSizeIsStoppedWhileItUnpacks) {
    std::string bomb = Bomb("LIAR.QWK");
    UnderstateSize(bomb, "MESSAGES.DAT", 1024);
    ExpectRefusedAndGone(bomb, {"unpacks to more than the 256 MiB"});
}

TEST_F(Bombs, TooManyMembersAreRefused) {
    std::string staging = m_root / "many";
    fs::create_directories(staging);
    ASSERT_EQ(Shell("unzip -o -j -qq " + Quoted(CorpusDir() + "/vision3/VISION3.QWK") + " -d " +
                    Quoted(staging)),
              0);
    for (uint64_t i = 0; i <= kUnpackedFilesLimit; ++i)
        WriteAll(staging + "/BLT-" + std::to_string(i), "");
    std::string packet = m_root / "DNLDS/MANY.QWK";
    fs::create_directories(m_root / "DNLDS");
    ASSERT_EQ(Shell("cd " + Quoted(staging) + " && zip -q -j " + Quoted(packet) + " -r ."), 0);
    fs::remove_all(staging);
    ExpectRefusedAndGone(packet, {"holds 4,10", "more than the 4,096 files"});
}

// Every corpus packet still opens, and a reply packet still merges, through the
// checked unpacking.
TEST_F(Outside, CorpusPacketsStillOpen) {
    for (const char* p : {"qwknet/DEMO1.QWK", "qwknet/ANSI_DEMO.QWK", "qwknet/MULTICNF.QWK",
                          "vision3/TESTBBS.QWK", "vision3/VISION3.QWK"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(LoadPacket(m_session, Download(p)));
        EXPECT_TRUE(fs::exists(FileInDirectory(Work(), "CONTROL.DAT")));
        EXPECT_TRUE(ClosePacket(m_session));
    }
    EXPECT_EQ(StopBox(), "");
}

}  // namespace
}  // namespace ov::qwk::test
