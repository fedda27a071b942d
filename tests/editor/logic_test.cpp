// Scrivel's logic: naming rules, the stamp, search, the byte-exact codec, file access
// and the enabling rules. No display needed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "common/temp_dir.h"
#include "editor/document_file.h"
#include "editor/document_rules.h"
#include "editor/editor_strings.h"
#include "editor/menu_state.h"
#include "editor/text_codec.h"
#include "editor/text_search.h"

namespace ov::editor {
namespace {

// A file that cannot be opened reads as an empty string, because an iterator on a failed stream is
// already at its end. Callers here compare against non-empty text, so a missing file still fails
// the test.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier contents. The temporary stream is destroyed at the end of the statement,
// which flushes and closes the file before the caller reads it back.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(EditorStrings, TableTextsAndFileMessages) {
    EXPECT_EQ(LoadString(kStrReady), "Ready");
    EXPECT_EQ(LoadString(kStrFileChanged), "File has been changed. Save file before closing?");
    EXPECT_EQ(LoadString(kCmdExit), "Quit Scrivel");
    EXPECT_EQ(LoadString(kScNextWindow), "Switches to Next Window");
    // An id without a table entry gives an empty text, not an error.
    EXPECT_EQ(LoadString(9999), "");
    // The path goes between the quotes unchanged, its space included.
    EXPECT_EQ(FileMessage(kStrNotAbleToOpen, "/x/a b.txt"), "Not able to open file '/x/a b.txt'");
    EXPECT_EQ(FileMessage(kStrTooLarge, "/big"), "File '/big' is larger than 8192k byte limit");
}

// The command id counts for MenuSelection::Item alone; the other three kinds are asked without
// one. Two ids from 0xFF00 upwards, 0xFF00 and 0xFF07, share one text, so a window-list entry
// needs no string of its own.
TEST(EditorStrings, MenuHelp) {
    EXPECT_EQ(MenuHelpText(MenuSelection::Closed), "Ready");
    EXPECT_EQ(MenuHelpText(MenuSelection::Popup), "Select a command");
    EXPECT_EQ(MenuHelpText(MenuSelection::Separator), "");
    EXPECT_EQ(MenuHelpText(MenuSelection::Item, kCmdNew), "Create new document");
    EXPECT_EQ(MenuHelpText(MenuSelection::Item, kScMinimize), "Reduce window to an icon");
    EXPECT_EQ(MenuHelpText(MenuSelection::Item, 0xFF00),
              "Switches to window containing this document");
    EXPECT_EQ(MenuHelpText(MenuSelection::Item, 0xFF07),
              "Switches to window containing this document");
}

// SavePathFor adds .TXT when the last path component holds no dot. A dot in a directory does not
// count: NOTES.D\README still becomes README.TXT. A leading dot does count, so .profile stays as
// it is. Both the backslash and the slash end a directory name.
TEST(EditorRules, TxtRuleLooksAtTheLastComponentOnly) {
    struct Row {
        const char* title;
        const char* path;
    } rows[] = {
        {.title = "C:\\NOTES\\README", .path = "C:\\NOTES\\README.TXT"},
        {.title = "C:\\NOTES.D\\README", .path = "C:\\NOTES.D\\README.TXT"},
        {.title = "C:README", .path = "C:README.TXT"},
        {.title = "C:\\NOTES\\README.DOC", .path = "C:\\NOTES\\README.DOC"},
        {.title = "/home/u/notes.d/README", .path = "/home/u/notes.d/README.TXT"},
        {.title = "/home/u/notes/todo.txt", .path = "/home/u/notes/todo.txt"},
        {.title = "/home/u/.profile", .path = "/home/u/.profile"},
        {.title = "plain", .path = "plain.TXT"},
    };
    // The title is streamed into the failure message, since r.path alone would not tell which row
    // went wrong.
    for (const auto& r : rows) EXPECT_EQ(SavePathFor(r.title), r.path) << r.title;
}

// The number belongs to the counter object and starts at 1, so a fresh counter gives predictable
// titles.
TEST(EditorRules, UntitledNumbersCountUp) {
    UntitledCounter counter;
    EXPECT_EQ(counter.Next(), "Untitled:1");
    EXPECT_EQ(counter.Next(), "Untitled:2");
    EXPECT_EQ(counter.Next(), "Untitled:3");
}

// The stamp is a padded time, two spaces, then month/day/year in two digits each. tm_mon counts
// from 0, so 0 prints as 01 and 11 as 12.
TEST(EditorRules, TimeDateStamp) {
    std::tm t{};
    t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7, t.tm_mon = 0, t.tm_mday = 31, t.tm_year = 94;
    EXPECT_EQ(TimeDateStamp(t), "09:05:07  01/31/94");
    t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59, t.tm_mon = 11, t.tm_mday = 1, t.tm_year = 126;
    EXPECT_EQ(TimeDateStamp(t), "23:59:59  12/01/26");  // 2026: year - 1900 = 126
}

// One search with its answer. With empty set, start is the caret; otherwise it is where the
// selected text begins. Offsets count UTF-16 units from the start of text.
struct SearchRow {
    const char16_t* text;
    const char16_t* needle;
    size_t start;
    bool empty, forward, matchCase;
    // Signed, so that -1 can stand for an empty result beside real offsets.
    long expected;  // -1: not found
};

// Names the row in the test's name, which would otherwise show the row's raw bytes.
void PrintTo(const SearchRow& r, std::ostream* os) {
    auto ascii = [](const char16_t* s) {
        std::string out;
        for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
        return out;
    };
    *os << '"' << ascii(r.needle) << "\" in \"" << ascii(r.text) << "\" from " << r.start
        << (r.empty ? " caret" : " selection") << (r.forward ? " down" : " up")
        << (r.matchCase ? " case" : "");
}

class EditorSearchTable : public ::testing::TestWithParam<SearchRow> {};

// FindInText returns an optional offset; a missing one is turned into -1 so that both outcomes
// compare against the same column.
TEST_P(EditorSearchTable, Finds) {
    const auto& r = GetParam();
    // The values are given by position, so they must stay in the order needle, start, empty,
    // forward, matchCase. Three of them are bools, and a swap among those would still compile.
    SearchRequest q{r.needle, r.start, r.empty, r.forward, r.matchCase};
    auto at = FindInText(r.text, q);
    EXPECT_EQ(at ? static_cast<long>(*at) : -1, r.expected);
}

// The rows fix where a search begins and that it does not wrap. In "cat dog cat", a caret at 0
// finds 0, while a selection at 0 finds 8; a selection at 8 finds nothing further down but finds 0
// going up. Going up from a caret at 3 in "catcat" finds 0, a match that ends exactly at the
// caret. An empty needle and a needle longer than the text find nothing. Accented Latin and
// Cyrillic letters match without regard to case as well.
INSTANTIATE_TEST_SUITE_P(Rows, EditorSearchTable,
                         ::testing::Values(
                             // A caret right before a word finds it.
                             SearchRow{.text = u"cat dog cat",
                                       .needle = u"cat",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = 0},
                             // A selected match is stepped over: the next one is found.
                             SearchRow{.text = u"cat dog cat",
                                       .needle = u"cat",
                                       .start = 0,
                                       .empty = false,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = 8},
                             SearchRow{.text = u"cat dog cat",
                                       .needle = u"cat",
                                       .start = 8,
                                       .empty = false,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = -1},
                             SearchRow{.text = u"Cat dog CAT",
                                       .needle = u"cat",
                                       .start = 1,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = 8},
                             SearchRow{.text = u"Cat dog CAT",
                                       .needle = u"cat",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = true,
                                       .expected = -1},
                             SearchRow{.text = u"cat dog cat",
                                       .needle = u"cat",
                                       .start = 8,
                                       .empty = false,
                                       .forward = false,
                                       .matchCase = false,
                                       .expected = 0},
                             SearchRow{.text = u"cat dog cat",
                                       .needle = u"cat",
                                       .start = 0,
                                       .empty = true,
                                       .forward = false,
                                       .matchCase = false,
                                       .expected = -1},
                             SearchRow{.text = u"catcat",
                                       .needle = u"cat",
                                       .start = 3,
                                       .empty = true,
                                       .forward = false,
                                       .matchCase = false,
                                       .expected = 0},
                             SearchRow{.text = u"ab",
                                       .needle = u"abc",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = -1},
                             SearchRow{.text = u"x\u00c9T\u00c9 y",
                                       .needle = u"\u00e9t\u00e9",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = 1},
                             SearchRow{.text = u"\u041c\u0418\u0420",
                                       .needle = u"\u043c\u0438\u0440",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = 0},
                             SearchRow{.text = u"end",
                                       .needle = u"",
                                       .start = 0,
                                       .empty = true,
                                       .forward = true,
                                       .matchCase = false,
                                       .expected = -1}));

// Lowering follows no single offset: 0xC0 to 0xE0 adds 0x20, 0x141 to 0x142 adds 1, and 0x178 goes
// back down to 0xFF. 0xD7 lies among the letters that add 0x20 but must be left alone.
TEST(EditorSearch, LowerCaseRules) {
    EXPECT_EQ(LowerForSearch(u'A'), u'a');
    EXPECT_EQ(LowerForSearch(0xD7), 0xD7);  // multiplication sign has no case
    EXPECT_EQ(LowerForSearch(0xC0), 0xE0);
    EXPECT_EQ(LowerForSearch(0x141), 0x142);  // L with stroke
    EXPECT_EQ(LowerForSearch(0x178), 0xFF);
    EXPECT_EQ(LowerForSearch(u'1'), u'1');
}

// Known answer: glibc's own IBM437 converter, independent of our table.
TEST(EditorCodec, Cp437TableMatchesTheSystemConverter) {
    // Naming the byte order keeps iconv from putting a byte order mark in front, so out begins
    // with the character itself.
    iconv_t cd = iconv_open("UTF-16LE", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Covers the upper half, where code page 437 differs from ASCII.
    for (int b = 0x80; b <= 0xFF; ++b) {
        // iconv advances the pointers and lowers the counts it is given, so all of them are set up
        // again for each byte.
        char in = static_cast<char>(b);
        char out[4] = {};
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        // Joins the two bytes low first: 0xC9 comes out as 54 25 and gives 0x2554. The casts stop
        // a byte of 0x80 or more from being sign-extended; without them 0x80, which comes out as
        // C7 00, would give 0xFFC7.
        char16_t expected = static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8);
        EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), expected) << std::hex << b;
    }
    iconv_close(cd);
}

