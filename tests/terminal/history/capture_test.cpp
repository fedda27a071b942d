/*
 * Checks the capture file from opening to closing, against real files in a temporary directory.
 * ToggleCapture opens a file when none is open and otherwise closes it, returning the descriptor
 * or -1. The tests watch places that have to agree: the capture object, the handle and file name
 * in the shared parameter record, and the directory on disk. The caller writes data to the
 * descriptor itself and then reports the size, which the object counts. Other tests use names and
 * directory entries that must be refused, shortened or matched to an existing file.
 */
#include "terminal/history/capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "config/parameter_record.h"
#include "platform/installed.h"

namespace ov::terminal {
namespace {

namespace fs = std::filesystem;
namespace fld = ov::config::fld;

// ToggleCapture and the other free functions take no capture object, so the fixture installs its
// own for each test. m_installed refers to m_capture and so must be declared after it.
class HistoryCapture : public testing::Test {
protected:
    // The parameter record is shared between tests, so the handle, name and directory are set
    // again each time; a name left by one test would otherwise reach the next.
    void SetUp() override {
        m_root = m_temp.Path();
        fs::create_directories(m_root / "CAPTURE");
        auto& prm = ov::config::Prm();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetText(fld::kCaptureFileName, "ORV.CAP");
        prm.SetText(fld::kCaptureDirectory, (m_root / "CAPTURE").string() + "/");
    }
    // A test may end with its capture open. Closing it here comes before the members, and with
    // them the temporary directory, are destroyed.
    void TearDown() override {
        if (CaptureOpen()) ToggleCapture();
    }
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ov::test::TempDir m_temp{"ov_capture_"};
    CaptureFile m_capture;
    ov::platform::ScopedInstall<CaptureFile> m_installed{m_capture};
    fs::path m_root;
};

TEST_F(HistoryCapture, NamedCaptureOpensInCaptureDirectoryAndClosesBackToDefault) {
    int fd = ToggleCapture("LOG.TXT");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(CaptureOpen());
    EXPECT_EQ(ov::config::Prm().Word(fld::kCaptureHandle), fd);
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "LOG.TXT");
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / "LOG.TXT"));
    EXPECT_EQ(CapturePaneText(), "LOG.TXT = 0K");

    // With a file open the same call closes it. The default name goes back into the record, so
    // that a later call without a name opens ORV.CAP and not the last file used.
    EXPECT_EQ(ToggleCapture(), -1);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_EQ(ov::config::Prm().Word(fld::kCaptureHandle), -1);
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "ORV.CAP");
    EXPECT_EQ(CapturePaneText(), "");
}

TEST_F(HistoryCapture, NoNameOpensOrvCap) {
    ASSERT_GE(ToggleCapture(), 0);
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / "ORV.CAP"));
    EXPECT_EQ(CapturePath(), (m_root / "CAPTURE" / "ORV.CAP").string());
}

TEST_F(HistoryCapture, ExistingFileIsAppendedAndShowsKilobytesPresent) {
    {
        std::ofstream out(m_root / "CAPTURE" / "OLD.CAP", std::ios::binary);
        out << std::string(5000, 'o');
    }
    int fd = ToggleCapture("OLD.CAP");
    ASSERT_GE(fd, 0);
    // 5000 / 1024 is 4.88, cut to 4.
    EXPECT_EQ(CaptureStatus().kilobytesPresent, 4u);
    EXPECT_EQ(CaptureStatus().sizeAtOpening, 5000u);
    // The channel writes a block at the current position and reports it.
    std::string block(1025, 'n');
    ASSERT_EQ(::write(fd, block.data(), block.size()), 1025);
    // The write above went straight to the descriptor, so the counter learns of it from this call.
    // 1025 bytes show as 1K.
    NoteCaptureWrite(block.size());
    EXPECT_EQ(CapturePaneText(), "4K Append OLD.CAP 1K");
    ToggleCapture();
    std::string data = Read(m_root / "CAPTURE" / "OLD.CAP");
    EXPECT_EQ(data, std::string(5000, 'o') + block);
}

