/*
 * Tests writing lines to a file picked in a save dialog, with scripted answers in place of the
 * user. The dialog's proposed name and start directory come from the global parameter record; a
 * successful write stores the chosen path there, and a failed one puts the default name back. Each
 * test therefore queues an answer, calls a write function, then checks the result code, the file's
 * bytes and the record.
 */
#include "terminal/history/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"

namespace ov::terminal {
namespace {

namespace fs = std::filesystem;
namespace fld = ov::config::fld;

class HistorySnapshot : public testing::Test {
protected:
    void SetUp() override {
        m_root = m_temp.Path();
        fs::create_directories(m_root / "SCREENS");
        // The record outlives a single test, so both fields are set again each time; otherwise a
        // path stored by one test would become the next one's proposal.
        auto& prm = ov::config::Prm();
        prm.SetText(fld::kSnapshotName, kDefaultSnapshotName);
        prm.SetText(fld::kScreensDirectory, (m_root / "SCREENS").string() + "/");
        ov::platform::InstallFileDialogs(&m_dialogs);
    }
    void TearDown() override { ov::platform::InstallFileDialogs(nullptr); }
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ov::test::TempDir m_temp{"ov_snapshot_"};
    fs::path m_root;
    ov::platform::ScriptedFileDialogs m_dialogs;
};

TEST_F(HistorySnapshot, WritesEachLineWithCrLfAndRemembersThePath) {
    fs::path target = m_root / "SCREENS" / "BBS.SNA";
    // The answer holds two paths, but only the first is written to; "other" must not appear.
    m_dialogs.answers.push_back({target.string(), (m_root / "other").string()});
    // An empty line still gets its CR LF, and bytes above 0x7F are written unchanged.
    EXPECT_EQ(WriteAllLines({"Welcome", "", "\xC9\xCD\xBB"}), SnapshotResult::kWritten);
    EXPECT_EQ(Read(target), "Welcome\r\n\r\n\xC9\xCD\xBB\r\n");
    EXPECT_FALSE(fs::exists(m_root / "other"));
    EXPECT_EQ(ov::config::Prm().Text(fld::kSnapshotName), target.string());

    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    const auto& asked = m_dialogs.shown[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.proposedName, "SCREEN.SNA");
    EXPECT_EQ(asked.startDirectory, (m_root / "SCREENS").string() + "/");

    // The next dialog proposes the file name of the last snapshot, not its path.
    m_dialogs.answers.push_back({});
    EXPECT_EQ(WriteAllLines({"x"}), SnapshotResult::kCancelled);
    EXPECT_EQ(m_dialogs.shown.back().proposedName, "BBS.SNA");
}

TEST_F(HistorySnapshot, ExistingFileIsReplaced) {
    fs::path target = m_root / "SCREENS" / "OLD.SNA";
    {
        std::ofstream out(target, std::ios::binary);
        // The old content is 500 bytes and the new only 5, so any remainder of the old file would
        // show up in the comparison.
        out << std::string(500, 'q');
    }
    m_dialogs.answers.push_back({target.string()});
    EXPECT_EQ(WriteAllLines({"new"}), SnapshotResult::kWritten);
    EXPECT_EQ(Read(target), "new\r\n");
}

TEST_F(HistorySnapshot, NoLinesOffersNoDialog) {
    // No answer is queued: empty input has to return before a dialog is opened.
    EXPECT_EQ(WriteAllLines({}), SnapshotResult::kNothingToWrite);
    EXPECT_EQ(WriteMarkedLines({}), SnapshotResult::kNothingToWrite);
    EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(HistorySnapshot, FailureRestoresDefaultNameAndWritesNothing) {
    ov::config::Prm().SetText(fld::kSnapshotName, "/somewhere/LAST.SNA");
    // The directory "missing" does not exist, so the file cannot be created, and the write must
    // not make the directory. The name set above differs from the default, which makes the reset
    // visible.
    m_dialogs.answers.push_back({(m_root / "missing" / "X.SNA").string()});
    EXPECT_EQ(WriteAllLines({"a"}), SnapshotResult::kFailed);
    EXPECT_EQ(ov::config::Prm().Text(fld::kSnapshotName), "SCREEN.SNA");
    EXPECT_FALSE(fs::exists(m_root / "missing"));
}

TEST_F(HistorySnapshot, MarkedLinesStopAt1024) {
    std::vector<std::string> lines;
    // Numbered from 0, so the 1024th and last marked line written is "1023".
    for (int i = 0; i < 1100; ++i) lines.push_back(std::to_string(i));
    fs::path target = m_root / "SCREENS" / "M.SNA";
    m_dialogs.answers.push_back({target.string()});
    EXPECT_EQ(WriteMarkedLines(lines), SnapshotResult::kWritten);
    std::string data = Read(target);
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 1024);
    EXPECT_TRUE(data.ends_with("\r\n1023\r\n"));

    // WriteAllLines has no such cap: the same 1100 lines all reach the file.
    m_dialogs.answers.push_back({target.string()});
    EXPECT_EQ(WriteAllLines(lines), SnapshotResult::kWritten);
    data = Read(target);
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 1100);
}

}  // namespace
}  // namespace ov::terminal
