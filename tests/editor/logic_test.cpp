// Scrivel's logic: naming rules, the stamp, search, the byte-exact codec, file access
// and the enabling rules. No display needed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>

#include "common/param_name.h"
#include "common/temp_dir.h"
#include "editor/document_file.h"
#include "editor/document_rules.h"
#include "editor/editor_strings.h"
#include "editor/menu_state.h"
#include "editor/text_codec.h"
#include "editor/text_search.h"
#include "platform/atomic_file.h"

namespace ov::editor {
namespace {

// Reads through streambuf iterators, which skip no whitespace and change no bytes, so CR LF and
// NUL come back as they stand on disk. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the next line of a
// test already sees the bytes. An existing file is truncated and rewritten in place, not replaced;
// the rows about changes on disk need that difference.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Ids index one string table whatever their prefix, and an id without an entry gives an empty
// string, not an error. FileMessage puts the path into the table's text unchanged, blanks
// included.
TEST(EditorStrings, TableTextsAndFileMessages) {
    EXPECT_EQ(LoadString(kStrReady), "Ready");
    EXPECT_EQ(LoadString(kStrFileChanged), "File has been changed. Save file before closing?");
    EXPECT_EQ(LoadString(kCmdExit), "Quit Scrivel");
    EXPECT_EQ(LoadString(kScNextWindow), "Switches to Next Window");
    EXPECT_EQ(LoadString(9999), "");
    EXPECT_EQ(FileMessage(kStrNotAbleToOpen, "/x/a b.txt"), "Not able to open file '/x/a b.txt'");
    EXPECT_EQ(FileMessage(kStrTooLarge, "/big"), "File '/big' is larger than 8192k byte limit");
}

// The selection kind decides first, and the id counts only for an item. The ids 0xFF00 and 0xFF07
// share one text, so the help does not depend on which window of the list is picked.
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

// ".TXT" is added only when the part after the last separator has no dot. Slash, backslash and the
// drive colon occur as separators here. In "C:\NOTES.D\README" the dot belongs to the folder, so
// the ending is added; in ".profile" the leading dot already counts, so the name stays as it is.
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
    // One loop runs through the rows, so the title is streamed to tell which row failed.
    for (const auto& r : rows) EXPECT_EQ(SavePathFor(r.title), r.path) << r.title;
}

// The number lives in the counter object, so a new counter starts again at 1 and each call uses up
// one number.
TEST(EditorRules, UntitledNumbersCountUp) {
    UntitledCounter counter;
    EXPECT_EQ(counter.Next(), "Untitled:1");
    EXPECT_EQ(counter.Next(), "Untitled:2");
    EXPECT_EQ(counter.Next(), "Untitled:3");
}

TEST(EditorRules, TimeDateStamp) {
    std::tm t{};
    // tm_mon counts from 0 and tm_year from 1900, so month 0 must print as 01 and year 94 as 94.
    // One-digit values are padded to two, and two blanks part the time from the date.
    t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7, t.tm_mon = 0, t.tm_mday = 31, t.tm_year = 94;
    EXPECT_EQ(TimeDateStamp(t), "09:05:07  01/31/94");
    // The year is cut to its last two digits: 126 has to come out as 26, not as 126. Month 11
    // checks the other end of the zero-based range.
    t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59, t.tm_mon = 11, t.tm_mday = 1, t.tm_year = 126;
    EXPECT_EQ(TimeDateStamp(t), "23:59:59  12/01/26");  // 2026: year - 1900 = 126
}

// One search: start is an offset in UTF-16 units, and empty tells a bare caret from a selection
// that begins there. The texts are pointers to literals, which outlive the test run, so copying a
// row is harmless.
struct SearchRow {
    const char16_t* text;
    const char16_t* needle;
    size_t start;
    bool empty, forward, matchCase;
    long expected;  // -1: not found
};

// Names the row in the test's name, which would otherwise show the row's raw bytes.
void PrintTo(const SearchRow& r, std::ostream* os) {
    // Units from 0x80 up become '?', which keeps the printed row plain ASCII: the needle of the
    // accented row shows as "?t?".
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

// The result is empty when nothing is found, so it is turned into -1 to compare with the row. The
// cast to long comes first because an offset is unsigned and could not be told from a negative
// value.
TEST_P(EditorSearchTable, Finds) {
    const auto& r = GetParam();
    // The request is filled by position. Three bools stand side by side, so a changed member order
    // would still compile and quietly swap their meaning.
    SearchRequest q{r.needle, r.start, r.empty, r.forward, r.matchCase};
    auto at = FindInText(r.text, q);
    EXPECT_EQ(at ? static_cast<long>(*at) : -1, r.expected);
}

// With a selection at 0, searching down begins past its start and finds offset 8; from 8 nothing
// follows and the search does not wrap to the top. Searching up wants a match that ends by the
// start: in "catcat" with the caret at 3 the first word covers 0 to 3, so 0 is found, while a
// caret at 0 finds nothing. A needle longer than the text and an empty needle both give no match.
// Ignoring case reaches beyond ASCII, to accented Latin and Cyrillic letters.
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

// Folding maps one unit to one unit, so offsets found in folded text are valid in the original
// too. The distance to the small letter differs by range, which is why several ranges are sampled.
TEST(EditorSearch, LowerCaseRules) {
    EXPECT_EQ(LowerForSearch(u'A'), u'a');
    // Adding 0x20, as for the letters around it, would give 0xF7, the division sign, and a search
    // for one sign would then find the other.
    EXPECT_EQ(LowerForSearch(0xD7), 0xD7);  // multiplication sign has no case
    EXPECT_EQ(LowerForSearch(0xC0), 0xE0);
    // In this range capital and small letters alternate, so the step is 1 and not 0x20.
    EXPECT_EQ(LowerForSearch(0x141), 0x142);  // L with stroke
    // Capital Y with diaeresis is an exception: its small form lies below it, back in the Latin-1
    // range, so no fixed step upwards reaches it.
    EXPECT_EQ(LowerForSearch(0x178), 0xFF);
    EXPECT_EQ(LowerForSearch(u'1'), u'1');
}

// Known answer: glibc's own IBM437 converter, independent of our table.
TEST(EditorCodec, Cp437TableMatchesTheSystemConverter) {
    // The target encoding comes first, the source second. Naming the byte order matters: plain
    // UTF-16 would put a byte order mark before the character, and the two bytes read below would
    // be that mark.
    iconv_t cd = iconv_open("UTF-16LE", "IBM437");
    // iconv_open reports failure as -1 cast to its handle type, not as null. The test has to stop
    // here, since the loop would otherwise use an invalid handle.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Only the upper half is compared, where code page 437 differs from ASCII. The counter is an
    // int so that it can pass 0xFF and end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[4] = {};
        char* ip = &in;
        char* op = out;
        // iconv moves both pointers and counts both sizes down as it works, so they are set up
        // afresh for each byte.
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        // The low byte comes first. For 0xB0 the converter writes 0x91 0x25, giving 0x91 | 0x2500
        // = 0x2591. The casts to uint8_t are needed because a signed char of 0x91 would widen to a
        // negative number and fill the upper bits with ones.
        char16_t expected = static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8);
        EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), expected) << std::hex << b;
    }
    iconv_close(cd);
}

