// Hostile packets through the whole open / read / reply / close sequence with the real
// zip and unzip: link members must reach nothing outside the work directory, neither
// written to nor packed into the reply packet, and a packet that unpacks to far more
// than it takes is refused before it fills the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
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

void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.name; }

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

// Another archiver (tar, as a user may set) gets no listing read in advance: what it
// made is checked once it has run, before the reader uses any of it.
TEST_F(Outside, WhatAnotherArchiverMadeIsCheckedBeforeItIsUsed) {
    m_session.settings.unarcTemplate = "tar -xf %f -C %d";
    struct Row {
        const char* make;  // run in a directory holding the packet's files
        const char* said;
    };
    for (Row row : {Row{"ln -sf ../../thesis.txt LASTREAD.NDX",
                        "it holds LASTREAD.NDX, a symbolic link to ../../thesis.txt"},
                    Row{"ln -sf ../../thesis.txt CONTROL.DAT", "a symbolic link"},
                    Row{"mkfifo VISION3.MSG", "it holds VISION3.MSG, which is no plain file"},
                    Row{"ln -f CONTROL.DAT LASTREAD.NDX", ", a hard link to another file"}}) {
        SCOPED_TRACE(row.make);
        m_boxes.shown.clear();
        std::string staging = m_root / "tarred";
        fs::remove_all(staging);
        fs::create_directories(staging);
        ASSERT_EQ(Shell("unzip -o -j -qq " + Quoted(CorpusDir() + "/vision3/VISION3.QWK") + " -d " +
                        Quoted(staging) + " && cd " + Quoted(staging) + " && " + row.make),
                  0);
        std::string packet = m_root / "DNLDS/TARRED.QWK";
        fs::create_directories(m_root / "DNLDS");
        ASSERT_EQ(Shell("tar -cf " + Quoted(packet) + " -C " + Quoted(staging) + " ."), 0);
        EXPECT_FALSE(UseThePacket(packet));
        ExpectNothingOutsideChanged(packet);
        std::string box = StopBox();
        EXPECT_NE(box.find("The QWK packet " + packet + " is not opened: "), std::string::npos)
            << box;
        EXPECT_NE(box.find(row.said), std::string::npos) << box;
        EXPECT_TRUE(fs::is_empty(m_session.settings.workDirectory));
    }
    // A plain tar packet opens.
    std::string plain = m_root / "DNLDS/PLAIN.QWK";
    ASSERT_EQ(Shell("cd " + Quoted(m_root / "tarred") + " && rm -f LASTREAD.NDX && tar -cf " +
                    Quoted(plain) + " CONTROL.DAT MESSAGES.DAT"),
              0);
    EXPECT_TRUE(LoadPacket(m_session, plain)) << StopBox();
}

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

// Packets that would fill the disk: the 2 MB bomb that unpacks to 2 GiB, listed as
// such, and the same bomb with its listed size cut down.
class Bombs : public Outside {
protected:
    std::string Bomb(const std::string& name) {
        std::string bomb = m_root / ("DNLDS/" + name);
        WriteZipBomb(bomb);
        return bomb;
    }
    struct Refusal {
        uint64_t peakBytes = 0;  // the most the work directory held at once
        double seconds = 0;      // until the packet was refused
    };
    // Opens packet, which must be refused for the reasons why, and leave nothing it
    // unpacked on disk.
    Refusal ExpectRefused(const std::string& packet, const std::vector<std::string>& why) {
        fs::create_directories(m_session.settings.workDirectory);
        PeakDiskUse disk(m_session.settings.workDirectory);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(LoadPacket(m_session, packet));
        Refusal r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakBytes = disk.Stop();
        std::string box = StopBox();
        EXPECT_NE(box.find("The QWK packet " + packet + " is not opened: "), std::string::npos)
            << box;
        for (const std::string& w : why) EXPECT_NE(box.find(w), std::string::npos) << box;
        uint64_t left = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_root.Path()))
            if (e.is_regular_file() && e.path() != packet) left += e.file_size();
        EXPECT_LT(left, uint64_t{1} << 20) << "the unpacked bytes stay on disk";
        return r;
    }
};