// One input file and what decoding must say about it. bytes is a std::string with its own length,
// so that a row can hold NUL bytes. lines counts the text after the last line end too, even when
// it is empty: "one\r\ntwo\r\n" has three lines.
struct CodecRow {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    LineEnd usual;
    size_t lines;
};

// Prints the name instead of the bytes, many of which are not printable.
void PrintTo(const CodecRow& r, std::ostream* os) { *os << r.name; }

class EditorCodecTable : public ::testing::TestWithParam<CodecRow> {};

// Decodes the row, checks what was recognised, then encodes the untouched result and wants the
// same bytes back. The second half is what lets a file be opened and saved without changing it.
TEST_P(EditorCodecTable, DecodesAndRoundTripsByteForByte) {
    const auto& r = GetParam();
    DecodedText d = DecodeText(r.bytes);
    EXPECT_EQ(d.encoding, r.encoding);
    EXPECT_EQ(d.usualEnd, r.usual);
    EXPECT_EQ(d.lines.size(), r.lines);
    // What follows the last line end is a line without an end of its own. back() needs at least
    // one line, and the empty input does give one.
    EXPECT_EQ(d.lines.back().end, LineEnd::None);
    EncodedText e = EncodeText(d.lines, d.encoding, d.usualEnd);
    EXPECT_EQ(e.bytes, r.bytes);
    EXPECT_EQ(e.encoding, r.encoding);
}