// Expected outcome of decoding one byte string, which must also encode back to the same bytes.
struct CodecRow {
    const char* name;
    // A std::string and not a char pointer, because some rows hold NUL bytes and need their length
    // kept.
    std::string bytes;
    TextEncoding encoding;
    // The end given to lines that have none of their own. The mixed row has three CRLF against one
    // LF and one CR and expects CrLf; text without a line end gets Lf.
    LineEnd usual;
    // The text after the last line end counts as a line even when it is empty: "one\r\ntwo\r\n"
    // has 3 lines, and an empty file has 1.
    size_t lines;
};

void PrintTo(const CodecRow& r, std::ostream* os) { *os << r.name; }

class EditorCodecTable : public ::testing::TestWithParam<CodecRow> {};

// Decodes, checks what was detected, then encodes the unedited lines with the same settings. Mixed
// ends survive because each line carries its own.
TEST_P(EditorCodecTable, DecodesAndRoundTripsByteForByte) {
    const auto& r = GetParam();
    DecodedText d = DecodeText(r.bytes);
    EXPECT_EQ(d.encoding, r.encoding);
    EXPECT_EQ(d.usualEnd, r.usual);
    EXPECT_EQ(d.lines.size(), r.lines);
    // The last line has no end, whatever the input. This also needs at least one line to exist,
    // since back() on an empty list is undefined.
    EXPECT_EQ(d.lines.back().end, LineEnd::None);
    EncodedText e = EncodeText(d.lines, d.encoding, d.usualEnd);
    EXPECT_EQ(e.bytes, r.bytes);
    EXPECT_EQ(e.encoding, r.encoding);
}

