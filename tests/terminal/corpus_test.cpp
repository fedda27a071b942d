// Real BBS screens and scene art through the display model: each renders without
// leaving the screen, and the known text lands on its cells.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/shared_corpus.h"
#include "terminal/ansi_art.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"

namespace ov::terminal {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void Show(TerminalDisplay& d, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 1024)
        d.DisplayBlock(bytes.data() + at,
                       static_cast<int>(std::min<size_t>(1024, bytes.size() - at)));
}

std::string TextAt(const TerminalScreen& s, int column, int row, size_t length) {
    std::string t;
    for (size_t i = 0; i < length && column + static_cast<int>(i) < s.ColumnCount(); ++i)
        t.push_back(static_cast<char>(s.At(column + static_cast<int>(i), row).ch));
    return t;
}

struct Known {
    const char* file;
    int column, row;
    const char* text;
    int rows = 25;
};

// Positions read off the pictures the files make; several come from cursor
// positioning (ESC[row;colH), saved and restored cursors and ESC[nC runs.
const Known kKnown[] = {
    {"bbs-menus/MAIN.ANS", 3, 11, "(M) Messages Menu"},
    {"bbs-menus/MAIN.ANS", 43, 11, "(O) One-Liners"},
    {"bbs-menus/MSGMENU.ANS", 34, 1, "Message Menu"},
    {"bbs-menus/MSGMENU.ANS", 4, 13, "[A] Area Change"},
    {"bbs-menus/QWKM.ANS", 37, 5, "[C] Configure NewScan"},
    {"bbs-menus/LOGIN.ANS", 34, 18, "[username]:"},
    {"bbs-menus/WFCMENU.ANS", 29, 5, "\xfe Logon to BBS", 60},  // ends in many line feeds
    {"bbs-menus/NEWSETUP.ANS", 26, 6, "New User Account Configuration"},
    {"bbs-menus/NEWSETUP.ANS", 10, 10, "[N] Real Name:"},
};

// The shared ANSI corpus; every test here is skipped when it is absent.
class TerminalCorpus : public testing::Test {
protected:
    void SetUp() override {
        OV_SHARED_OR_SKIP(corpus, "corpus/ansi");
        m_corpus = corpus;
    }
    std::filesystem::path m_corpus;
};

TEST_F(TerminalCorpus, KnownTextAtItsCells) {
    for (const Known& k : kKnown) {
        TerminalDisplay d(80, k.rows);
        Show(d, ArtBytes(ReadFile(m_corpus / k.file)));
        EXPECT_EQ(TextAt(d.Screen(), k.column, k.row, std::string(k.text).size()), k.text)
            << k.file << " at " << k.column << "," << k.row;
    }
}

TEST_F(TerminalCorpus, MenuEndingInLongLeftMoveEndsAtColumnZero) {
    TerminalDisplay d(80, 25);
    Show(d, ArtBytes(ReadFile(m_corpus / "bbs-menus/WFCMENU.ANS")));
    EXPECT_EQ(d.Screen().CursorColumn(), 0);
}

TEST_F(TerminalCorpus, MenuColoursComeFromItsRenditions) {
    // MAIN.ANS draws its option letters in bright white inside bright red
    // parentheses, on black.
    TerminalDisplay d(80, 25);
    Show(d, ArtBytes(ReadFile(m_corpus / "bbs-menus/MAIN.ANS")));
    const Cell& open = d.Screen().At(3, 11);
    const Cell& letter = d.Screen().At(4, 11);
    EXPECT_EQ(open.ch, '(');
    EXPECT_EQ(ForegroundColour(open.attr), (Rgb{255, 0, 0}));
    EXPECT_EQ(letter.ch, 'M');
    EXPECT_EQ(ForegroundColour(letter.attr), (Rgb{255, 255, 255}));
    EXPECT_EQ(BackgroundColour(letter.attr), (Rgb{0, 0, 0}));
}

TEST_F(TerminalCorpus, EveryFileAtManySizesStaysInside) {
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_corpus)) {
        if (!e.is_regular_file() || e.path().filename().string().rfind("LICENSE", 0) == 0) continue;
        std::vector<uint8_t> raw = ReadFile(e.path());
        for (auto [columns, rows] :
             {std::pair{80, 25}, std::pair{1, 1}, std::pair{13, 7}, std::pair{255, 255}}) {
            ScrollBack sb;
            TerminalDisplay d(columns, rows, &sb);
            Show(d, raw);  // the whole file, SAUCE record and all, raw as a line sends it
            const TerminalScreen& s = d.Screen();
            EXPECT_LE(s.CursorColumn(), s.ColumnCount()) << e.path();
            EXPECT_LT(s.CursorRow(), s.RowCount()) << e.path();
            EXPECT_GT(sb.StoredCount(), 0u) << e.path();
        }
        ++files;
    }
    EXPECT_GE(files, 20);
}

}  // namespace
}  // namespace ov::terminal