// Input that is not well-formed UTF-8 (overlong, a surrogate, cut short) is read as Cp437, and so
// is the noncharacter EF B7 90, although its bytes are well formed. The usual end is the one that
// occurs most: "mixed" has three CRLF against one LF and one CR. Text without a line end gets Lf.
// A paragraph separator splits "a" from "b" into two lines, yet the usual end stays Lf.
INSTANTIATE_TEST_SUITE_P(Rows, EditorCodecTable,
                         ::testing::Values(CodecRow{.name = "empty",
                                                    .bytes = "",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "crlf",
                                                    .bytes = "one\r\ntwo\r\n",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::CrLf,
                                                    .lines = 3},
                                           CodecRow{.name = "lf",
                                                    .bytes = "one\ntwo",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 2},
                                           CodecRow{.name = "mixed",
                                                    .bytes = "a\r\nb\nc\rd\r\ne\r\n",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::CrLf,
                                                    .lines = 6},
                                           CodecRow{.name = "cr only",
                                                    .bytes = "a\rb\r",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Cr,
                                                    .lines = 3},
                                           CodecRow{.name = "utf8",
                                                    .bytes = "caf\xc3\xa9 \xf0\x9f\x98\x80\n",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 2},
                                           CodecRow{.name = "utf8 bom nbsp",
                                                    .bytes = "\xef\xbb\xbfx\xc2\xa0y",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "paragraph separator",
                                                    .bytes = "a\xe2\x80\xa9"
                                                             "b",
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 2},
                                           CodecRow{.name = "cp437 box",
                                                    .bytes = "\xc9\xcd\xbb\r\n\xc8\xcd\xbc\r\n\x1a",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::CrLf,
                                                    .lines = 3},
                                           CodecRow{.name = "latin-1 looking",
                                                    .bytes = "caf\xe9\n",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 2},
                                           CodecRow{.name = "nul and controls",
                                                    .bytes = std::string("a\0b\x0c\x1b[0m", 8),
                                                    .encoding = TextEncoding::Utf8,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "all 256 bytes",
                                                    .bytes =
                                                        [] {
                                                            // In rising order LF (10) comes before CR (13), with
                                                            // two bytes between, so they are two separate line
                                                            // ends and make three lines. With one of each, Lf is
                                                            // expected as the usual end. The run from 0x80 up is
                                                            // not valid UTF-8, hence Cp437.
                                                            std::string s;
                                                            for (int i = 0; i < 256; ++i)
                                                                s.push_back(static_cast<char>(i));
                                                            return s;
                                                        }(),
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 3},
                                           CodecRow{.name = "overlong",
                                                    .bytes = "\xc0\xaf",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "surrogate",
                                                    .bytes = "\xed\xa0\x80",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "widget marker",
                                                    .bytes = "\xef\xb7\x90",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1},
                                           CodecRow{.name = "truncated",
                                                    .bytes = "ab\xe2\x82",
                                                    .encoding = TextEncoding::Cp437,
                                                    .usual = LineEnd::Lf,
                                                    .lines = 1}),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "latin-1 looking" becomes latin_1_looking. Row names must still
                             // differ after this change, since duplicate test names are refused.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// An inserted line carries LineEnd::None, as the editor does not know the file's habit. Before the
// last line, the encoder writes usualEnd for it, here CRLF; lines that came from the file keep
// their own end.
TEST(EditorCodec, NewLinesTakeTheUsualEnd) {
    DecodedText d = DecodeText("a\r\nb\r\n");
    // Goes between "a" and "b"; the decoded list also has an empty third line after the final
    // CRLF.
    d.lines.insert(d.lines.begin() + 1, TextLine{u"new", LineEnd::None});
    EXPECT_EQ(EncodeText(d.lines, d.encoding, d.usualEnd).bytes, "a\r\nnew\r\nb\r\n");
}

// Encoding can report another encoding than the one asked for. When a character has no place in
// Cp437 the whole text is written as UTF-8, so the old 0xB0 also changes, to E2 96 91.
TEST(EditorCodec, TypedTextCp437CannotHoldSwitchesToUtf8) {
    // 0xB0 cannot begin a UTF-8 character, which makes this one byte enough to select Cp437.
    DecodedText d = DecodeText("\xb0 x");
    ASSERT_EQ(d.encoding, TextEncoding::Cp437);
    d.lines[0].text += u"\u20ac";  // euro sign: not in code page 437
    EncodedText e = EncodeText(d.lines, d.encoding);
    EXPECT_EQ(e.encoding, TextEncoding::Utf8);
    EXPECT_EQ(e.bytes, "\xe2\x96\x91 x\xe2\x82\xac");
    // The euro sign is a single UTF-16 unit, so one pop_back removes it. d.encoding still says
    // Cp437, and with the text representable again the original bytes return: the switch lasts no
    // longer than its cause.
    d.lines[0].text.pop_back();
    EXPECT_EQ(EncodeText(d.lines, d.encoding).bytes, "\xb0 x");
}

// Goes through the outcomes of a read: whole contents, a refusal by size, and a refusal to open. A
// refused file yields no bytes, so a cut-off document cannot be mistaken for a complete one.
TEST(EditorFile, ReadsWholeFilesAndRefusesLargerOnes) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    WriteAll(dir + "/small", "hello\r\n");
    LoadResult r = ReadDocumentFile(dir + "/small");
    EXPECT_EQ(r.status, LoadStatus::Ok);
    EXPECT_EQ(r.bytes, "hello\r\n");

    WriteAll(dir + "/40k", std::string(40 * 1024, 'x'));
    EXPECT_EQ(ReadDocumentFile(dir + "/40k").status, LoadStatus::Ok);
    // The limit itself is still allowed: exactly kMaxDocumentBytes loads in full, and one byte
    // more is TooLarge.
    WriteAll(dir + "/limit", std::string(kMaxDocumentBytes, 'y'));
    EXPECT_EQ(ReadDocumentFile(dir + "/limit").bytes.size(), kMaxDocumentBytes);
    WriteAll(dir + "/over", std::string(kMaxDocumentBytes + 1, 'z'));
    LoadResult over = ReadDocumentFile(dir + "/over");
    EXPECT_EQ(over.status, LoadStatus::TooLarge);
    EXPECT_TRUE(over.bytes.empty());
    // The second argument replaces the default limit; the 40960 bytes that loaded above are too
    // many for 1000.
    EXPECT_EQ(ReadDocumentFile(dir + "/40k", 1000).status, LoadStatus::TooLarge);

    EXPECT_EQ(ReadDocumentFile(dir + "/missing").status, LoadStatus::OpenFailed);
    // A directory can be opened for reading on Linux, so it takes a check of the file type to
    // report OpenFailed here.
    EXPECT_EQ(ReadDocumentFile(dir).status, LoadStatus::OpenFailed);
    // Nothing has this pipe open for writing. A plain blocking open for reading would wait for a
    // writer, and the test would hang on the next line.
    mkfifo((dir + "/fifo").c_str(), 0600);
    EXPECT_EQ(ReadDocumentFile(dir + "/fifo").status, LoadStatus::OpenFailed);
    EXPECT_EQ(MessageFor(LoadStatus::TooLarge), kStrTooLarge);
    EXPECT_EQ(MessageFor(LoadStatus::ReadFailed), kStrNotAbleToRead);
}

