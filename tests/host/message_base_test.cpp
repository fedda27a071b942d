/*
 * Exercises appending, reading, deleting and packing messages on files in the fixture's directory.
 * BBSMSGS.DAT holds 128-byte headers, each followed by its body, and marea.ndx holds the offsets
 * of those headers, so the tests check that the two still agree after an operation. AppendSome
 * supplies numbered messages whose sender and first body line tell them apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/message_base.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

class HostMessages : public HostDirTest {
protected:
    static MessageHeader Header(const std::string& from) {
        MessageHeader h;
        h.from = from;
        h.to = "Sys Op";
        h.subject = "About " + from;
        h.time = 760060800;
        return h;
    }
    // Appends messages M0..Mn-1 with bodies of growing size; their offsets.
    std::vector<long> AppendSome(int n) {
        std::vector<long> at;
        for (int i = 0; i < n; ++i) {
            // Each body has its own length, 11 bytes for M0 and 18 for M1, so an offset computed
            // from the wrong message's size shows up.
            std::string body = "Line of M" + std::to_string(i) + "\r" + std::string(i * 7, 'b');
            auto off = AppendMessage(Files(), Header("M" + std::to_string(i)), body);
            EXPECT_TRUE(off);
            // A failed append still adds an entry, -1, which keeps positions in the vector equal
            // to message numbers.
            at.push_back(off.value_or(-1));
        }
        return at;
    }
};

TEST_F(HostMessages, AppendWritesHeaderBodyAndIndex) {
    auto first = AppendMessage(Files(), Header("A"), "Hello\r");
    auto second = AppendMessage(Files(), Header("B"), "x\x1b[31my\x07\r\nz\r");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 0);
    // The first message takes its header plus the six bytes of "Hello\r", so the second starts at
    // 134.
    EXPECT_EQ(*second, 128 + 6);
    EXPECT_EQ(ReadMessageIndex(Files()), (std::vector<int32_t>{0, 134}));
    auto m = ReadMessage(Files(), *second);
    ASSERT_TRUE(m);
    // Escape, bell and line feed are dropped one by one, so the printable remainder of the colour
    // sequence, "[31m", stays as text.
    EXPECT_EQ(m->body, "x[31my\rz\r") << "printable bytes and CR only";
    EXPECT_EQ(m->header.length, m->body.size());
    EXPECT_EQ(m->header.from, "B");
    EXPECT_EQ(Read("BBSMSGS.DAT").size(), 134u + 128u + m->body.size());
}

TEST_F(HostMessages, BodiesStopAt30719Bytes) {
    auto at = AppendMessage(Files(), Header("A"), std::string(40000, 'q'));
    ASSERT_TRUE(at);
    // The header must record the length of the shortened body, not the 40000 bytes passed in,
    // because readers find the body's end from it.
    EXPECT_EQ(ReadMessage(Files(), *at)->header.length, 30719);
}

TEST_F(HostMessages, MarkMessageDeletedWritesOnlyAtIndexedHeaders) {
    std::vector<long> at = AppendSome(3);
    std::vector<uint8_t> before = Read("BBSMSGS.DAT");
    // A header offset that is not in the index (a stale one, or inside a body) is refused.
    for (long bad : {at[1] + 1, at[1] + 128, at[2] + 999, -1L}) {
        EXPECT_FALSE(MarkMessageDeleted(Files(), bad)) << bad;
        EXPECT_EQ(Read("BBSMSGS.DAT"), before) << bad;
    }
    // Deleting rewrites the header alone: the flag is set and the subject replaced, while the body
    // stays until PackMessages removes it.
    ASSERT_TRUE(MarkMessageDeleted(Files(), at[1]));
    std::vector<uint8_t> after = Read("BBSMSGS.DAT");
    ASSERT_EQ(after.size(), before.size()) << "a deleted message keeps its place and size";
    auto m = ReadMessage(Files(), at[1]);
    EXPECT_TRUE(m->header.Deleted());
    EXPECT_EQ(m->header.subject, "* DELETED *");
    EXPECT_EQ(m->body.substr(0, 10), "Line of M1");
    for (size_t i = 0; i < before.size(); ++i) {
        if (i < size_t(at[1]) || i >= size_t(at[1]) + 128) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
}

// A refused deletion must not create an empty message file as a side effect.
TEST_F(HostMessages, MarkMessageDeletedWithoutFilesFails) {
    EXPECT_FALSE(MarkMessageDeleted(Files(), 0));
    EXPECT_FALSE(Exists("BBSMSGS.DAT"));
}

struct PackCase {
    const char* name;
    std::vector<int> deleted;  // of M0..M4
};

// HostMessages is a plain fixture, so the parameter comes in through WithParamInterface; deriving
// from TestWithParam as well would bring in ::testing::Test twice.
class HostPackMessages : public HostMessages, public ::testing::WithParamInterface<PackCase> {};

// After packing the index lists exactly the remaining messages, at their new offsets.
TEST_P(HostPackMessages, IndexListsTheRemainingMessages) {
    std::vector<long> at = AppendSome(5);
    // Deleting moves nothing, so offsets taken at append time stay good through the loop. Packing
    // is what shifts them.
    for (int d : GetParam().deleted) ASSERT_TRUE(MarkMessageDeleted(Files(), at[d]));
    ASSERT_TRUE(PackMessages(Files()));

    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        if (std::find(GetParam().deleted.begin(), GetParam().deleted.end(), i) ==
            GetParam().deleted.end())
            expected.push_back("M" + std::to_string(i));
    std::vector<int32_t> index = ReadMessageIndex(Files());
    ASSERT_EQ(index.size(), expected.size());
    // Tracks where the next message must start. With M1 and M3 deleted, M0 ends at 128 + 11, so M2
    // must be at 139. After the loop it must equal the file size, which rules out leftover bytes.
    long next = 0;
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i], next) << "messages follow one another";
        auto m = ReadMessage(Files(), index[i]);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->header.from, expected[i]);
        EXPECT_FALSE(m->header.Deleted());
        EXPECT_EQ(m->body.substr(0, 10), "Line of " + expected[i]);
        next = index[i] + 128 + m->header.length;
    }
    EXPECT_EQ(static_cast<long>(Read("BBSMSGS.DAT").size()), next);
    // The temporary files used for the rewrite must be gone once packing succeeds.
    EXPECT_FALSE(Exists("bbsmsgs.tmp"));
    EXPECT_FALSE(Exists("marea.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostPackMessages,
                         ::testing::Values(PackCase{.name = "none", .deleted = {}},
                                           PackCase{.name = "first", .deleted = {0}},
                                           PackCase{.name = "alternate", .deleted = {1, 3}},
                                           PackCase{.name = "last", .deleted = {4}},
                                           PackCase{.name = "all", .deleted = {0, 1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostMessages, PackDropsATruncatedLastMessage) {
    AppendSome(3);
    std::vector<uint8_t> file = Read("BBSMSGS.DAT");
    // M2's body loses 3 of its 25 bytes, so its header promises more than the file holds. Packing
    // drops that message whole and keeps the two before it.
    file.resize(file.size() - 3);
    Write("BBSMSGS.DAT", file);
    ASSERT_TRUE(PackMessages(Files()));
    EXPECT_EQ(ReadMessageIndex(Files()).size(), 2u);
}

// The old index still lists two offsets when packing starts. It must be emptied, not left pointing
// into a file that is gone, and no message file may be created.
TEST_F(HostMessages, PackWithoutMessagesLeavesAnEmptyIndex) {
    AppendSome(2);
    std::filesystem::remove(Path("BBSMSGS.DAT"));
    ASSERT_TRUE(PackMessages(Files()));
    EXPECT_TRUE(Exists("marea.ndx"));
    EXPECT_TRUE(ReadMessageIndex(Files()).empty());
    EXPECT_FALSE(Exists("BBSMSGS.DAT"));
}

// Files copied from DOS may be spelled in any case.
TEST_F(HostMessages, FindsFilesWhateverTheirLetterCase) {
    AppendSome(2);
    std::filesystem::rename(Path("BBSMSGS.DAT"), Path("bbsmsgs.dat"));
    std::filesystem::rename(Path("marea.ndx"), Path("MAREA.NDX"));
    // The append must extend the renamed files. On a case-sensitive file system, the checks below
    // show that no second pair was created under the usual spelling.
    auto at = AppendMessage(Files(), Header("C"), "c\r");
    ASSERT_TRUE(at);
    EXPECT_EQ(ReadMessageIndex(Files()).size(), 3u);
    EXPECT_FALSE(Exists("BBSMSGS.DAT"));
    EXPECT_FALSE(Exists("marea.ndx"));
}

}  // namespace
}  // namespace ov::host

namespace ov::host {
namespace {

// The three old offsets would point into a file that now holds one message, so the append that
// creates the message file has to begin the index again.
TEST_F(HostMessages, ANewMessageFileStartsANewIndex) {
    AppendSome(3);
    std::filesystem::remove(Path("BBSMSGS.DAT"));
    ASSERT_TRUE(AppendMessage(Files(), Header("Fresh"), "new\r"));
    EXPECT_EQ(ReadMessageIndex(Files()), (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace ov::host