// Text is UTF-8 only if the whole of it decodes; one bad sequence makes the entire file code page
// 437, where any byte has a character. So overlong C0 AF, the encoded surrogate ED A0 80 and the
// cut-off E2 82 are read as 437. EF B7 90 is well-formed but stands for the noncharacter U+FDD0,
// and goes the same way. NUL and control bytes do not count against UTF-8. A byte order mark must
// survive the round trip, and U+2029 breaks a line without becoming the usual end.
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
                                                            std::string s;
                                                            // The run holds 0x0A and 0x0D with two other bytes
                                                            // between them, so they are two separate line ends,
                                                            // LF and CR, and give the 3 lines expected. The int
                                                            // counter is needed to reach 256.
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
                             // GoogleTest accepts only ASCII letters, digits and underscores in
                             // parameter names, so "latin-1 looking" becomes "latin_1_looking".
                             // Names must still differ after this replacement, or the suite is
                             // rejected at start.
                             std::string n = info.param.name;
                             // The cast to unsigned char is required: isalnum is undefined for
                             // negative values, which a plain char can hold.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(EditorCodec, NewLinesTakeTheUsualEnd) {
    DecodedText d = DecodeText("a\r\nb\r\n");
    // An inserted line arrives without an end of its own. As it is no longer the last line it must
    // be given one, and the document's usual CRLF is taken; the lines around it keep theirs.
    d.lines.insert(d.lines.begin() + 1, TextLine{u"new", LineEnd::None});
    EXPECT_EQ(EncodeText(d.lines, d.encoding, d.usualEnd).bytes, "a\r\nnew\r\nb\r\n");
}

// Text typed or pasted into a code page 437 document that the code page has no byte
// for: the document stays code page 437 (those characters as '?', counted and named
// for the question), and only a save chosen as UTF-8 writes UTF-8.
TEST(EditorCodec, TextCp437CannotHoldKeepsTheEncodingAndIsCounted) {
    // 0xB0 cannot start a UTF-8 sequence, so these bytes are read as code page 437 and become
    // shade and block characters.
    DecodedText d = DecodeText("\xb0 x\r\n\xdb");
    // The rest of the test means nothing for another encoding, so it stops here if the detection
    // fails.
    ASSERT_EQ(d.encoding, TextEncoding::Cp437);
    d.lines[0].text += u"\u20ac\u00e9\u2713\u20ac";  // euro, e acute (in 437), check, euro
    d.lines[1].text += u"\U0001F600";                // a pair of surrogates: one character
    EncodedText e = EncodeText(d.lines, d.encoding, d.usualEnd);
    EXPECT_EQ(e.encoding, TextEncoding::Cp437);
    // The first line gains euro '?', e acute 0x82, check '?' and euro '?'. The surrogate pair on
    // the second line gives a single '?', not one for each half.
    EXPECT_EQ(e.bytes, "\xb0 x?\x82??\r\n\xdb?");
    // Each occurrence counts: two euros, one check and one emoji make 4.
    EXPECT_EQ(e.unencodable, 4u);
    // The list names each character once, in order of first appearance, so it has 3 entries
    // against the count of 4. It is UTF-32 so that the emoji is one element.
    EXPECT_EQ(e.missing, std::u32string(U"\u20ac\u2713\U0001F600"));

    // The encoding passed in wins over the one detected. The old text is converted as well: the
    // byte 0xB0 is now written as the three bytes of U+2591, while the line ends stay CRLF.
    EncodedText utf8 = EncodeText(d.lines, TextEncoding::Utf8, d.usualEnd);
    EXPECT_EQ(utf8.encoding, TextEncoding::Utf8);
    EXPECT_EQ(utf8.unencodable, 0u);
    EXPECT_EQ(utf8.bytes,
              "\xe2\x96\x91 x\xe2\x82\xac\xc3\xa9\xe2\x9c\x93\xe2\x82\xac\r\n"
              "\xe2\x96\x88\xf0\x9f\x98\x80");
    // Where nobody can be asked, nothing typed is lost.
    EXPECT_EQ(EncodeKeepingEverything(d.lines, d.encoding, d.usualEnd).bytes, utf8.bytes);

    // With the typed characters taken out again the code page can hold the text, and the original
    // bytes return. The outcome depends on the present lines only, not on what they held before.
    d.lines[0].text = u"\u2591 x";
    d.lines[1].text = u"\u2588";
    e = EncodeText(d.lines, d.encoding, d.usualEnd);
    EXPECT_EQ(e.bytes, "\xb0 x\r\n\xdb");
    EXPECT_EQ(e.unencodable, 0u);
    // The variant that keeps everything leaves the document's encoding alone as long as nothing is
    // missing from it; only a character without a byte makes it turn to UTF-8.
    EXPECT_EQ(EncodeKeepingEverything(d.lines, d.encoding, d.usualEnd).bytes, e.bytes);
}