// Lists the directory in whatever order readdir gives, leaving out names that begin with a dot,
// "." and ".." among them. A directory that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// A save that breaks off halfway must not cost the user the earlier text. The test makes the write
// fail after the file could be created, then looks at both the old contents and the directory.
TEST(EditorFile, FailedWriteLeavesTheOldFileWhole) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    std::string path = dir + "/doc.txt";
    WriteAll(path, "the old text\n");
    // A file size limit makes the write itself fail (even for root).
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    // Kept so that the limit can be put back; it applies to the whole process, not just to this
    // test.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit and leaves the hard one, since a process without privileges may raise
    // the soft limit again but not the hard one.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    // The 100 bytes pass the 4-byte limit. With SIGXFSZ ignored the write returns an error; the
    // signal's default action would end the test program.
    SaveStatus status = WriteDocumentFile(path, std::string(100, 'n'));
    // The limit and the handler are restored before the checks, because a failing check, or a log
    // file written by GoogleTest, would run into the same 4 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(status, SaveStatus::WriteFailed);
    EXPECT_EQ(ReadAll(path), "the old text\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.txt"});  // no temporary left behind
}

// CreateFailed covers a missing parent directory and a target that is itself a directory.
TEST(EditorFile, CreateFailuresAndSuccess) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    EXPECT_EQ(WriteDocumentFile(dir + "/no/such/dir/x.txt", "a"), SaveStatus::CreateFailed);
    mkdir((dir + "/sub").c_str(), 0755);
    EXPECT_EQ(WriteDocumentFile(dir + "/sub", "a"), SaveStatus::CreateFailed);
    EXPECT_EQ(MessageFor(SaveStatus::CreateFailed), kStrNotAbleToCreate);
    EXPECT_EQ(MessageFor(SaveStatus::WriteFailed), kStrNotAbleToWrite);
    // The explicit length 5 keeps the NUL and what follows it; the constructor without a length
    // would stop after "a". The CRLF must reach the disk untranslated.
    EXPECT_EQ(WriteDocumentFile(dir + "/ok.txt", std::string("a\0\xff\r\n", 5)), SaveStatus::Ok);
    EXPECT_EQ(ReadAll(dir + "/ok.txt"), std::string("a\0\xff\r\n", 5));
}