TEST_F(HistoryCapture, SmallExistingFileHasNoKilobytesPresentButAppends) {
    {
        std::ofstream out(m_root / "CAPTURE" / "ORV.CAP", std::ios::binary);
        out << std::string(1024, 'o');
    }
    ToggleCapture();
    // Exactly 1024 bytes count as 0 kilobytes present, yet the file is not empty, so the pane
    // still says Append.
    EXPECT_EQ(CaptureStatus().kilobytesPresent, 0u);
    EXPECT_EQ(CapturePaneText(), "0K Append ORV.CAP 0K");
}

TEST_F(HistoryCapture, ClosingFlushesTheBlockFirstAndResetsCounters) {
    int fd = ToggleCapture("X.CAP");
    ASSERT_GE(fd, 0);
    NoteCaptureWrite(1025);
    NoteCaptureWrite(2100);
    // 1025 + 2100 is 3125 bytes, or 3 whole kilobytes. These sizes are reported without any write,
    // which is why the file holds just "tail" at the end.
    EXPECT_EQ(CaptureStatus().kilobytesWritten, 3u);
    bool flushed = false;
    SetCaptureBlockFlush([&] {
        // The descriptor must still be open and in the record while the block goes out.
        int h = CaptureDescriptor();
        EXPECT_EQ(h, fd);
        EXPECT_EQ(ov::config::Prm().Word(fld::kCaptureHandle), fd);
        EXPECT_EQ(::write(h, "tail", 4), 4);
        flushed = true;
    });
    ToggleCapture();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(Read(m_root / "CAPTURE" / "X.CAP"), "tail");
    EXPECT_EQ(CaptureStatus().kilobytesWritten, 0u);
}

// The limit counts the extension too, so .TXT is lost here, and the file on disk carries the same
// shortened name as the record.
TEST_F(HistoryCapture, LongNameKeepsTwelveCharacters) {
    ASSERT_GE(ToggleCapture("ABCDEFGHIJKLMNOP.TXT"), 0);
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "ABCDEFGHIJKL");
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / "ABCDEFGHIJKL"));
}

// Names from scripts and phone entries are plain names: nothing outside the capture
// directory is ever opened or created.
struct HostileName {
    const char* name;
    const char* expected;  // the file created in the capture directory
};
void PrintTo(const HostileName& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class HistoryCaptureHostile : public HistoryCapture,
                              public testing::WithParamInterface<HostileName> {};

// What follows the last slash or backslash is kept: "..\..\EVIL.CAP" gives EVIL.CAP. Where no
// usable name remains, as with "..", "" or "sub/", ORV.CAP is opened.
TEST_P(HistoryCaptureHostile, StaysInsideTheCaptureDirectory) {
    ASSERT_GE(ToggleCapture(GetParam().name), 0);
    EXPECT_EQ(fs::path(CapturePath()).parent_path(), m_root / "CAPTURE");
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / GetParam().expected)) << CapturePath();
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), GetParam().expected);
    ToggleCapture();
    // Nothing appeared beside the capture directory.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(m_root)) {
        (void)e;
        ++entries;
    }
    // CAPTURE is the one entry that SetUp makes in the root.
    EXPECT_EQ(entries, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HistoryCaptureHostile,
    testing::Values(HostileName{.name = "../../x", .expected = "x"},
                    HostileName{.name = "/etc/passwd", .expected = "passwd"},
                    HostileName{.name = "..\\..\\EVIL.CAP", .expected = "EVIL.CAP"},
                    HostileName{.name = "C:\\OV\\LOG.TXT", .expected = "LOG.TXT"},
                    HostileName{.name = "..", .expected = "ORV.CAP"},
                    HostileName{.name = "", .expected = "ORV.CAP"},
                    HostileName{.name = "sub/", .expected = "ORV.CAP"}));

TEST_F(HistoryCapture, ExistingNameMatchedIgnoringCase) {
    {
        std::ofstream out(m_root / "CAPTURE" / "log.txt", std::ios::binary);
        out << "abc";
    }
    ASSERT_GE(ToggleCapture("LOG.TXT"), 0);
    // The 3 bytes found at opening show that log.txt itself was opened and no new file was
    // started.
    EXPECT_EQ(CaptureStatus().sizeAtOpening, 3u);
    EXPECT_EQ(fs::path(CapturePath()).filename(), "log.txt");
    EXPECT_FALSE(fs::exists(m_root / "CAPTURE" / "LOG.TXT"));
}

