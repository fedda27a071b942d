// ovansi over the whole ANSI corpus: every file gives a picture, text and cells of
// the same size, and a few known screens come out as they should.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/shared_corpus.h"

namespace {

namespace fs = std::filesystem;
const fs::path kOvansi = fs::path(OV_BIN_DIR) / "ovansi";

// Makes a string one literal shell word. Inside single quotes only the quote itself is special, so
// each one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The arguments go into a shell command as they are, so callers pass paths through Quote. Standard
// error goes to the given file, which the shell empties at each run, so a file used again holds
// only the latest messages. Returns the exit code, or -1 when the status is not a normal exit.
int RunOvansi(const std::string& args, const std::string& errors = "/dev/null") {
    int status =
        std::system((Quote(kOvansi.string()) + " " + args + " 2>" + Quote(errors)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// getline drops the line end, and a final line without one is still counted. A line end at the end
// of the file adds no empty line.
std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Zeroed first, so a missing or very short file fails the signature check and gives {0, 0}
    // instead of reading unset bytes.
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), 24);
    if (std::string(reinterpret_cast<char*>(h + 1), 3) != "PNG") return {0, 0};
    // PNG stores its numbers with the highest byte first, width at offset 16 and height at 20. The
    // bytes 0, 0, 2, 128 give 2 x 256 + 128 = 640.
    auto be = [&](int o) { return h[o] << 24 | h[o + 1] << 16 | h[o + 2] << 8 | h[o + 3]; };
    return {be(16), be(20)};
}

class TerminalOvansi : public testing::Test {
protected:
    void SetUp() override {
        // The process id separates runs at the same time; TearDown removes the directory with
        // everything a test left in it.
        m_out = fs::temp_directory_path() / ("ovansi_test_" + std::to_string(getpid()));
        fs::create_directories(m_out);
    }
    void TearDown() override { fs::remove_all(m_out); }
    fs::path m_out;
};

TEST_F(TerminalOvansi, RendersEveryCorpusFile) {
    OV_SHARED_OR_SKIP(corpus, "corpus/ansi");
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("LICENSE", 0) == 0) continue;
        ++files;
        // Each file is drawn twice, once on a fixed screen of 25 rows and once with 0, which lets
        // the screen grow with the content.
        for (int rows : {25, 0}) {
            SCOPED_TRACE(name + " rows " + std::to_string(rows));
            fs::path png = m_out / "a.png", text = m_out / "a.txt", cells = m_out / "a.cells";
            // The three output files are reused for every input, so a failed run has to stop the
            // test here; otherwise the checks below could read the previous picture.
            ASSERT_EQ(RunOvansi("--rows " + std::to_string(rows) + " --png " + Quote(png.string()) +
                                " --text " + Quote(text.string()) + " --cells " +
                                Quote(cells.string()) + " " + Quote(e.path().string())),
                      0);
            std::vector<std::string> cellLines = Lines(cells);
            std::vector<std::string> textLines = Lines(text);
            ASSERT_FALSE(cellLines.empty());
            if (rows) {
                EXPECT_EQ(cellLines.size(), 25u);
            }
            EXPECT_EQ(textLines.size(), cellLines.size());
            // 80 columns at four hex digits per cell make 320 characters.
            for (const std::string& l : cellLines) ASSERT_EQ(l.size(), 320u);
            // A cell is 8 by 16 pixels: 80 columns give a width of 640, and 25 rows a height of
            // 400.
            EXPECT_EQ(PngSize(png), std::make_pair(640, static_cast<int>(cellLines.size()) * 16));
        }
    }
    // Keeps the test from passing without checking much when the corpus directory is there but
    // nearly empty.
    EXPECT_GE(files, 20);
}

TEST_F(TerminalOvansi, KnownMenuAsTextAndCells) {
    OV_SHARED_OR_SKIP(menu, "corpus/ansi/bbs-menus/MAIN.ANS");
    fs::path text = m_out / "m.txt", cells = m_out / "m.cells";
    ASSERT_EQ(RunOvansi("--text " + Quote(text.string()) + " --cells " + Quote(cells.string()) +
                        " " + Quote(menu.string())),
              0);
    std::vector<std::string> t = Lines(text), c = Lines(cells);
    ASSERT_EQ(t.size(), 25u);
    EXPECT_NE(t[11].find("(M) Messages Menu"), std::string::npos);
    // Row 11: a bright red "(" (28, 1 + 8, 0), then a bright white "M" (4D, 7 + 8, 0).
    EXPECT_EQ(c[11].substr(3 * 4, 8), "28904DF0");
    // The file's CP437 box characters come out as their Unicode forms.
    EXPECT_NE(t[11].find("\u2502"), std::string::npos);
}

