// The outbound directory as a mail session's outbox, on real files in a scratch folder:
// which files go, under which names, and what is left after sent and unsent files.

#include "emsi/files/outbound_directory.h"
#include "common/param_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "emsi_test_support.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;

// The tests lay out an outbound in a scratch folder, run an OutboundDirectory over it and compare
// the files left behind. The calls follow a session's order: Prepare picks the files and locks the
// node, FileEnded reports each result by its index in Prepare's list, and Finish releases the
// lock. A sent file is then gone or marked as done, while an unsent one is back as it was. Scratch
// removes the whole folder when a test ends.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/ov_outbound_XXXXXX";
        m_dir = mkdtemp(pattern);
        fs::create_directories(m_dir / "OUTBOUND");
    }
    ~Scratch() { fs::remove_all(m_dir); }
    // A copy would remove the same folder in its destructor while the other object still used it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path operator/(const std::string& rel) const { return m_dir / rel; }

private:
    fs::path m_dir;
};

// Missing parent folders are made on the way, which is how OUTBOUND.003 and files come to exist.
// The temporary stream closes at the end of its statement, so the bytes are written before the box
// looks.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The names left in a folder, with their contents.
std::map<std::string, std::string> Left(const fs::path& folder) {
    // The map sorts by name, so the comparison does not depend on the order in which the directory
    // lists its files.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().filename().string()] = test::ReadAll(e.path());
    return out;
}

// The entries of sent and prepared run in parallel: sent[i] is the result reported for the file
// named in prepared[i].
struct Case {
    const char* what;
    std::map<std::string, std::string> before;  // OUTBOUND's files
    bool holdToo = false;
    std::vector<bool> sent;                    // per prepared file
    std::vector<std::string> prepared;         // the names Prepare gives, in order
    std::map<std::string, std::string> after;  // OUTBOUND's files after Finish
};

// 21 December 2026: packets are sent as 180b180b.pkt, then 180b180c.pkt...
std::tm Day() {
    std::tm d{};
    // A tm counts years from 1900 and months from 0, so December 2026 is 126 and 11. A fixed day
    // keeps the expected packet names the same on every run.
    d.tm_year = 2026 - 1900;
    d.tm_mon = 11;
    d.tm_mday = 21;
    return d;
}

// File names carry net and node as four hex digits each: 999/999 is 03e703e7, while 03e703e8 is
// node 1000 of the same net. The mixed case in the first row shows that names match in either case
// and that an unsent packet gets its own spelling back.
const Case kCases[] = {
    {.what = "a sent packet goes, an unsent one gets its name back",
     .before = {{"03e703e7.cut", "A"}, {"03E703E7.OUT", "B"}},
     .sent = {true, false},
     .prepared = {"180b180b.pkt", "180b180c.pkt"},
     .after = {{"03E703E7.OUT", "B"}}},
    {.what = "a packet name in use is never replaced",
     .before = {{"180b180b.pkt", "old"}, {"03e703e7.cut", "A"}},
     .sent = {false},
     .prepared = {"180b180c.pkt"},
     .after = {{"180b180b.pkt", "old"}, {"03e703e7.cut", "A"}}},
    {.what = "hold mail only to a node that called",
     .before = {{"03e703e7.hut", "H"}, {"03e703e7.req", "R"}},
     .sent = {true},
     .prepared = {"03e703e7.req"},
     .after = {{"03e703e7.hut", "H"}}},
    {.what = "hold mail to the caller",
     .before = {{"03e703e7.hut", "H"}},
     .holdToo = true,
     .sent = {true},
     .prepared = {"180b180b.pkt"},
     .after = {}},
    {.what = "other nodes' files stay out",
     .before = {{"03e703e8.cut", "X"}, {"00ff000f.flo", "Y"}},
     .sent = {},
     .prepared = {},
     .after = {{"03e703e8.cut", "X"}, {"00ff000f.flo", "Y"}}},
};

class OutboundCases : public ::testing::TestWithParam<Case> {};

