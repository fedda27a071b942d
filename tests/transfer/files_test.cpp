// Received files on disk: names from the sender reduced to plain names inside the
// download directory, no write through a link, the announced date on a complete
// file only, and the receive log's entries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "transfer/crc.h"
#include "transfer/files/posix_files.h"
#include "transfer/files/receive_log.h"
#include "transfer_test_support.h"

namespace ov::transfer {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;

// A row pairs a name as the sender gives it with what PlainName must return. An empty stored also
// ends the test early, before a file is opened.
struct NameRow {
    const char* received;
    const char* stored;  // "" when nothing usable remains
};

class NameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(NameTest, StaysInsideTheDirectory) {
    ScratchDir dir;
    DirectoryStore store(dir.Path());
    std::string name = store.PlainName(GetParam().received);
    EXPECT_EQ(name, GetParam().stored);
    // For ".." and "C:\" nothing is left to open, so the empty result itself is the whole
    // expectation.
    if (name.empty()) return;
    ASSERT_TRUE(store.Open(name, 0));
    uint8_t byte = 'x';
    ASSERT_TRUE(store.Write({&byte, 1}));
    store.Close(true, 0);
    EXPECT_TRUE(fs::exists(dir / name));
    // Existence alone would also hold for a name that still carried a subdirectory; comparing the
    // parent shows the file sits directly in the download directory.
    EXPECT_EQ(fs::path(dir / name).parent_path(), fs::path(dir.Path()));
}

// The control-byte literal is split after \x01 because a hex escape takes every hex digit that
// follows: "\x01b" would be the single byte 0x1b. Only the control bytes go, so the printable
// "[2J" stays in the result.
INSTANTIATE_TEST_SUITE_P(
    Rows, NameTest,
    ::testing::Values(NameRow{"..\\X.TXT", "X.TXT"}, NameRow{"C:X.TXT", "X.TXT"},
                      NameRow{"../../etc/passwd", "passwd"}, NameRow{"/etc/shadow", "shadow"},
                      NameRow{"a\x01"
                              "b\x1b[2J.txt",
                              "ab[2J.txt"},
                      NameRow{"CON", "_CON"}, NameRow{"..", ""}, NameRow{"C:\\", ""}));

TEST(DirectoryStore, NeverWritesThroughALink) {
    ScratchDir dir;
    test::WriteBytes(dir / "target", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    DirectoryStore store(dir.Path());
    auto existing = store.Existing("link");
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->size, UINT64_MAX);  // taken: a new name is chosen
    EXPECT_FALSE(store.Open("link", 0));
    // The refused Open must also leave no trace: an open that truncated through the link before
    // failing would show up here as an empty target.
    EXPECT_EQ(ReadBytes(dir / "target"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(DirectoryStore, DateOnlyOnCompleteFiles) {
    ScratchDir dir;
    DirectoryStore store(dir.Path());
    // Both passes hand Close the same date, so only the complete flag can account for a difference
    // in the modification time.
    for (bool complete : {true, false}) {
        std::string name = complete ? "done" : "partial";
        ASSERT_TRUE(store.Open(name, 0));
        store.Close(complete, 778706758);
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime == 778706758, complete) << name;
    }
}

TEST(DirectoryStore, ResumeCutsToTheOffset) {
    ScratchDir dir;
    test::WriteBytes(dir / "f", {'a', 'b', 'c', 'd', 'e'});
    DirectoryStore store(dir.Path());
    EXPECT_EQ(store.PrefixCrc("f", 3), Crc32Of(std::vector<uint8_t>{'a', 'b', 'c'}));
    // The file has five bytes, so a prefix of six yields no value instead of the CRC of a shorter
    // piece.
    EXPECT_FALSE(store.PrefixCrc("f", 6));
    // Opening at 3 has to drop 'd' and 'e'. If it only moved the write position, the single 'z'
    // would leave "abcze".
    ASSERT_TRUE(store.Open("f", 3));
    uint8_t z = 'z';
    store.Write({&z, 1});
    store.Close(true, 0);
    EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<uint8_t>{'a', 'b', 'c', 'z'}));
}

// A store that keeps what is in place: no resume, a piece of a file is removed, and the
// quota holds against a peer whose data runs past what it announced.
TEST(DirectoryStore, KeepingStoreRefusesResumesAndStopsAtItsQuota) {
    ScratchDir dir;
    test::WriteBytes(dir / "f", {'a', 'b'});
    DirectoryStore store(dir.Path(), {.keepExisting = true, .quota = 10});
    EXPECT_FALSE(store.TakesExisting());
    EXPECT_FALSE(store.Open("f", 0));
    // Offset 2 is the exact end of the file, so even a pure append that overwrites nothing is
    // refused.
    EXPECT_FALSE(store.Open("f", 2));
    EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<uint8_t>{'a', 'b'}));

    const std::vector<uint8_t> six(6, 'x');
    ASSERT_TRUE(store.Open("whole", 0));
    ASSERT_TRUE(store.Write(six));
    store.Close(true, 0);
    EXPECT_EQ(ReadBytes(dir / "whole"), six);
    // The finished file counts against the quota: 10 - 6 leaves 4, which is why the next six bytes
    // no longer fit.
    EXPECT_EQ(store.Room(), 4u);

    ASSERT_TRUE(store.Open("cut", 0));
    EXPECT_FALSE(store.Write(six)) << "past the quota";
    store.Close(false, 0);
    EXPECT_FALSE(fs::exists(dir / "cut")) << "an unfinished file is removed";
}

TEST(ReceiveLog, EntriesAppendWithoutTrailingLineEnd) {
    ScratchDir dir;
    std::string log = dir / "recv.log";
    ReceiveLogWriter writer(log);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Log dates are local time, so the zone is fixed to UTC before the first entry; 778706758 then
    // prints as 09/04/1994 19:25 on any machine.
    writer.FileEnded(FileReport{"pkt.qwk", 3072, 778706758, 0, 3072}, FileOutcome::kComplete);
    // A failed file leaves no entry: the expected text goes straight from PKT.QWK to B.TXT.
    writer.FileEnded(FileReport{"broken.zip", 10, 778706758, 0, 5}, FileOutcome::kFailed);
    writer.FileEnded(FileReport{"b.txt", 33, 0, 0, 33}, FileOutcome::kComplete);
    auto bytes = ReadBytes(log);
    // Line ends lead each entry instead of closing it, so the log starts with one and stops right
    // after the last time. Names appear in upper case, and a date of 0 is printed as the epoch.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "\r\nFILENAME: PKT.QWK\r\nFILESIZE: 3072 09/04/1994 19:25"
              "\r\nFILENAME: B.TXT\r\nFILESIZE: 33 01/01/1970 00:00");
}

}  // namespace
}  // namespace ov::transfer