TEST_F(TerminalOvansi, StopsAtCtrlZAndGrowsToContent) {
    fs::path in = m_out / "in.ans", text = m_out / "t.txt";
    {
        std::ofstream f(in, std::ios::binary);
        for (int i = 0; i < 40; ++i) f << "line " << i << "\r\n";
        // Byte 1A ends the picture, so what follows it must not show up in the text. Forty
        // numbered lines and "last" make 41 rows, each padded to the 20 columns asked for.
        f << "last\x1aSAUCE00 junk that is not art";
    }
    ASSERT_EQ(RunOvansi("--rows 0 --columns 20 --text " + Quote(text.string()) + " " +
                        Quote(in.string())),
              0);
    std::vector<std::string> t = Lines(text);
    ASSERT_EQ(t.size(), 41u);
    EXPECT_EQ(t[0], "line 0              ");
    EXPECT_EQ(t[40], "last                ");
}

// More lines than the largest fixed screen: a growing screen keeps all of them.
TEST_F(TerminalOvansi, GrowingScreenKeepsEveryLine) {
    fs::path in = m_out / "long.ans", text = m_out / "t.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f << "first\r\n";
        // With "first" ahead of the numbers, row 12345 holds 12344, and the total is 20000 + 2
        // rows. The colour sequences take up no columns in the text.
        for (int i = 0; i < 20000; ++i) f << "\x1b[1;3" << i % 8 << "m" << i << "\r\n";
        f << "last";
    }
    ASSERT_EQ(RunOvansi("--rows 0 --columns 10 --text " + Quote(text.string()) + " " +
                        Quote(in.string())),
              0);
    std::vector<std::string> t = Lines(text);
    ASSERT_EQ(t.size(), 20002u);
    EXPECT_EQ(t[0], "first     ");
    EXPECT_EQ(t[12345], "12344     ");
    EXPECT_EQ(t[20001], "last      ");
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Endless input and a picture too large to make end with a message, not with the
// machine's memory.
TEST_F(TerminalOvansi, InputAndPictureLimits) {
    fs::path errors = m_out / "errors.txt";
    // This device never reaches an end of file, so the program has to stop by itself once its size
    // limit is passed.
    EXPECT_EQ(RunOvansi("/dev/zero", errors.string()), 1);
    EXPECT_NE(ReadAll(errors).find("larger than 67108864 bytes"), std::string::npos)
        << ReadAll(errors);

    fs::path in = m_out / "small.ans";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the program reads it.
    std::ofstream(in) << "x";
    // 1024 columns are 8192 pixels wide and 8192 rows are 131072 high, about 1074 million pixels
    // or 16 times the limit. One column with the same rows is 8 x 131072 = 1048576 pixels and
    // passes.
    EXPECT_EQ(RunOvansi("--columns 1024 --rows 8192 --png " + Quote((m_out / "p.png").string()) +
                            " " + Quote(in.string()),
                        errors.string()),
              1);
    EXPECT_NE(ReadAll(errors).find("larger than 67108864 pixels"), std::string::npos)
        << ReadAll(errors);
    EXPECT_FALSE(fs::exists(m_out / "p.png"));
    // The limit is on the pixels, not on either side alone.
    EXPECT_EQ(RunOvansi("--columns 1 --rows 8192 --png " + Quote((m_out / "p.png").string()) + " " +
                        Quote(in.string())),
              0);
    EXPECT_EQ(PngSize(m_out / "p.png"), std::make_pair(8, 131072));
}

TEST_F(TerminalOvansi, BadArgumentsAndMissingInput) {
    fs::path in = m_out / "in.ans";
    std::ofstream(in, std::ios::binary) << "\x1b[1;31mhello\x1b[0m\r\n";
    // Exit code 2 stands for bad arguments and 1 for input or output that fails. No file "x" is
    // created, yet the next three calls give 2, so the options are checked before the input is
    // opened.
    EXPECT_EQ(RunOvansi(""), 2);
    EXPECT_EQ(RunOvansi("--columns 0 x"), 2);
    EXPECT_EQ(RunOvansi("--rows -1 x"), 2);
    EXPECT_EQ(RunOvansi("--bogus x"), 2);
    EXPECT_EQ(RunOvansi(Quote((m_out / "missing.ans").string())), 1);
    EXPECT_EQ(RunOvansi(Quote(m_out.string())), 1);  // a directory is no input
    // The input is readable here, so the 1 comes from the text file, whose directory does not
    // exist.
    EXPECT_EQ(RunOvansi("--text " + Quote((m_out / "no/such/dir/t.txt").string()) + " " +
                        Quote(in.string())),
              1);
}

}  // namespace
