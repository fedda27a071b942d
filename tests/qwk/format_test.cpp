// The packet codecs against the layouts of the published QWK documents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qwk/qwk_files.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "qwk/qwk_reply.h"

namespace ov::qwk {
namespace {

// --- MBF ------------------------------------------------------------------------------
struct MbfCase {
    const char* name;
    // Lowest mantissa byte first, exponent last. The top bit of the third byte is the sign and
    // stands where the mantissa's implied leading 1 belongs. Five is {0, 0, 0x20, 0x83}: 0x20 with
    // the implied bit is 0xA0, or 0.625, times 2 to the power 0x83 - 0x80 = 3. An exponent byte of
    // 0 means zero whatever the mantissa holds.
    std::array<uint8_t, 4> bytes;
    int32_t value;
};

// Known answers: BASIC's MKS$ of the value (the NDX document's conversion).
const MbfCase kMbfCases[] = {
    {.name = "zero", .bytes = {0, 0, 0, 0}, .value = 0},
    {.name = "exponent0_garbage_mantissa", .bytes = {0xFF, 0xFF, 0xFF, 0x00}, .value = 0},
    {.name = "one", .bytes = {0, 0, 0x00, 0x81}, .value = 1},
    {.name = "two", .bytes = {0, 0, 0x00, 0x82}, .value = 2},
    {.name = "five", .bytes = {0, 0, 0x20, 0x83}, .value = 5},
    {.name = "nine", .bytes = {0, 0, 0x10, 0x84}, .value = 9},
    {.name = "block_1000", .bytes = {0, 0, 0x7A, 0x8A}, .value = 1000},
    {.name = "minus_two", .bytes = {0, 0, 0x80, 0x82}, .value = -2},
    {.name = "fraction_truncated", .bytes = {0, 0, 0x40, 0x81}, .value = 1},  // 1.5
    {.name = "below_one", .bytes = {0, 0, 0, 0x80}, .value = 0},              // 0.5
    {.name = "huge_saturates", .bytes = {0xFF, 0xFF, 0x7F, 0xFF}, .value = INT32_MAX},
    {.name = "huge_negative", .bytes = {0xFF, 0xFF, 0xFF, 0xFF}, .value = INT32_MIN},
};

class Mbf : public testing::TestWithParam<MbfCase> {};

TEST_P(Mbf, DecodesToTheKnownValue) { EXPECT_EQ(MbfToInteger(GetParam().bytes), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Table, Mbf, testing::ValuesIn(kMbfCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MbfRoundTrip, EveryBlockNumberUpToTheMantissaReach) {
    // The mantissa has 24 bits, so 16777215 is the largest value here with all of them set. 127 to
    // 129 step across a power of two, where the exponent changes.
    for (int32_t v : {1, 2, 3, 127, 128, 129, 4095, 65535, 123457, 8388607, 16777215, -77}) {
        EXPECT_EQ(MbfToInteger(IntegerToMbf(v)), v) << v;
    }
    // The round trip alone would also pass if both directions shared one mistake, so two encodings
    // are compared byte by byte.
    EXPECT_EQ(IntegerToMbf(2), (std::array<uint8_t, 4>{0, 0, 0, 0x82}));
    EXPECT_EQ(IntegerToMbf(5), (std::array<uint8_t, 4>{0, 0, 0x20, 0x83}));
}

// --- Index file names -------------------------------------------------------------------
TEST(IndexFileName, ThreeDigitsBelowAThousandFourFromThere) {
    struct Row {
        int conference;
        const char* name;
    };
    // Numbers are padded to three digits but never cut, so 1000 simply grows to four. The two
    // special areas get words instead of their numbers.
    for (Row r :
         {Row{.conference = 7, .name = "007.NDX"}, Row{.conference = 999, .name = "999.NDX"},
          Row{.conference = 1000, .name = "1000.NDX"}, Row{.conference = 0, .name = "000.NDX"},
          Row{.conference = kPersonalArea, .name = "PERSONAL.NDX"},
          Row{.conference = kReplyArea, .name = "REPLY.NDX"}})
        EXPECT_EQ(IndexFileName(r.conference), r.name);
}

// --- BBSID ------------------------------------------------------------------------------
std::string Control(const std::string& line5, const std::string& tail = "0\r\nMain\r\n") {
    // Builds a CONTROL.DAT around its fifth line, the one with the BBSID after a comma. The
    // eleventh line is the number of conferences less one, so the 0 there announces the single
    // pair in the default tail.
    return "Board\r\nCity\r\n555\r\nSysop\r\n" + line5 +
           "\r\n01-01-1991,23:59:59\r\nJANE\r\n\r\n0\r\n9\r\n0\r\n" + tail;
}

TEST(ControlDat, RefusesBbsidsThatCouldNameOtherFiles) {
    struct Row {
        const char* line5;
        bool accepted;
    };
    // A BBSID has one to eight characters, each a letter, a digit, an underscore or a hyphen.
    // ABCDEFGHI fails by one character, and the others fail on a slash, a semicolon, a blank, an
    // empty name or the missing comma.
    for (Row r :
         {Row{.line5 = "20052,MYBBS", .accepted = true}, Row{.line5 = "1,a_b-C9", .accepted = true},
          Row{.line5 = "1,../x", .accepted = false}, Row{.line5 = "1,a;b", .accepted = false},
          Row{.line5 = "1,ABCDEFGHI", .accepted = false}, Row{.line5 = "1,", .accepted = false},
          Row{.line5 = "1,/etc", .accepted = false}, Row{.line5 = "1,a b", .accepted = false},
          Row{.line5 = "no comma", .accepted = false}}) {
        ControlResult c = ParseControlText(Control(r.line5));
        EXPECT_EQ(c.data.has_value(), r.accepted) << r.line5;
        if (!r.accepted) {
            EXPECT_FALSE(c.error.empty());
        }
    }
}

TEST(ControlDat, ConferencesAndScreenNamesReducedToPlainNames) {
    // The 2 on the eleventh line announces three conferences, 0, 12 and 1000, whose numbers need
    // not be consecutive. The three screen names follow directly after the last pair, so a wrong
    // count would shift them.
    ControlResult d = ParseControlText(
        "Board\r\nCity\r\n555\r\nSysop\r\n1,ID\r\nx\r\nJ\r\n\r\n0\r\n9\r\n2\r\n0\r\nMain\r\n12\r\n"
        "Linux\r\n1000\r\nBig\r\n../../etc/passwd\r\nC:\\QMAIL\\NEWS\r\nBYE\r\n");
    ASSERT_TRUE(d.data);
    ASSERT_EQ(d.data->conferences.size(), 3u);
    EXPECT_EQ(d.data->conferences[2].number, 1000);
    EXPECT_EQ(d.data->conferences[2].name, "Big");
    // Only the part after the last slash or backslash is kept, so a packet cannot point outside
    // its own directory.
    EXPECT_EQ(d.data->welcomeFile, "passwd");
    EXPECT_EQ(d.data->newsFile, "NEWS");
    EXPECT_EQ(d.data->goodbyeFile, "BYE");
}

TEST(ControlDat, FewerThanElevenLinesIsUnreadable) {
    // Five lines already include a good BBSID, but the conference count on line eleven is missing.
    EXPECT_FALSE(ParseControlText("Board\r\nCity\r\n555\r\nSysop\r\n1,ID\r\n").data);
    EXPECT_FALSE(ParseControlText("").data);
}

// --- Header -----------------------------------------------------------------------------
TEST(Header, FieldsAtTheDocumentedOffsets) {
    QwkHeader h;
    h.status = '*';
    h.number = "1234";
    h.date = "01-02-93";
    h.time = "12:34";
    h.to = "ALL";
    h.from = "SYSOP";
    h.subject = "Hello";
    h.reference = "77";
    h.blocks = "3";
    // Two different bytes, so that a swapped order shows: the low byte 0x02 goes to offset 123 and
    // the high byte 0x01 to 124.
    h.conference = 0x0102;
    h.logical = 5;
    Block b = EncodeHeader(h);
    // Offsets count from zero. Text fields are padded with blanks to their full width, so ALL in a
    // field of 25 is followed by 22 of them.
    auto at = [&](size_t off, size_t n) {
        return std::string(b.begin() + off, b.begin() + off + n);
    };
    EXPECT_EQ(b[0], '*');
    EXPECT_EQ(at(1, 7), "1234   ");
    EXPECT_EQ(at(8, 8), "01-02-93");
    EXPECT_EQ(at(16, 5), "12:34");
    EXPECT_EQ(at(21, 25), "ALL" + std::string(22, ' '));
    EXPECT_EQ(at(71, 5), "Hello");
    EXPECT_EQ(at(96, 12), std::string(12, ' '));
    EXPECT_EQ(at(108, 8), "77      ");
    EXPECT_EQ(at(116, 6), "3     ");
    EXPECT_EQ(b[122], 0xE1);
    EXPECT_EQ(b[123], 0x02);
    EXPECT_EQ(b[124], 0x01);
    EXPECT_EQ(b[125], 5);
    EXPECT_EQ(b[126], 0);
    QwkHeader back = DecodeHeader(b);
    EXPECT_EQ(back.subject, "Hello");
    EXPECT_EQ(back.conference, 0x0102);
    EXPECT_TRUE(LooksLikeHeader(b));
}

TEST(Header, DatesWithSlashesLookLikeHeadersGarbageDoesNot) {
    QwkHeader h;
    h.date = "01/02/93";
    h.time = "12:34";
    h.blocks = "2";
    // Date, time and block count are enough to pass; the fields left unset do not matter.
    EXPECT_TRUE(LooksLikeHeader(EncodeHeader(h)));
    h.date = "01-02/93";
    EXPECT_FALSE(LooksLikeHeader(EncodeHeader(h)));
    // The date is made good again so that only the block count can cause the refusal.
    h.date = "01-02-93";
    h.blocks = "x";
    EXPECT_FALSE(LooksLikeHeader(EncodeHeader(h)));
    Block text;
    text.fill('a');
    EXPECT_FALSE(LooksLikeHeader(text));
}

// --- Reply text -------------------------------------------------------------------------
TEST(ReplyText, LineEndsOfEveryKindBecomeE3) {
    struct Row {
        const char* name;
        const char* text;
    };
    std::string tag = "\xE3___ Orvane QWK Reader\xE3";
    // A CR LF pair must give one E3, not two, while a lone CR or LF gives one as well.
    for (Row r : {Row{.name = "crlf", .text = "a\r\nb\r\n"}, Row{.name = "lf", .text = "a\nb\n"},
                  Row{.name = "cr", .text = "a\rb\r"}, Row{.name = "mixed", .text = "a\rb\n"}}) {
        std::vector<uint8_t> out = ConvertReplyText(r.text);
        std::string s(out.begin(), out.end());
        // The first four bytes are a, E3, b, E3, and the tag line follows at once. The expected
        // text is split after each E3 because a following b would be read as another hex digit of
        // the escape.
        EXPECT_EQ(s.substr(0, 4 + tag.size()),
                  "a\xE3"
                  "b\xE3" +
                      tag)
            << r.name;
        EXPECT_EQ(out.size() % 128, 0u);
        EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(ReplyText, ExactlyOneBlockGetsNoPaddingAndCountsTwo) {
    // The tag line converts to 23 bytes; 105 more make exactly 128.
    std::vector<uint8_t> out = ConvertReplyText(std::string(105, 'x'));
    EXPECT_EQ(out.size(), 128u);
    EXPECT_EQ(out.back(), 0xE3);
    // The block count includes the header: 128 bytes of text are one block, plus one makes 2.
    Block h = BuildReplyHeader({.conference = 3}, out.size());
    EXPECT_EQ(std::string(h.begin() + 116, h.begin() + 122), "2     ");
    // One more character gives 129 bytes, which are padded to the next full block.
    EXPECT_EQ(ConvertReplyText(std::string(106, 'x')).size(), 256u);
}

TEST(ReplyText, CtrlZEndsTheEditorsTextButNotTheTagLine) {
    // The text is cut at Ctrl-Z before the tag line is added, otherwise the tag would be lost with
    // it. The literal is split because the d of dropped would extend the hex escape.
    std::vector<uint8_t> out = ConvertReplyText(
        "kept\r\n\x1a"
        "dropped");
    std::string s(out.begin(), out.end());
    EXPECT_EQ(s.find("dropped"), std::string::npos);
    EXPECT_NE(s.find("___ Orvane QWK Reader"), std::string::npos);
}

TEST(ReplyHeader, YearOfTheCenturyReferenceAndPrivacy) {
    ReplyFields f{.from = "ME",
                  .to = "YOU",
                  .subject = "Re: x",
                  .conference = 12,
                  .isPrivate = true,
                  .answered = 4321};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 must come out as year 26 and month
    // 12.
    f.when.tm_year = 2026 - 1900;
    f.when.tm_mon = 11;
    f.when.tm_mday = 22;
    f.when.tm_hour = 7;
    f.when.tm_min = 5;
    Block b = BuildReplyHeader(f, 256);
    auto at = [&](size_t off, size_t n) {
        return std::string(b.begin() + off, b.begin() + off + n);
    };
    EXPECT_EQ(b[0], '*');
    // In a reply the number field carries the conference, which also stands in binary at offset
    // 123.
    EXPECT_EQ(at(1, 7), "12     ");
    EXPECT_EQ(at(8, 8), "12-22-26");
    EXPECT_EQ(at(16, 5), "07:05");
    EXPECT_EQ(at(108, 8), "4321    ");
    EXPECT_EQ(at(116, 6), "3     ");
    EXPECT_EQ(b[123], 12);
    EXPECT_EQ(b[125], 0);
    EXPECT_EQ(b[126], 0);
    // Without an answered message the reference field must be blank, not 0.
    f.answered.reset();
    f.isPrivate = false;
    Block n = BuildReplyHeader(f, 128);
    EXPECT_EQ(n[0], ' ');
    EXPECT_EQ(std::string(n.begin() + 108, n.begin() + 116), std::string(8, ' '));
}

// --- Message lines ----------------------------------------------------------------------
TEST(MessageLines, SplitAtE3EndAtNulWrapLongLines) {
    std::string text = "one\xE3two\xE3";
    // 91 characters with one blank: the line breaks at the blank, which is dropped, giving 70 and
    // 20.
    text += std::string(70, 'a') + " " + std::string(20, 'b') + "\xE3";
    text += std::string(90, 'c') + "\xE3";
    text += "last";
    // Built by count, since a NUL inside a plain literal would end the appended text. The first
    // NUL ends the message, so "hidden" must not appear, yet "last" counts as a line without a
    // closing E3.
    text += std::string(3, '\0') + "hidden";
    std::vector<std::string> lines =
        MessageLines({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[2], std::string(70, 'a'));
    EXPECT_EQ(lines[3], std::string(20, 'b'));
    EXPECT_EQ(lines[4], std::string(90, 'c'));  // no blank: left long
    EXPECT_EQ(lines[5], "last");
}

// --- Archiver commands ------------------------------------------------------------------
TEST(ArchiverCommand, PlaceholdersBecomeWholeArguments) {
    // The blank and the semicolon would split or end a shell command; here the path has to stay a
    // single argument.
    std::string packet = "/tmp/my packet;rm -rf x.QWK";
    std::vector<std::string> unarc = UnarcCommand("", packet, "/w d");
    EXPECT_EQ(unarc, (std::vector<std::string>{"unzip", "-o", "-j", "-qq", packet, "-d", "/w d"}));
    // The DOS archiver names are recognised without regard to case, directory or extension and
    // replaced by the default command.
    EXPECT_EQ(ArcCommand("PKZIP.EXE", "/a.QWK", "/f"),
              (std::vector<std::string>{"zip", "-j", "-q", "/a.QWK", "/f"}));
    EXPECT_EQ(UnarcCommand("c:\\bin\\pkunzip", "/p", "/d"), UnarcCommand("", "/p", "/d"));
    EXPECT_EQ(ArcCommand("  7z   a  %a   %f ", "/a", "/f"),
              (std::vector<std::string>{"7z", "a", "/a", "/f"}));
    // A placeholder counts only as a whole word, so -x%a stays as written. With no placeholder
    // found, both paths are appended, as for the bare myunarc below.
    EXPECT_EQ(ArcCommand("arc -x%a", "/a", "/f"),
              (std::vector<std::string>{"arc", "-x%a", "/a", "/f"}));
    EXPECT_EQ(UnarcCommand("myunarc", "/p", "/d"),
              (std::vector<std::string>{"myunarc", "/p", "/d"}));
}

}  // namespace
}  // namespace ov::qwk