TEST(EditorCodec, UnencodableSpansCoverWholeCharacters) {
    // The literal is split before the final "c" because that letter is a hex digit and would be
    // read as part of the escape \xd800. The value is half a surrogate pair standing alone.
    const std::u16string text =
        u"a\u20ac\u00e9\U0001F600b\xd800"
        u"c";
    // Spans are start and length in UTF-16 units. The euro is at 1; e acute at 2 is in the code
    // page and is left out; the emoji takes units 3 and 4; "b" is at 5, and the lone surrogate at
    // 6 makes a span of one.
    EXPECT_EQ(UnencodableSpans(text, TextEncoding::Cp437),
              (std::vector<TextSpan>{{1, 1}, {3, 2}, {6, 1}}));
    // For UTF-8 no span is reported, not even for the lone surrogate.
    EXPECT_TRUE(UnencodableSpans(text, TextEncoding::Utf8).empty());
    EXPECT_TRUE(UnencodableSpans(u"\u2591\u00e9 plain", TextEncoding::Cp437).empty());
}

TEST(EditorStrings, QuestionsNameTheFileAndTheCharacters) {
    // The count and the list are separate arguments: 12 occurrences in total, but only two
    // characters named. Looking for fragments instead of the full text leaves the wording between
    // them free to change.
    std::string q = EncodingQuestion("/d/BBS.ANS", 12, U"\u20ac\u200b");
    EXPECT_NE(q.find("'/d/BBS.ANS'"), std::string::npos) << q;
    EXPECT_NE(q.find("code page 437"), std::string::npos) << q;
    EXPECT_NE(q.find("12 characters"), std::string::npos) << q;
    // Visible ones as themselves, invisible ones only by number; more than listed: "...".
    EXPECT_NE(q.find("\xe2\x82\xac (U+20AC), U+200B, ..."), std::string::npos) << q;
    EXPECT_NE(q.find("UTF-8"), std::string::npos) << q;
    // A count of 1 takes the singular form.
    EXPECT_NE(EncodingQuestion("x", 1, U"\u2713").find("1 character of"), std::string::npos);
    std::string c = ChangedOnDiskQuestion("/d/notes.txt");
    EXPECT_NE(c.find("'/d/notes.txt' has been changed by another program"), std::string::npos);
    EXPECT_NE(c.find("reload"), std::string::npos);
}

// Covers the size limit on both sides, then paths that are no regular file. Refusals are told
// apart by status, which picks the message shown.
TEST(EditorFile, ReadsWholeFilesAndRefusesLargerOnes) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    WriteAll(dir + "/small", "hello\r\n");
    LoadResult r = ReadDocumentFile(dir + "/small");
    EXPECT_EQ(r.status, LoadStatus::Ok);
    EXPECT_EQ(r.bytes, "hello\r\n");

    WriteAll(dir + "/40k", std::string(40 * 1024, 'x'));
    EXPECT_EQ(ReadDocumentFile(dir + "/40k").status, LoadStatus::Ok);
    // The limit is inclusive: a file of exactly kMaxDocumentBytes loads in full, and one byte more
    // is refused.
    WriteAll(dir + "/limit", std::string(kMaxDocumentBytes, 'y'));
    EXPECT_EQ(ReadDocumentFile(dir + "/limit").bytes.size(), kMaxDocumentBytes);
    WriteAll(dir + "/over", std::string(kMaxDocumentBytes + 1, 'z'));
    LoadResult over = ReadDocumentFile(dir + "/over");
    EXPECT_EQ(over.status, LoadStatus::TooLarge);
    // A refused file hands back no bytes at all, so a caller cannot mistake a cut-off beginning
    // for the document.
    EXPECT_TRUE(over.bytes.empty());
    // The second argument replaces the default limit: 40 * 1024 = 40960 bytes is over 1000.
    EXPECT_EQ(ReadDocumentFile(dir + "/40k", 1000).status, LoadStatus::TooLarge);

    EXPECT_EQ(ReadDocumentFile(dir + "/missing").status, LoadStatus::OpenFailed);
    // On Linux a folder can be opened for reading and fails only at the read, so OpenFailed here
    // means that the kind of file is checked as part of opening.
    EXPECT_EQ(ReadDocumentFile(dir).status, LoadStatus::OpenFailed);
    // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does
    // here, so a blocking open would hang the test instead of failing it.
    mkfifo((dir + "/fifo").c_str(), 0600);
    EXPECT_EQ(ReadDocumentFile(dir + "/fifo").status, LoadStatus::OpenFailed);
    EXPECT_EQ(MessageFor(LoadStatus::TooLarge), kStrTooLarge);
    EXPECT_EQ(MessageFor(LoadStatus::ReadFailed), kStrNotAbleToRead);
}