// Said from the listing, before the archiver runs: nothing is written.
TEST_F(Bombs, AreRefusedFromTheListingBeforeAnythingIsUnpacked) {
    struct Row {
        uint32_t claimed;  // the size MESSAGES.DAT is listed with; 0: its true size
        const char* said;
    };
    for (Row row :
         {Row{0, "it would unpack to 2,049 MiB, more than the 256 MiB a packet may hold."},
          Row{1024,
              "it lists MESSAGES.DAT as smaller than its packed data, which no "
              "archiver does; its sizes are false."}}) {
        SCOPED_TRACE(row.said);
        m_boxes.shown.clear();
        std::string bomb = Bomb("BOMB.QWK");
        ASSERT_LT(fs::file_size(bomb), uint64_t{5} << 19);
        if (row.claimed) UnderstateSize(bomb, "MESSAGES.DAT", row.claimed);
        Refusal r = ExpectRefused(bomb, {row.said});
        EXPECT_EQ(r.peakBytes, 0u);
        EXPECT_LT(r.seconds, 5.0);
        fs::remove(bomb);
    }
}

// Listed with a size its packed data could have, 4 MiB: unzip runs, and is stopped once
// what it wrote passes the limit, far from the 2 GiB the data holds.
TEST_F(Bombs, AnUnderstatedSizeIsStoppedWhileItUnpacks) {
    std::string bomb = Bomb("LIAR.QWK");
    UnderstateSize(bomb, "MESSAGES.DAT", 4u << 20);
    Refusal r = ExpectRefused(bomb, {"it unpacks to more than the 256 MiB a packet may hold."});
    EXPECT_LT(r.peakBytes, kUnpackedBytesLimit + (uint64_t{64} << 20));
    EXPECT_LT(r.seconds, 30.0);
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
    EXPECT_EQ(ExpectRefused(packet, {"holds 4,10", "more than the 4,096 files"}).peakBytes, 0u);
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

// The listing read before unpacking agrees with what unzip lists, for the corpus
// packets and for ZIP64, self-extractor and link-holding archives (the fuzz seeds).
TEST(ZipListingOfPackets, AgreesWithUnzip) {
    std::vector<std::string> archives;
    std::string seeds = std::string(OV_SOURCE_DIR) + "/tests/qwk/fuzz/corpus/zip/";
    for (const char* seed : {"links.zip", "zip64.zip", "prefixed.zip"})
        archives.push_back(seeds + seed);
    if (HaveCorpus())
        for (const char* p : {"qwknet/DEMO1.QWK", "qwknet/ANSI_DEMO.QWK", "qwknet/MULTICNF.QWK",
                              "vision3/TESTBBS.QWK", "vision3/VISION3.QWK", "vision3/VISION3.REP"})
            archives.push_back(CorpusDir() + "/" + p);
    for (const std::string& a : archives) {
        SCOPED_TRACE(a);
        std::optional<ZipListing> listing = ListZipFile(a);
        ASSERT_TRUE(listing.has_value());
        std::string totals = OutputOf("unzip -Zt " + Quoted(a) + " 2>/dev/null | tail -1");
        unsigned long long files = 0, bytes = 0;
        ASSERT_EQ(
            std::sscanf(totals.c_str(), "%llu file%*[s,] %llu bytes uncompressed", &files, &bytes),
            2)
            << totals;
        EXPECT_EQ(listing->members, files);
        EXPECT_EQ(listing->unpackedBytes, bytes);
        // unzip -Z shows a link member's mode as "lrwxrwxrwx".
        std::string links = OutputOf("unzip -Z " + Quoted(a) + " 2>/dev/null | grep -c '^l'");
        EXPECT_EQ(listing->special.size(), std::stoul(links));
        EXPECT_EQ(listing->understated, "");
    }
    // Not ZIP at all, or nothing but an empty end record.
    EXPECT_FALSE(ListZip(std::span<const uint8_t>()).has_value());
    std::optional<ZipListing> empty = ListZipFile(seeds + "empty.zip");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->members, 0u);
}

}  // namespace
}  // namespace ov::qwk::test