TEST_F(HistoryCapture, UnopenableNameFallsBackToOrvCap) {
    // A directory cannot be opened for writing, so this name has to fail and the default take its
    // place.
    fs::create_directories(m_root / "CAPTURE" / "ADIR");
    ASSERT_GE(ToggleCapture("ADIR"), 0);
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "ORV.CAP");
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / "ORV.CAP"));
}

TEST_F(HistoryCapture, FifoIsRefusedWithoutBlocking) {
    // A plain open of a FIFO for writing waits for a reader, and there is none here, so a mistake
    // would hang the test and not just fail it.
    ASSERT_EQ(::mkfifo((m_root / "CAPTURE" / "PIPE").c_str(), 0600), 0);
    ASSERT_GE(ToggleCapture("PIPE"), 0);
    EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "ORV.CAP");
}

// A link left under the capture name (pointing at a file outside the capture
// directory, or at nothing) is not followed: the capture goes to ORV.CAP instead.
TEST_F(HistoryCapture, SymbolicLinkIsNotFollowed) {
    fs::path outside = m_root / "outside.txt";
    {
        std::ofstream out(outside, std::ios::binary);
        out << "keep";
    }
    fs::create_symlink(outside, m_root / "CAPTURE" / "LINK.CAP");
    fs::create_symlink(m_root / "nowhere", m_root / "CAPTURE" / "DANGLE.CAP");
    for (const char* name : {"LINK.CAP", "DANGLE.CAP"}) {
        SCOPED_TRACE(name);
        int fd = ToggleCapture(name);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ov::config::Prm().Text(fld::kCaptureFileName), "ORV.CAP");
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ToggleCapture();
    }
    EXPECT_EQ(Read(outside), "keep");
    EXPECT_FALSE(fs::exists(m_root / "nowhere"));
    // Both rounds append one byte to the same ORV.CAP.
    EXPECT_EQ(Read(m_root / "CAPTURE" / "ORV.CAP"), "xx");
}

TEST_F(HistoryCapture, MissingDirectoryLeavesHandleClosed) {
    ov::config::Prm().SetText(fld::kCaptureDirectory, (m_root / "NOPE").string() + "/");
    EXPECT_EQ(ToggleCapture("LOG.TXT"), -1);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_EQ(CapturePaneText(), "");
    EXPECT_FALSE(fs::exists(m_root / "NOPE"));
}

TEST_F(HistoryCapture, DosDirectoryFormRelativeToWorkingDirectory) {
    fs::path old = fs::current_path();
    fs::current_path(m_root);
    // The backslash and the lower case both have to be resolved to reach the CAPTURE directory.
    ov::config::Prm().SetText(fld::kCaptureDirectory, "capture\\");
    int fd = ToggleCapture("LOG.TXT");
    // EXPECT, not ASSERT: the working directory belongs to the whole process, so the test must go
    // on to the line that restores it.
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(fs::exists(m_root / "CAPTURE" / "LOG.TXT"));
    ToggleCapture();
    fs::current_path(old);
}

// The descriptor lives in the capture object, not in the record: a handle word this
// object never wrote (a zeroed record says 0) neither marks a file open nor is written
// to or closed.
TEST_F(HistoryCapture, ForeignHandleWordIsNeitherUsedNorClosed) {
    // A copy of standard output: a descriptor that is open but was not opened by the capture
    // object. The close at the end returns 0 only if the descriptor is still open by then.
    int spare = ::dup(1);
    ASSERT_GE(spare, 0);
    ov::config::Prm().SetWord(fld::kCaptureHandle, spare);
    EXPECT_FALSE(CaptureOpen());
    EXPECT_EQ(CaptureDescriptor(), -1);
    int fd = ToggleCapture();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fd, spare);
    EXPECT_EQ(ov::config::Prm().Word(fld::kCaptureHandle), fd);
    int seenByFlush = -1;
    SetCaptureBlockFlush([&] { seenByFlush = CaptureDescriptor(); });
    EXPECT_EQ(ToggleCapture(), -1);
    EXPECT_EQ(seenByFlush, fd);
    EXPECT_EQ(ov::config::Prm().Word(fld::kCaptureHandle), -1);
    EXPECT_EQ(::close(spare), 0);
}

}  // namespace
}  // namespace ov::terminal