// Lists a folder in the order readdir gives, which is not fixed, so callers expecting several
// names sort them first. Names beginning with a dot are left out, "." and ".." among them. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

TEST(EditorFile, FailedWriteLeavesTheOldFileWhole) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    std::string path = dir + "/doc.txt";
    WriteAll(path, "the old text\n");
    // A file size limit makes the write itself fail (even for root).
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above because its default action ends the process; ignored, the write
    // beyond the limit fails with EFBIG and the code under test gets to handle it.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, since a process without privileges
    // could not raise it again afterwards.
    rlimit small = saved;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    SaveStatus status = WriteDocumentFile(path, std::string(100, 'n'));
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves write to a file when they report.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(status, SaveStatus::WriteFailed);
    // The old text has 13 bytes, more than the limit of 4, so a save that truncated the file and
    // wrote into it could not have left it whole.
    EXPECT_EQ(ReadAll(path), "the old text\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.txt"});  // no temporary left behind
}

TEST(EditorFile, CreateFailuresAndSuccess) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    // Missing folders on the way are not made for a save; that counts as a failure to create.
    EXPECT_EQ(WriteDocumentFile(dir + "/no/such/dir/x.txt", "a"), SaveStatus::CreateFailed);
    mkdir((dir + "/sub").c_str(), 0755);
    // The target is itself a folder, which a file cannot replace.
    EXPECT_EQ(WriteDocumentFile(dir + "/sub", "a"), SaveStatus::CreateFailed);
    EXPECT_EQ(MessageFor(SaveStatus::CreateFailed), kStrNotAbleToCreate);
    EXPECT_EQ(MessageFor(SaveStatus::WriteFailed), kStrNotAbleToWrite);
    // The length of 5 is given because the literal would otherwise end at the NUL. It shows that
    // the bytes are written as they are, without text conversion.
    EXPECT_EQ(WriteDocumentFile(dir + "/ok.txt", std::string("a\0\xff\r\n", 5)), SaveStatus::Ok);
    EXPECT_EQ(ReadAll(dir + "/ok.txt"), std::string("a\0\xff\r\n", 5));
}

// Another program's change to a document's file, as a save about to overwrite it sees
// it; each row starts from the copy the editor loaded a moment ago.
struct DiskRow {
    const char* what;
    // A plain function pointer: the lambdas of the table capture nothing, so the path and the
    // folder are handed to them as arguments.
    void (*change)(const std::string& path, const std::string& dir);
    bool changed;
};

