// The defaults of a new parameter record, checked at their offsets against the values
// the record layout documents (typed in here by hand, not taken from the code).

#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_layout.h"

namespace ov::config {
namespace {

// The base has no trailing slash, while the folder defaults expected below end in one, so the fill
// has to add it. The folder table spells this path out in full, so a change here must be repeated
// there.
constexpr const char* kBase = "/home/u/Orvane";

// Builds a record, fills it with defaults for the given base and hands over ownership, so a test
// that changes its record can't affect another. The record is tested up to byte 45502, which is
// why it is put on the heap and not returned by value. Tests of folder paths pass their own base;
// the others take kBase.
std::unique_ptr<ParameterRecord> Fresh(std::string_view base = kBase) {
    auto r = std::make_unique<ParameterRecord>();
    FillDefaultValues(*r, base);
    return r;
}

// Makes a field on the spot from a raw offset and width, so the expected positions don't depend on
// the named fields in the fld namespace. If a named field were moved by mistake, a test that used
// it for both writing and reading would still pass, while this one would fail.
std::string TextAt(const ParameterRecord& r, uint32_t offset, uint32_t width) {
    return r.Text({offset, width});
}

// One expected number. The width chooses the accessor and therefore the sign handling: -1 in a
// two-byte row is only met if the word is read as signed. The value is a long so that one type can
// hold the result of the three accessors.
struct NumberCase {
    uint32_t offset;
    int width;  // 1 byte, 2 word (signed), 4 long
    long value;
};
// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// NumberCase. Without it a failing case would be shown as a dump of the struct's bytes, not as an
// offset that can be looked up in the table.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigNumberDefaults : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConfigNumberDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const NumberCase& c = GetParam();
    // Any width other than 1 or 2 is read as a long, so a mistyped width in a row is not reported
    // as such; it reads four bytes and usually shows up as a wrong value. The row at offset 41 has
    // width 2, goes through Word and must give -1.
    long got = c.width == 1   ? r->Byte({c.offset, 1})
               : c.width == 2 ? r->Word({c.offset, 2})
                              : r->Long({c.offset, 4});
    EXPECT_EQ(got, c.value) << "offset " << c.offset;
}

// Fields are packed without alignment, so words may start at odd offsets such as 41, 419 and
// 45501; they can't be read by casting a pointer to a wider type. The last row covers bytes 45501
// and 45502, so it ends at 45503, the same number that is expected as the value at offset 8.
INSTANTIATE_TEST_SUITE_P(Layout, ConfigNumberDefaults,
                         ::testing::Values(NumberCase{.offset = 0, .width = 4, .value = 0},
                                           NumberCase{.offset = 4, .width = 4, .value = 1},
                                           NumberCase{.offset = 8, .width = 4, .value = 45503},
                                           NumberCase{.offset = 12, .width = 4, .value = -1},
                                           NumberCase{.offset = 16, .width = 4, .value = 0},
                                           NumberCase{.offset = 20, .width = 4, .value = 1955},
                                           NumberCase{.offset = 41, .width = 2, .value = -1},
                                           NumberCase{.offset = 184, .width = 2, .value = -1},
                                           NumberCase{.offset = 327, .width = 2, .value = 0},
                                           NumberCase{.offset = 402, .width = 2, .value = 1},
                                           NumberCase{.offset = 404, .width = 2, .value = 30},
                                           NumberCase{.offset = 406, .width = 2, .value = 1200},
                                           NumberCase{.offset = 408, .width = 2, .value = 0},
                                           NumberCase{.offset = 410, .width = 2, .value = -1},
                                           NumberCase{.offset = 412, .width = 1, .value = 7},
                                           NumberCase{.offset = 413, .width = 1, .value = 0},
                                           NumberCase{.offset = 414, .width = 1, .value = 0},
                                           NumberCase{.offset = 415, .width = 1, .value = 8},
                                           NumberCase{.offset = 416, .width = 1, .value = 1},
                                           NumberCase{.offset = 417, .width = 1, .value = 1},
                                           NumberCase{.offset = 418, .width = 1, .value = 0},
                                           NumberCase{.offset = 419, .width = 2, .value = 16384},
                                           NumberCase{.offset = 421, .width = 2, .value = 1024},
                                           NumberCase{.offset = 423, .width = 1, .value = 1},
                                           NumberCase{.offset = 424, .width = 1, .value = 1},
                                           NumberCase{.offset = 425, .width = 1, .value = 0},
                                           NumberCase{.offset = 426, .width = 1, .value = 0},
                                           NumberCase{.offset = 427, .width = 1, .value = 17},
                                           NumberCase{.offset = 428, .width = 1, .value = 19},
                                           NumberCase{.offset = 451, .width = 1, .value = 0},
                                           NumberCase{.offset = 454, .width = 1, .value = 0},
                                           NumberCase{.offset = 464, .width = 1, .value = 0},
                                           NumberCase{.offset = 471, .width = 1, .value = 26},
                                           NumberCase{.offset = 474, .width = 2, .value = 0},
                                           NumberCase{.offset = 478, .width = 2, .value = 0},
                                           NumberCase{.offset = 580, .width = 1, .value = 1},
                                           NumberCase{.offset = 581, .width = 1, .value = 60},
                                           NumberCase{.offset = 19874, .width = 2, .value = 0},
                                           NumberCase{.offset = 19876, .width = 2, .value = 7},
                                           NumberCase{.offset = 19878, .width = 2, .value = 0},
                                           NumberCase{.offset = 45501, .width = 2, .value = 1955}));

// One expected text. The width is the whole room of the field in bytes, not the length of the
// text: "OK" is expected from a field of 40. A wrong width can go unnoticed while the text is
// short, so take it from the layout when adding a row.
struct TextCase {
    uint32_t offset;
    uint32_t width;
    const char* text;
};
// Prints the offset alone; a byte dump of this struct would contain the address held in the text
// pointer, which can change from run to run.
void PrintTo(const TextCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigTextDefaults : public ::testing::TestWithParam<TextCase> {};

// The field comes back as a std::string, so the comparison is by content and length, and the
// unused room after the text must not be part of the result. An expected empty text shows that the
// field reads as empty, but says nothing about bytes behind the first zero; ReservedBytesStayZero
// and the byte table look at raw bytes instead.
TEST_P(ConfigTextDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const TextCase& c = GetParam();
    EXPECT_EQ(TextAt(*r, c.offset, c.width), c.text) << "offset " << c.offset;
}

// The 80-byte texts from 602 to 1882 are 17 fields in a row, 17 * 80 = 1360 bytes, and end at
// 1962, where the 40-byte texts start. That block is what the port profile test compares. In these
// strings ^M is stored as two characters, a caret and an M, not as a carriage return byte, and the
// tilde is stored as it stands.
INSTANTIATE_TEST_SUITE_P(
    FilesHostAndModem, ConfigTextDefaults,
    ::testing::Values(TextCase{.offset = 28, .width = 12, .text = "ORV.LOG"},
                      TextCase{.offset = 171, .width = 13, .text = "ORV.CAP"},
                      TextCase{.offset = 186, .width = 128, .text = ""},
                      TextCase{.offset = 350, .width = 13, .text = "LOGO.MNU"},
                      TextCase{.offset = 363, .width = 13, .text = "MAIN.MNU"},
                      TextCase{.offset = 376, .width = 13, .text = "ABOUT.MNU"},
                      TextCase{.offset = 389, .width = 13, .text = ""},
                      TextCase{.offset = 602, .width = 80, .text = "Generic 14.4 V.32, V.42"},
                      TextCase{.offset = 682, .width = 80, .text = "+++ATH0^M~AT&C1&D2&K3"},
                      TextCase{.offset = 762, .width = 80, .text = "+++ATH0^M~ATZ^M~AT&C1&D2Q0&K3"},
                      TextCase{.offset = 842, .width = 80, .text = ""},
                      TextCase{.offset = 922, .width = 80, .text = ""},
                      TextCase{.offset = 1002, .width = 80, .text = "ATDT"},
                      TextCase{.offset = 1082, .width = 80, .text = ""},
                      TextCase{.offset = 1162, .width = 80, .text = "ATA"},
                      TextCase{.offset = 1242, .width = 80, .text = "+++ATH0"},
                      TextCase{.offset = 1322, .width = 80, .text = "+++ATH1"},
                      TextCase{.offset = 1402, .width = 80, .text = "^M"},
                      TextCase{.offset = 1482, .width = 80, .text = "ATZ"},
                      TextCase{.offset = 1562, .width = 80, .text = ""},
                      TextCase{.offset = 1642, .width = 80, .text = "+++ATZ^M~~ATQW2&C1&D2&K3"},
                      TextCase{.offset = 1722, .width = 80, .text = ""},
                      TextCase{.offset = 1802, .width = 80, .text = ""},
                      TextCase{.offset = 1882, .width = 80, .text = "^M"},
                      TextCase{.offset = 1962, .width = 40, .text = "OK"},
                      TextCase{.offset = 2002, .width = 40, .text = "RING"},
                      TextCase{.offset = 2042, .width = 40, .text = "NO CARRIER"},
                      TextCase{.offset = 2082, .width = 40, .text = "ERROR"},
                      TextCase{.offset = 2122, .width = 40, .text = "NO DIAL TONE"},
                      TextCase{.offset = 2162, .width = 40, .text = "BUSY"},
                      TextCase{.offset = 2202, .width = 40, .text = "NO ANSWER"},
                      TextCase{.offset = 2242, .width = 40, .text = "VOICE"},
                      TextCase{.offset = 2282, .width = 40, .text = "CONNECT"},
                      TextCase{.offset = 2322, .width = 40, .text = "CARRIER"},
                      TextCase{.offset = 2362, .width = 40, .text = "FCON"},
                      TextCase{.offset = 2562, .width = 40, .text = "1-602-"},
                      TextCase{.offset = 2602, .width = 40, .text = ""},
                      TextCase{.offset = 2722, .width = 40, .text = ""}));

// Two arrays run in parallel from 4492: text i is at 4492 + 20 * i and its command at 4812 + 128 *
// i, for i from 0 to 15. "User ID:" at 4712 is i = 11, so its command is at 4812 + 1408 = 6220.
// Slot 8 is empty in both arrays, at 4652 and 5836. Inserting a text without moving its command
// would pair later texts with the wrong commands.
INSTANTIATE_TEST_SUITE_P(
    AutomationAndIdentity, ConfigTextDefaults,
    ::testing::Values(TextCase{.offset = 3212, .width = 128, .text = "<RecvZmo>"},
                      TextCase{.offset = 3340, .width = 128, .text = "<RunProg>HSLINK.EXE"},
                      TextCase{.offset = 3468, .width = 128, .text = "<RunProg>MPT.EXE"},
                      TextCase{.offset = 3596, .width = 128, .text = ""},
                      TextCase{.offset = 4492, .width = 20, .text = "is your name:"},
                      TextCase{.offset = 4512, .width = 20, .text = "FIRST name:"},
                      TextCase{.offset = 4532, .width = 20, .text = "Host Name:"},
                      TextCase{.offset = 4552, .width = 20, .text = "first name ?"},
                      TextCase{.offset = 4572, .width = 20, .text = "last name?"},
                      TextCase{.offset = 4592, .width = 20, .text = "LAST name:"},
                      TextCase{.offset = 4612, .width = 20, .text = "First Name :"},
                      TextCase{.offset = 4632, .width = 20, .text = "Last name:"},
                      TextCase{.offset = 4652, .width = 20, .text = ""},
                      TextCase{.offset = 4672, .width = 20, .text = "Password:"},
                      TextCase{.offset = 4692, .width = 20, .text = "Password?"},
                      TextCase{.offset = 4712, .width = 20, .text = "User ID:"},
                      TextCase{.offset = 4732, .width = 20, .text = "Password"},
                      TextCase{.offset = 4752, .width = 20, .text = "PASSWORD"},
                      TextCase{.offset = 4772, .width = 20, .text = "**EMSI_IRQ8"},
                      TextCase{.offset = 4792, .width = 20, .text = "**EMSI_REQA77E"},
                      TextCase{.offset = 4812, .width = 128, .text = "<SendStr>[USER_NAME]^M~Y^M"},
                      TextCase{.offset = 4940, .width = 128, .text = "<SendStr>[USER_NAME]^MY^M"},
                      TextCase{.offset = 5068, .width = 128, .text = "<SendStr>CIS^M"},
                      TextCase{.offset = 5196, .width = 128, .text = "<SendStr>[USER_NAME]^MY^M"},
                      TextCase{.offset = 5324, .width = 128, .text = "<SendStr>[USER_NAME]^M~^M"},
                      TextCase{.offset = 5452, .width = 128, .text = "<SendStr>[USER_NAME]^M~^M"},
                      TextCase{.offset = 5580, .width = 128, .text = "<SendStr>[USER_NAME]^M"},
                      TextCase{.offset = 5708, .width = 128, .text = "<SendStr>[USER_NAME]^M"},
                      TextCase{.offset = 5836, .width = 128, .text = ""},
                      TextCase{.offset = 5964, .width = 128, .text = "<SendStr>[PHO_PWD]^M"},
                      TextCase{.offset = 6092, .width = 128, .text = "<SendStr>[PHO_PWD]^M"},
                      TextCase{.offset = 6220,
                               .width = 128,
                               .text = "<SendStr>[PHO_ID]^M <Delay>3 <SendStr>[PHO_PWD]^M"},
                      TextCase{.offset = 6348, .width = 128, .text = "<SendStr>[PHO_PWD]^M"},
                      TextCase{.offset = 6476, .width = 128, .text = "<SendStr>[PHO_PWD]^M"},
                      TextCase{.offset = 6604, .width = 128, .text = "<SendEmsiICI>"},
                      TextCase{.offset = 6732, .width = 128, .text = "<SendEmsiCLI>"},
                      TextCase{.offset = 6860, .width = 36, .text = ""},
                      TextCase{.offset = 7120, .width = 36, .text = ""},
                      TextCase{.offset = 7264, .width = 36, .text = ""},
                      TextCase{.offset = 7372, .width = 36, .text = "ANSI,24,80,0"},
                      TextCase{.offset = 7408, .width = 36, .text = "Zap,ZMO"},
                      TextCase{.offset = 7444, .width = 36, .text = "CHT,TAB,ASCII8"},
                      TextCase{.offset = 7480, .width = 36, .text = ""},
                      TextCase{.offset = 7516, .width = 36, .text = "Orvane for Windows"},
                      TextCase{.offset = 7588, .width = 72, .text = ""},
                      TextCase{.offset = 7804, .width = 72, .text = ""},
                      TextCase{.offset = 8164, .width = 72, .text = ""},
                      TextCase{.offset = 33725, .width = 36, .text = ""}));

// From 18164 a title of 36 bytes is followed by its command of 128, so entries are 164 bytes
// apart: entry 9 has its title at 18164 + 9 * 164 = 19640 and its command at 19676. The entries
// end at 19804, where the colour bytes begin. The commands from 20218 have no titles and follow
// each other every 128 bytes; 22138 is number 15, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    ProgramsFunctionsMacros, ConfigTextDefaults,
    ::testing::Values(
        TextCase{.offset = 16244, .width = 128, .text = "EDITOR.EXE"},
        TextCase{.offset = 16372, .width = 128, .text = "SS.EXE"},
        TextCase{.offset = 16500, .width = 128, .text = "LIST.COM"},
        TextCase{.offset = 16628, .width = 128, .text = ""},
        TextCase{.offset = 16756, .width = 128, .text = "PKZIP.EXE"},
        TextCase{.offset = 16884, .width = 128, .text = "PKUNZIP.EXE"},
        TextCase{.offset = 17012, .width = 128, .text = ""},
        TextCase{.offset = 17140, .width = 128, .text = "PKZIP.EXE"},
        TextCase{.offset = 17268, .width = 128, .text = "PKUNZIP.EXE"},
        TextCase{.offset = 17396, .width = 128, .text = "ARJ.EXE"},
        TextCase{.offset = 17524, .width = 128, .text = "ARJ.EXE e"},
        TextCase{.offset = 17652, .width = 128, .text = "PKARC.EXE"},
        TextCase{.offset = 17780, .width = 128, .text = "PKXARC.EXE"},
        TextCase{.offset = 18164, .width = 36, .text = "Capture CIS WISDK Forum"},
        TextCase{
            .offset = 18200,
            .width = 128,
            .text = "<SendStr>go WINSDK^M <OpenCapture>WSDK[MODA] <Delay>10 <SendStr>Read New^M"},
        TextCase{.offset = 18328, .width = 36, .text = "Capture CIS IBMCOM Forum"},
        TextCase{
            .offset = 18364,
            .width = 128,
            .text = "<SendStr>go IBMCOM^M <OpenCapture>ICOM[MODA] <Delay>10 <SendStr>Read New^M"},
        TextCase{.offset = 18492, .width = 36, .text = "Log Off CIS"},
        TextCase{
            .offset = 18528,
            .width = 128,
            .text = "<SendStr>OFF^M  <Delay>5 <SendStr>OFF^M <Delay>5 <SendStr>OFF^M <MdmHup>"},
        TextCase{.offset = 18656, .width = 36, .text = ""},
        TextCase{.offset = 18820, .width = 36, .text = "Run external GIF viewer"},
        TextCase{.offset = 18856, .width = 128, .text = "<RunProg> VIEWGIF.EXE"},
        TextCase{.offset = 18984, .width = 36, .text = "Run external Chess Game"},
        TextCase{.offset = 19020, .width = 128, .text = "<RunProg> CHESS.EXE"},
        TextCase{.offset = 19148, .width = 36, .text = ""},
        TextCase{.offset = 19640, .width = 36, .text = "Supplied Editor"},
        TextCase{.offset = 19676, .width = 128, .text = "<RunProg> EDITOR.EXE"},
        TextCase{.offset = 20218, .width = 128, .text = "<SendStr>[USER_NAME]^M"},
        TextCase{.offset = 20346, .width = 128, .text = "<SendStr>[PHO_PWD]^M"},
        TextCase{.offset = 20474, .width = 128, .text = "<SendStr>[PHO_ALIAS]^M"},
        TextCase{.offset = 20602, .width = 128, .text = "<SendStr>[PHO_ID]^M"},
        TextCase{.offset = 20730, .width = 128, .text = "<SendStr>[LOCATION]^M"},
        TextCase{.offset = 20858, .width = 128, .text = ""},
        TextCase{.offset = 20986, .width = 128, .text = "<SendAscii>%PF"},
        TextCase{.offset = 21114, .width = 128, .text = "<SendZmo>%PF"},
        TextCase{.offset = 21242, .width = 128, .text = "<RunProg>%PF"},
        TextCase{.offset = 21370, .width = 128, .text = "<RunProg>LIST.COM"},
        TextCase{.offset = 21498, .width = 128, .text = ""},
        TextCase{.offset = 21626, .width = 128, .text = ""},
        TextCase{.offset = 21754, .width = 128, .text = "<SendStr>"},
        TextCase{.offset = 22138, .width = 128, .text = "<SendStr>"},
        TextCase{.offset = 22266, .width = 128, .text = "<SendStr>^M"},
        TextCase{.offset = 22394, .width = 128, .text = ""},
        TextCase{.offset = 23290, .width = 128, .text = ""},
        TextCase{.offset = 24826, .width = 128, .text = ""}));

// The folders stand 128 bytes apart from 8308 to 9844. The base itself appears twice, at 8308 and
// 9460, and DNLDS three times, at 9076, 9588 and 9716, so equal texts here are separate fields and
// not a copying mistake. The last row is a file name, with no closing slash; it starts at 43 and
// its 128 bytes end at 171, where "ORV.CAP" is expected.
INSTANTIATE_TEST_SUITE_P(
    Folders, ConfigTextDefaults,
    ::testing::Values(TextCase{.offset = 8308, .width = 128, .text = "/home/u/Orvane/"},
                      TextCase{.offset = 8436, .width = 128, .text = "/home/u/Orvane/PHONE/"},
                      TextCase{.offset = 8564, .width = 128, .text = "/home/u/Orvane/CAPTURE/"},
                      TextCase{.offset = 8692, .width = 128, .text = "/home/u/Orvane/SCRIPTS/"},
                      TextCase{.offset = 8820, .width = 128, .text = "/home/u/Orvane/SCREENS/"},
                      TextCase{.offset = 8948, .width = 128, .text = "/home/u/Orvane/VIDEOKEY/"},
                      TextCase{.offset = 9076, .width = 128, .text = "/home/u/Orvane/DNLDS/"},
                      TextCase{.offset = 9204, .width = 128, .text = "/home/u/Orvane/UPLDS/"},
                      TextCase{.offset = 9332, .width = 128, .text = "/home/u/Orvane/TEMP/"},
                      TextCase{.offset = 9460, .width = 128, .text = "/home/u/Orvane/"},
                      TextCase{.offset = 9588, .width = 128, .text = "/home/u/Orvane/DNLDS/"},
                      TextCase{.offset = 9716, .width = 128, .text = "/home/u/Orvane/DNLDS/"},
                      TextCase{.offset = 9844, .width = 128, .text = "/home/u/Orvane/OUTBOUND/"},
                      TextCase{
                          .offset = 43, .width = 128, .text = "/home/u/Orvane/PHONE/ORV.PHO"}));

// Expected raw bytes, for places where a text comparison is too weak or the content isn't text.
// The number of bytes compared is the length of the vector, so a zero that matters, such as a
// terminator, has to be listed.
struct BytesCase {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};
// A byte dump would show the vector's internal pointers and not its elements, so the offset is
// printed here as well.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigByteDefaults : public ::testing::TestWithParam<BytesCase> {};

// Copies as many bytes from the record as the case lists and compares them as vectors, so that a
// failure shows the differing bytes. The range is taken through a plain pointer, so offset plus
// length must not pass the end of the record.
TEST_P(ConfigByteDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const BytesCase& c = GetParam();
    std::vector<uint8_t> got(r->At(c.offset), r->At(c.offset) + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << "offset " << c.offset;
}

// The slots from 3012 are 20 bytes wide and match the 128-byte commands from 3212: slot 1 at 3032
// goes with the command at 3340. Slot 3 is compared over its full 20 zeros and its command at 3596
// is empty. The colour rows join without a gap, 19804 + 16 = 19820 and so on up to 19874, so a
// shift of a single byte in that group is noticed.
INSTANTIATE_TEST_SUITE_P(
    TriggersAndColours, ConfigByteDefaults,
    ::testing::Values(
        BytesCase{.offset = 3012, .bytes = {24, 'B', '0', '0', 0}},
        BytesCase{.offset = 3032, .bytes = {'H', 'S', '*', 2, 0}},
        BytesCase{.offset = 3052, .bytes = {'M', 'P', 't', ' ', 22, 8, 0}},
        BytesCase{.offset = 3072, .bytes = std::vector<uint8_t>(20, 0)},
        BytesCase{.offset = 19804,
                  .bytes = {192, 192, 192, 0, 0, 0, 0, 0, 192, 192, 192, 0, 0, 0, 0, 0}},
        BytesCase{.offset = 19820, .bytes = {192, 192, 192, 0, 0, 0, 127, 0, 192, 192, 192, 0}},
        BytesCase{.offset = 19832,
                  .bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 255, 0, 0, 0, 0, 0, 127, 0}},
        BytesCase{.offset = 19852,
                  .bytes = {192, 192, 192, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0}},
        BytesCase{.offset = 19866, .bytes = {255, 255, 0, 0, 0, 255, 255, 0}}));

// The live profile is the 1360 bytes from 602 to 1961, and the copies follow one another from
// 37649, so the one for COM2 starts at 39009 and the last ends at 43089. Because memcmp also
// compares the bytes behind each terminator, the fill must copy the whole block, and only after
// the live profile has its final values.
TEST(ConfigRecordDefaults, PortProfilesAreCopiesOfTheLiveProfile) {
    auto r = Fresh();
    for (uint32_t port = 0; port < 4; ++port)
        EXPECT_EQ(std::memcmp(r->At(37649 + 1360 * port), r->At(602), 1360), 0)
            << "COM" << port + 1;
}

// These defaults have no fixed value in the layout, so only their form is tested: a password of
// eight lower-case letters and texts that aren't empty. The outbound address and system name must
// equal the fields they are taken from, so changing one default without its copy fails here.
TEST(ConfigRecordDefaults, ImplementerDefaultsAreSetAndCopied) {
    auto r = Fresh();
    std::string password = r->Text(fld::kUserPassword);
    ASSERT_EQ(password.size(), 8u);
    // The cast is needed because islower is undefined for negative values other than EOF, and a
    // plain char may be negative.
    for (char c : password) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(r->Text(fld::kSystemName).empty());
    EXPECT_FALSE(r->Text(fld::kMailAddress).empty());
    EXPECT_FALSE(r->Text(fld::kOutboundPhone).empty());
    EXPECT_EQ(r->Text(fld::kOutboundNodeAddress), r->Text(fld::kMailAddress));
    EXPECT_EQ(r->Text(fld::kOutboundSystemName), r->Text(fld::kSystemName));
}

// Both ends of a range are included, so {314, 326} is 13 bytes and the next field starts at 327.
// The gaps are the places where a default written at a wrong offset or past the end of its field
// would land, which the tests of individual fields can miss. If a field is ever placed in one of
// these ranges, the range must be split or shortened.
TEST(ConfigRecordDefaults, ReservedBytesStayZero) {
    auto r = Fresh();
    const std::pair<uint32_t, uint32_t> reserved[] = {
        {314, 326},     {429, 450},     {2402, 2561},   {2762, 3011},   {7336, 7371},
        {7552, 7587},   {8236, 8307},   {17908, 18163}, {19994, 20217}, {26362, 27641},
        {28925, 33616}, {33761, 37648}, {43089, 45500}};
    // ASSERT ends the test at the first byte that isn't zero. One misplaced text would otherwise
    // give a failure for each of its characters, and the first byte is the one that tells where it
    // begins.
    for (auto [from, to] : reserved)
        for (uint32_t at = from; at <= to; ++at) ASSERT_EQ(*r->At(at), 0) << "byte " << at;
}

// A base that already ends in a slash must not get a second one: simply adding "/PHONE/" to "/"
// would give "//PHONE/". The parameter file path follows the same rule, so a base with and without
// the closing slash must lead to the same file.
TEST(ConfigRecordDefaults, RootBaseGivesFoldersDirectlyUnderTheRoot) {
    auto r = Fresh("/");
    EXPECT_EQ(r->Text(fld::kBaseDirectory), "/");
    EXPECT_EQ(r->Text(fld::kPhoneFolder), "/PHONE/");
    EXPECT_EQ(r->Text(fld::kWorkFolder), "/TEMP/");
    EXPECT_EQ(r->Text(fld::kPhoneDirectoryFile), "/PHONE/ORV.PHO");
    EXPECT_EQ(ParameterFilePath("/"), "/OV.PRM");
    EXPECT_EQ(ParameterFilePath("/home/u/Orvane"), "/home/u/Orvane/OV.PRM");
    EXPECT_EQ(ParameterFilePath("/home/u/Orvane/"), "/home/u/Orvane/OV.PRM");
}

// The base is 121 characters, 122 with its slash, and would still fit a folder field of 128 bytes.
// With "VIDEOKEY/" it becomes 131 and doesn't. The base is nevertheless expected to be "./" too,
// so the choice is made for the folders together and absolute and relative ones don't get mixed.
TEST(ConfigRecordDefaults, BaseTooLongForItsFieldGivesRelativeFolders) {
    // Cut absolute folders would name some other directory; relative ones name the
    // right place from the program's working directory.
    std::string longBase = "/" + std::string(120, 'd');
    auto r = Fresh(longBase);
    EXPECT_EQ(r->Text(fld::kBaseDirectory), "./");
    EXPECT_EQ(r->Text(fld::kKeyTableFolder), "./VIDEOKEY/");
}

// The values set first differ from the defaults on purpose: 1 against 192, 3 against 7 and 2
// against 0. If one were equal to its default, the test would pass even when that field was not
// restored. The user name stands for the fields outside the group and must survive the call.
TEST(ConfigRecordDefaults, ColourDefaultsRestoreOnlyTheColourGroup) {
    auto r = Fresh();
    r->SetByte({19804, 1}, 1);
    r->SetWord(fld::kTerminalForegroundIndex, 3);
    r->SetWord(fld::kButtonStyle, 2);
    r->SetText(fld::kUserName, "Ann Example");
    FillColourDefaults(*r);
    EXPECT_EQ(*r->At(19804), 192);
    EXPECT_EQ(r->Word(fld::kTerminalForegroundIndex), 7);
    EXPECT_EQ(r->Word(fld::kButtonStyle), 0);
    EXPECT_EQ(r->Text(fld::kUserName), "Ann Example");
}

// Looks up each row by its first and its last byte and expects the address of that same row, not
// just an equal one. This needs ParameterLayout to give access to the same stored rows that
// FindLayoutRow searches. Two overlapping rows would fail wherever the lookup of a shared end byte
// returns the other row.
TEST(ConfigRecordLayout, EveryNamedRowIsFoundByItsBytes) {
    // The loop variable must stay a reference; with a copy, &row would be the address of the copy
    // and the comparisons could not succeed.
    for (const LayoutRow& row : ParameterLayout()) {
        EXPECT_EQ(FindLayoutRow(row.offset), &row) << row.name;
        // End() is one past the last byte, hence the - 1.
        EXPECT_EQ(FindLayoutRow(row.End() - 1), &row) << row.name;
    }
    // Both offsets are the first byte of a reserved range, directly behind a field, so a lookup
    // that took End() as part of the row would find something here. Callers must expect a null
    // pointer for bytes that belong to no row.
    EXPECT_EQ(FindLayoutRow(314), nullptr);
    EXPECT_EQ(FindLayoutRow(28925), nullptr);
}

}  // namespace
}  // namespace ov::config