// Feeds ComputeMenuState plain flags, first without a document, then with a bare one, then with
// all the conditions met.
TEST(EditorMenuState, EnablingRules) {
    MenuInputs none;
    // Clipboard text is set on purpose: Paste must stay off while there is no document to paste
    // into.
    none.clipboardHasText = true;
    MenuState s = ComputeMenuState(none);
    for (int c :
         {kCmdUndo, kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete, kCmdSelectAll, kCmdTimeDate, kCmdFind,
          kCmdFindNext, kCmdPrint, kCmdSave, kCmdSaveAs, kCmdTile, kCmdCascade, kCmdArrangeIcons})
        EXPECT_FALSE(s.Enabled(c)) << c;
    for (int c : {kCmdNew, kCmdOpen, kCmdExit}) EXPECT_TRUE(s.Enabled(c)) << c;
    none.hasSearchText = true;
    EXPECT_TRUE(ComputeMenuState(none).findNext);  // follows the search text even without a child

    // A document alone enables what needs no selection, undo history, clipboard or search text.
    MenuInputs child;
    child.hasChild = true;
    s = ComputeMenuState(child);
    EXPECT_FALSE(s.undo);
    EXPECT_FALSE(s.cut || s.copy || s.del || s.paste || s.findNext);
    EXPECT_TRUE(s.selectAll && s.timeDate && s.find && s.print && s.save && s.saveAs && s.tile &&
                s.cascade && s.arrangeIcons);
    // The chained assignment sets all four flags, so the commands refused above become available
    // together. Find goes the other way, as its dialog already exists.
    child.canUndo = child.hasSelection = child.clipboardHasText = child.findDialogOpen = true;
    s = ComputeMenuState(child);
    EXPECT_TRUE(s.undo && s.cut && s.copy && s.del && s.paste);
    EXPECT_FALSE(s.find);  // greyed while the find dialog is open
}

}  // namespace
}  // namespace ov::editor