// The first entry is the access time, the second the modification time, both on a whole second.
// The inode change time cannot be set this way; the system moves it to the present.
void SetTimes(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void PrintTo(const DiskRow& r, std::ostream* os) { *os << r.what; }

class EditorDiskTable : public ::testing::TestWithParam<DiskRow> {};

// Writes the file, loads it to get the known copy, applies the row's change and asks whether the
// file still holds what was loaded.
TEST_P(EditorDiskTable, ChangedOnDisk) {
    ov::test::TempDir temp("scrivel_disk_");
    const std::string path = temp.Path() + "/doc.txt";
    WriteAll(path, "as loaded\n");
    // Ageing the file by an hour before loading makes a later write or touch show up as a
    // different time, whatever the clock's resolution.
    SetTimes(path, time(nullptr) - 3600);
    LoadResult loaded = ReadDocumentFile(path);
    ASSERT_EQ(loaded.status, LoadStatus::Ok);
    ASSERT_TRUE(loaded.copy.stamp.exists);
    GetParam().change(path, temp.Path());
    EXPECT_EQ(ChangedOnDisk(loaded.copy, path), GetParam().changed);
}

// The bytes decide, not the metadata: a new time, or a new file with the same contents, is no
// change. "as LOADED" is as long as "as loaded", so size alone gives nothing away. A removed file
// is not a change either, since no foreign text is left to overwrite.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorDiskTable,
    ::testing::Values(
        DiskRow{"untouched", [](const std::string&, const std::string&) {}, false},
        // Same size, same second: only the bytes can tell.
        DiskRow{"rewritten in place at once, same size",
                [](const std::string& p, const std::string&) { WriteAll(p, "as LOADED\n"); }, true},
        DiskRow{"rewritten in place with an old time, same size",
                [](const std::string& p, const std::string&) {
                    WriteAll(p, "as LOADED\n");
                    // Puts the modification time back to about where it was at loading, so neither
                    // size nor that time betrays the new bytes.
                    SetTimes(p, time(nullptr) - 3600);
                },
                true},
        DiskRow{"appended",
                [](const std::string& p, const std::string&) {
                    std::ofstream(p, std::ios::app) << "more\n";
                },
                true},
        DiskRow{"replaced by a rename",
                [](const std::string& p, const std::string& d) {
                    WriteAll(d + "/new", "as LOADED\n");
                    // The rename puts a different file under the old name, unlike the rows that
                    // write into the existing one.
                    rename((d + "/new").c_str(), p.c_str());
                },
                true},
        DiskRow{"replaced by the same bytes",
                [](const std::string& p, const std::string& d) {
                    WriteAll(d + "/new", "as loaded\n");
                    rename((d + "/new").c_str(), p.c_str());
                },
                false},
        DiskRow{"only touched",
                [](const std::string& p, const std::string&) { SetTimes(p, time(nullptr)); },
                false},
        DiskRow{"removed", [](const std::string& p, const std::string&) { unlink(p.c_str()); },
                false}),
    ov::test::NameFromWhat{});

// Follows one path from not existing, through a file made by someone else, to the editor's own
// save.
TEST(EditorFile, AFileMadeUnderANewNameIsAChange) {
    ov::test::TempDir temp("scrivel_disk_");
    const std::string path = temp.Path() + "/new.txt";
    // The copy of a path with no file records the absence, so a file that turns up later can be
    // noticed. As long as there is still none, nothing has changed.
    KnownCopy none = CopyAt(path, {});
    EXPECT_FALSE(none.stamp.exists);
    EXPECT_FALSE(ChangedOnDisk(none, path));
    WriteAll(path, "");
    // The new file is empty, just like the remembered bytes, and still counts as a change: its
    // existence alone matters here.
    EXPECT_TRUE(ChangedOnDisk(none, path));
    // The editor's own save is its new copy.
    ASSERT_EQ(WriteDocumentFile(path, "saved\n"), SaveStatus::Ok);
    // The copy has to be taken again after a save. Against the old one, which says that no file
    // exists, the editor's own file would look foreign.
    KnownCopy saved = CopyAt(path, "saved\n");
    EXPECT_FALSE(ChangedOnDisk(saved, path));
    // "other\n" is as long as "saved\n", so the size does not help here either.
    WriteAll(path, "other\n");
    EXPECT_TRUE(ChangedOnDisk(saved, path));
}

// Three folder settings, null where one is not set, and the fallback list expected from them in
// the order of trial.
struct FoldersRow {
    const char* what;
    const char* home;
    const char* state;
    const char* tmp;
    // The second member of an entry names a folder that must exist before the first may be made.
    // It is the home folder when the state folder lies below it, and empty otherwise.
    std::vector<RecoveryFolder> folders;
};

void PrintTo(const FoldersRow& r, std::ostream* os) { *os << r.what; }

class EditorRecoveryFolders : public ::testing::TestWithParam<FoldersRow> {};

TEST_P(EditorRecoveryFolders, NeverTheRoot) {
    const auto& r = GetParam();
    EXPECT_EQ(RecoveryFolders(r.home, r.state, r.tmp), r.folders);
}