TEST_P(OutboundCases, Table) {
    const Case& c = GetParam();
    Scratch dir;
    for (const auto& [name, text] : c.before) Put(dir / ("OUTBOUND/" + name), text);
    {
        // The inner block destroys the box before the folder is read, so the comparison covers
        // whatever is left after its destructor as well.
        OutboundDirectory box({.directory = (dir / "OUTBOUND").string(),
                               .ourZone = 2,
                               .holdToo = c.holdToo,
                               .date = Day()},
                              {FidoAddress{.zone = 2, .net = 999, .node = 999}});
        std::vector<std::string> paths = box.Prepare();
        std::vector<std::string> names;
        for (const auto& p : paths) names.push_back(fs::path(p).filename().string());
        EXPECT_EQ(names, c.prepared);
        // The lock exists only while there is something to send; a row that prepares nothing must
        // not create one.
        EXPECT_EQ(fs::exists(dir / "OUTBOUND/03e703e7.bsy"), !paths.empty());
        // A failed name check does not stop the test, so the loop is also bounded by paths in case
        // fewer files were prepared than the row expects.
        for (size_t i = 0; i < c.sent.size() && i < paths.size(); ++i) box.FileEnded(i, c.sent[i]);
        box.Finish();
    }
    EXPECT_EQ(Left(dir / "OUTBOUND"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutboundCases, ::testing::ValuesIn(kCases),
                         ov::test::NameFromWhat{});

TEST(OutboundDirectoryTest, FlowFileLinesAreMarkedAsTheirFilesGo) {
    Scratch dir;
    Put(dir / "files/a b.txt", "one");
    Put(dir / "files/c.zip", "two");
    Put(dir / "files/d.arc", "three");
    // The five lines are one already done, one to empty after sending ("#"), one to delete ("^"),
    // one whose file does not exist and one plain. CRLF, LF and a missing final line end are mixed
    // on purpose.
    std::string flow = "~" + (dir / "files/done.txt").string() + "\n#" +
                       (dir / "files/a b.txt").string() + "\r\n^" + (dir / "files/c.zip").string() +
                       "\n" + (dir / "files/gone.txt").string() + "\n" +
                       (dir / "files/d.arc").string();  // no final LF
    Put(dir / "OUTBOUND/03e703e7.FLO", flow);
    OutboundDirectory box({.directory = (dir / "OUTBOUND").string(), .ourZone = 2, .date = Day()},
                          {FidoAddress{.zone = 2, .net = 999, .node = 999}});
    std::vector<std::string> paths = box.Prepare();
    // The done line and the missing file give no path, so indexes 0, 1 and 2 stand for a b.txt,
    // c.zip and d.arc.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(fs::path(paths[0]).filename(), "a b.txt");
    EXPECT_EQ(fs::path(paths[2]).filename(), "d.arc");
    box.FileEnded(0, true);
    box.FileEnded(1, true);
    box.FileEnded(2, false);
    box.Finish();
    EXPECT_EQ(test::ReadAll(dir / "files/a b.txt"), "");
    EXPECT_FALSE(fs::exists(dir / "files/c.zip"));
    EXPECT_EQ(test::ReadAll(dir / "files/d.arc"), "three");
    // A done line's first character becomes "~" (the prefix, or the path's first
    // character: the file keeps its length, so the other lines stay where they are); the
    // missing file's line is done too; the unsent one waits.
    std::string left = test::ReadAll(dir / "OUTBOUND/03e703e7.FLO");
    // The line for gone.txt had no prefix, so "~" overwrites the leading slash of its path;
    // substr(1) drops that slash from the expected text.
    EXPECT_EQ(left, "~" + (dir / "files/done.txt").string() + "\n~" +
                        (dir / "files/a b.txt").string() + "\r\n~" +
                        (dir / "files/c.zip").string() + "\n~" +
                        (dir / "files/gone.txt").string().substr(1) + "\n" +
                        (dir / "files/d.arc").string());
    EXPECT_EQ(left.size(), flow.size());
    EXPECT_FALSE(fs::exists(dir / "OUTBOUND/03e703e7.bsy"));
}

// Our zone is 2, so mail for zone 3 is looked for in OUTBOUND.003, where a lock is already in
// place before Prepare runs.
TEST(OutboundDirectoryTest, ANodeLockedElsewhereIsLeftAlone) {
    Scratch dir;
    Put(dir / "OUTBOUND.003/03e703e7.cut", "A");
    Put(dir / "OUTBOUND.003/03e703e7.bsy", "");
    FidoAddress node{.zone = 3, .net = 999, .node = 999};
    OutboundDirectory box({.directory = (dir / "OUTBOUND").string(), .ourZone = 2, .date = Day()},
                          {node});
    EXPECT_TRUE(box.Prepare().empty());
    EXPECT_EQ(box.BusyNodes(), std::vector<FidoAddress>{node});
    box.Finish();
    // Finish may remove only a lock that this box made; taking this one away would open the node
    // to a second session while the first still holds it.
    EXPECT_TRUE(fs::exists(dir / "OUTBOUND.003/03e703e7.bsy"));
    EXPECT_EQ(test::ReadAll(dir / "OUTBOUND.003/03e703e7.cut"), "A");
    // A poll asks first, and the lock of another zone or a point is that node's alone.
    const std::string outbound = (dir / "OUTBOUND").string();
    // NodeBusy is given the main outbound and our zone, and finds the zone 3 folder from the
    // node's address.
    EXPECT_TRUE(NodeBusy(outbound, 2, node));
    EXPECT_FALSE(NodeBusy(outbound, 2, {.zone = 2, .net = 999, .node = 999}));
    EXPECT_FALSE(NodeBusy(outbound, 2, {.zone = 3, .net = 999, .node = 999, .point = 1}));
}

}  // namespace
}  // namespace ov::emsi