// The order is home, state folder, temporary folder, then /tmp. Without a state setting,
// .local/state below home is used. Trailing slashes go, so "/tmp/" and "/tmp" become one entry.
// Any spelling of the root, such as "//./" or "/..", is dropped, and so are empty and relative
// values; a home that is the root yields no state folder either. /tmp closes the list in each row,
// so there is somewhere left to try.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorRecoveryFolders,
    ::testing::Values(
        FoldersRow{
            "all set",
            "/home/u",
            "/home/u/.st",
            "/var/tmp",
            {{"/home/u", ""}, {"/home/u/.st/scrivel", "/home/u"}, {"/var/tmp", ""}, {"/tmp", ""}}},
        FoldersRow{"state home from home",
                   "/home/u/",
                   nullptr,
                   nullptr,
                   {{"/home/u", ""}, {"/home/u/.local/state/scrivel", "/home/u"}, {"/tmp", ""}}},
        FoldersRow{"no home", nullptr, "/s", "", {{"/s/scrivel", ""}, {"/tmp", ""}}},
        FoldersRow{"home is the root", "/", nullptr, "/tmp/", {{"/tmp", ""}}},
        FoldersRow{"the root spelt otherwise", "//./", "/..", "//", {{"/tmp", ""}}},
        FoldersRow{"relative and empty", "home", "", "tmp", {{"/tmp", ""}}}),
    ov::test::NameFromWhat{});

// The edits of an untitled document, with a home that takes no file, land in the first
// fallback folder that does, a state folder made for them if need be.
TEST(EditorFile, RecoveryFallsBackFolderByFolder) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    // A regular file in place of a folder refuses new files even for root, which missing
    // permissions would not do.
    WriteAll(dir + "/home-is-a-file", "");
    std::vector<RecoveryFolder> folders = {
        {dir + "/home-is-a-file", ""},
        {dir + "/missing-home", ""},
        {dir + "/missing-home/.local/state/scrivel", dir + "/missing-home"},
        {dir + "/state/deep/scrivel", dir},
        {dir + "/tmp", ""}};
    // The empty first argument means that the document has no folder of its own. The walk passes
    // the file, the missing home and the state folder below that home, then makes
    // state/deep/scrivel, as its base folder exists. The last entry is not reached.
    std::string written = WriteRecoveryFile("", "Untitled-1", "draft", folders);
    EXPECT_EQ(written, dir + "/state/deep/scrivel/Untitled-1.recovered");
    EXPECT_EQ(ReadAll(written), "draft");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/state/deep/scrivel").c_str(), &st), 0);
    // The folder that was made is open to its owner only, as recovered text may be private.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(stat((dir + "/missing-home").c_str(), &st), 0);  // a home is never made

    // A document whose own folder takes no file: the same fallbacks.
    folders.erase(folders.begin() + 3);
    // An entry with an empty second member has to exist already, so the test makes this folder
    // itself.
    mkdir((dir + "/tmp").c_str(), 0700);
    written = WriteRecoveryFile(dir + "/no/such", "notes.txt", "typed", folders);
    EXPECT_EQ(written, dir + "/tmp/notes.txt.recovered");
    folders.pop_back();
    // Only the three failing entries are left. The empty string reports that no file was written,
    // so a caller has to check for it.
    EXPECT_EQ(WriteRecoveryFile("", "Untitled-2", "lost", folders), "");
}

// A match is the document's exact name, case included, then ".tmp" and exactly six letters or
// digits. "Ab3dE" is one short, "Ab3dE9x" one too long and "Ab3.E9" has a dot; the unfilled
// pattern "XXXXXX" passes because it is six letters.
TEST(EditorFile, TemporaryNamesAreThoseOfTheAtomicSave) {
    struct Row {
        const char* candidate;
        bool matches;
    } rows[] = {
        {"doc.txt.tmpAb3dE9", true},   {"doc.txt.tmpXXXXXX", true},    {"doc.txt.tmpAb3dE", false},
        {"doc.txt.tmpAb3dE9x", false}, {"doc.txt.tmpAb3.E9", false},   {"doc.txt.tmp", false},
        {"doc.TXT.tmpAb3dE9", false},  {"other.txt.tmpAb3dE9", false}, {"doc.txt.Ab3dE9", false}};
    for (const Row& r : rows)
        EXPECT_EQ(platform::IsTemporaryNameFor("doc.txt", r.candidate), r.matches) << r.candidate;
}

// What an interrupted save left beside a document goes when, and only when, it holds
// nothing the document lacks and no save can still be under way.
TEST(EditorFile, StaleTemporariesThatHoldNothingNewAreRemoved) {
    ov::test::TempDir temp("scrivel_logic_");
    const std::string& dir = temp.Path();
    const std::string doc = dir + "/doc.txt";
    const std::string text = "the document\r\n";
    WriteAll(doc, text);
    const time_t old = time(nullptr) - 3600;
    // The time is set after writing, because the write itself would move it to the present.
    auto make = [&](const std::string& name, const std::string& bytes, time_t when) {
        WriteAll(dir + "/" + name, bytes);
        SetTimes(dir + "/" + name, when);
    };
    make("doc.txt.tmpSame01", text, old);                   // a save of the same text: goes
    make("doc.txt.tmpEmpty1", "", old);                     // made, never written: goes
    make("doc.txt.tmpNewer1", "new text\r\n", old);         // unfinished save's new text: stays
    make("doc.txt.tmpShort1", "the doc", old);              // a part of it: stays
    make("doc.txt.tmpFresh1", text, time(nullptr) + 3600);  // after the start: stays
    make("doc.txt.tmp-odd-1", text, old);                   // not the save's name: stays
    // Name, text and age all fit for removal here. Only the second name made by the link below
    // keeps the file.
    make("doc.txt.tmpLinked", text, old);
    link((dir + "/doc.txt.tmpLinked").c_str(), (dir + "/kept-link").c_str());  // two names
    // Followed, this link leads to the document itself, whose bytes match, so the entry has to be
    // judged as a link and not by what it points to.
    symlink(doc.c_str(), (dir + "/doc.txt.tmpSymlnk").c_str());
    mkdir((dir + "/doc.txt.tmpFolder").c_str(), 0700);

    // The seconds are widened to 64 bits before being multiplied into nanoseconds. Rounding down
    // to a whole second does no harm, as the files dated by make lie an hour to either side.
    const int64_t startNs = static_cast<int64_t>(time(nullptr)) * 1'000'000'000;
    std::vector<std::string> removed = RemoveStaleTemporaries(doc, text, startNs);
    // The names come in folder order, which is not fixed, so both lists are sorted before
    // comparing.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"doc.txt.tmpEmpty1", "doc.txt.tmpSame01"}));
    std::vector<std::string> left = Names(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"doc.txt", "doc.txt.tmp-odd-1", "doc.txt.tmpFolder",
                                              "doc.txt.tmpFresh1", "doc.txt.tmpLinked",
                                              "doc.txt.tmpNewer1", "doc.txt.tmpShort1",
                                              "doc.txt.tmpSymlnk", "kept-link"}));
    // Through a link to the document, the temporaries beside the file it names.
    make("doc.txt.tmpSame02", text, old);
    // The names to look for come from doc.txt, the link's target; temporaries named after
    // alias.txt would not exist.
    symlink(doc.c_str(), (dir + "/alias.txt").c_str());
    EXPECT_EQ(RemoveStaleTemporaries(dir + "/alias.txt", text, startNs),
              std::vector<std::string>{"doc.txt.tmpSame02"});
}

// Starts with no child window, then a bare child, then a child with everything set, so each input
// shows what it switches.
TEST(EditorMenuState, EnablingRules) {
    MenuInputs none;
    // Text on the clipboard alone must not enable Paste, because without a child there is nowhere
    // to put it.
    none.clipboardHasText = true;
    MenuState s = ComputeMenuState(none);
    for (int c :
         {kCmdUndo, kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete, kCmdSelectAll, kCmdTimeDate, kCmdFind,
          kCmdFindNext, kCmdPrint, kCmdSave, kCmdSaveAs, kCmdTile, kCmdCascade, kCmdArrangeIcons})
        EXPECT_FALSE(s.Enabled(c)) << c;
    // These three need no open document, so they stay available when the rest are greyed.
    for (int c : {kCmdNew, kCmdOpen, kCmdExit}) EXPECT_TRUE(s.Enabled(c)) << c;
    none.hasSearchText = true;
    EXPECT_TRUE(ComputeMenuState(none).findNext);  // follows the search text even without a child

    MenuInputs child;
    child.hasChild = true;
    s = ComputeMenuState(child);
    EXPECT_FALSE(s.undo);
    // Having a child is not enough for these: they also need a selection, clipboard text or a
    // search text, and this input has none of them.
    EXPECT_FALSE(s.cut || s.copy || s.del || s.paste || s.findNext);
    EXPECT_TRUE(s.selectAll && s.timeDate && s.find && s.print && s.save && s.saveAs && s.tile &&
                s.cascade && s.arrangeIcons);
    // Sets four inputs in one chain. They are switched on together, so a failure below does not
    // tell which input was ignored.
    child.canUndo = child.hasSelection = child.clipboardHasText = child.findDialogOpen = true;
    s = ComputeMenuState(child);
    EXPECT_TRUE(s.undo && s.cut && s.copy && s.del && s.paste);
    EXPECT_FALSE(s.find);  // greyed while the find dialog is open
}

}  // namespace
}  // namespace ov::editor
