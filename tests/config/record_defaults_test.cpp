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

constexpr const char* kBase = "/home/u/Orvane";

std::unique_ptr<ParameterRecord> Fresh(std::string_view base = kBase) {
    auto r = std::make_unique<ParameterRecord>();
    FillDefaultValues(*r, base);
    return r;
}

std::string TextAt(const ParameterRecord& r, uint32_t offset, uint32_t width) {
    return r.Text({offset, width});
}

struct NumberCase {
    uint32_t offset;
    int width;  // 1 byte, 2 word (signed), 4 long
    long value;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigNumberDefaults : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConfigNumberDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const NumberCase& c = GetParam();
    long got = c.width == 1   ? r->Byte({c.offset, 1})
               : c.width == 2 ? r->Word({c.offset, 2})
                              : r->Long({c.offset, 4});
    EXPECT_EQ(got, c.value) << "offset " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ConfigNumberDefaults,
    ::testing::Values(NumberCase{0, 4, 0}, NumberCase{4, 4, 1}, NumberCase{8, 4, 45503},
                      NumberCase{12, 4, -1}, NumberCase{16, 4, 0}, NumberCase{20, 4, 1955},
                      NumberCase{41, 2, -1}, NumberCase{184, 2, -1}, NumberCase{327, 2, 0},
                      NumberCase{402, 2, 1}, NumberCase{404, 2, 30}, NumberCase{406, 2, 1200},
                      NumberCase{408, 2, 0}, NumberCase{410, 2, -1}, NumberCase{412, 1, 7},
                      NumberCase{413, 1, 0}, NumberCase{414, 1, 0}, NumberCase{415, 1, 8},
                      NumberCase{416, 1, 1}, NumberCase{417, 1, 1}, NumberCase{418, 1, 0},
                      NumberCase{419, 2, 16384}, NumberCase{421, 2, 1024}, NumberCase{423, 1, 1},
                      NumberCase{424, 1, 1}, NumberCase{425, 1, 0}, NumberCase{426, 1, 0},
                      NumberCase{427, 1, 17}, NumberCase{428, 1, 19}, NumberCase{451, 1, 0},
                      NumberCase{454, 1, 0}, NumberCase{464, 1, 0}, NumberCase{471, 1, 26},
                      NumberCase{474, 2, 0}, NumberCase{478, 2, 0}, NumberCase{580, 1, 1},
                      NumberCase{581, 1, 60}, NumberCase{19874, 2, 0}, NumberCase{19876, 2, 7},
                      NumberCase{19878, 2, 0}, NumberCase{45501, 2, 1955}));

struct TextCase {
    uint32_t offset;
    uint32_t width;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigTextDefaults : public ::testing::TestWithParam<TextCase> {};

TEST_P(ConfigTextDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const TextCase& c = GetParam();
    EXPECT_EQ(TextAt(*r, c.offset, c.width), c.text) << "offset " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    FilesHostAndModem, ConfigTextDefaults,
    ::testing::Values(
        TextCase{28, 12, "ORV.LOG"}, TextCase{171, 13, "ORV.CAP"}, TextCase{186, 128, ""},
        TextCase{350, 13, "LOGO.MNU"}, TextCase{363, 13, "MAIN.MNU"},
        TextCase{376, 13, "ABOUT.MNU"}, TextCase{389, 13, ""},
        TextCase{602, 80, "Generic 14.4 V.32, V.42"}, TextCase{682, 80, "+++ATH0^M~AT&C1&D2&K3"},
        TextCase{762, 80, "+++ATH0^M~ATZ^M~AT&C1&D2Q0&K3"}, TextCase{842, 80, ""},
        TextCase{922, 80, ""}, TextCase{1002, 80, "ATDT"}, TextCase{1082, 80, ""},
        TextCase{1162, 80, "ATA"}, TextCase{1242, 80, "+++ATH0"}, TextCase{1322, 80, "+++ATH1"},
        TextCase{1402, 80, "^M"}, TextCase{1482, 80, "ATZ"}, TextCase{1562, 80, ""},
        TextCase{1642, 80, "+++ATZ^M~~ATQW2&C1&D2&K3"}, TextCase{1722, 80, ""},
        TextCase{1802, 80, ""}, TextCase{1882, 80, "^M"}, TextCase{1962, 40, "OK"},
        TextCase{2002, 40, "RING"}, TextCase{2042, 40, "NO CARRIER"}, TextCase{2082, 40, "ERROR"},
        TextCase{2122, 40, "NO DIAL TONE"}, TextCase{2162, 40, "BUSY"},
        TextCase{2202, 40, "NO ANSWER"}, TextCase{2242, 40, "VOICE"}, TextCase{2282, 40, "CONNECT"},
        TextCase{2322, 40, "CARRIER"}, TextCase{2362, 40, "FCON"}, TextCase{2562, 40, "1-602-"},
        TextCase{2602, 40, ""}, TextCase{2722, 40, ""}));

INSTANTIATE_TEST_SUITE_P(
    AutomationAndIdentity, ConfigTextDefaults,
    ::testing::Values(
        TextCase{3212, 128, "<RecvZmo>"}, TextCase{3340, 128, "<RunProg>HSLINK.EXE"},
        TextCase{3468, 128, "<RunProg>MPT.EXE"}, TextCase{3596, 128, ""},
        TextCase{4492, 20, "is your name:"}, TextCase{4512, 20, "FIRST name:"},
        TextCase{4532, 20, "Host Name:"}, TextCase{4552, 20, "first name ?"},
        TextCase{4572, 20, "last name?"}, TextCase{4592, 20, "LAST name:"},
        TextCase{4612, 20, "First Name :"}, TextCase{4632, 20, "Last name:"},
        TextCase{4652, 20, ""}, TextCase{4672, 20, "Password:"}, TextCase{4692, 20, "Password?"},
        TextCase{4712, 20, "User ID:"}, TextCase{4732, 20, "Password"},
        TextCase{4752, 20, "PASSWORD"}, TextCase{4772, 20, "**EMSI_IRQ8"},
        TextCase{4792, 20, "**EMSI_REQA77E"}, TextCase{4812, 128, "<SendStr>[USER_NAME]^M~Y^M"},
        TextCase{4940, 128, "<SendStr>[USER_NAME]^MY^M"}, TextCase{5068, 128, "<SendStr>CIS^M"},
        TextCase{5196, 128, "<SendStr>[USER_NAME]^MY^M"},
        TextCase{5324, 128, "<SendStr>[USER_NAME]^M~^M"},
        TextCase{5452, 128, "<SendStr>[USER_NAME]^M~^M"},
        TextCase{5580, 128, "<SendStr>[USER_NAME]^M"},
        TextCase{5708, 128, "<SendStr>[USER_NAME]^M"}, TextCase{5836, 128, ""},
        TextCase{5964, 128, "<SendStr>[PHO_PWD]^M"}, TextCase{6092, 128, "<SendStr>[PHO_PWD]^M"},
        TextCase{6220, 128, "<SendStr>[PHO_ID]^M <Delay>3 <SendStr>[PHO_PWD]^M"},
        TextCase{6348, 128, "<SendStr>[PHO_PWD]^M"}, TextCase{6476, 128, "<SendStr>[PHO_PWD]^M"},
        TextCase{6604, 128, "<SendEmsiICI>"}, TextCase{6732, 128, "<SendEmsiCLI>"},
        TextCase{6860, 36, ""}, TextCase{7120, 36, ""}, TextCase{7264, 36, ""},
        TextCase{7372, 36, "ANSI,24,80,0"}, TextCase{7408, 36, "Zap,ZMO"},
        TextCase{7444, 36, "CHT,TAB,ASCII8"}, TextCase{7480, 36, ""},
        TextCase{7516, 36, "Orvane for Windows"}, TextCase{7588, 72, ""}, TextCase{7804, 72, ""},
        TextCase{8164, 72, ""}, TextCase{33725, 36, ""}));

INSTANTIATE_TEST_SUITE_P(
    ProgramsFunctionsMacros, ConfigTextDefaults,
    ::testing::Values(
        TextCase{16244, 128, "EDITOR.EXE"}, TextCase{16372, 128, "SS.EXE"},
        TextCase{16500, 128, "LIST.COM"}, TextCase{16628, 128, ""},
        TextCase{16756, 128, "PKZIP.EXE"}, TextCase{16884, 128, "PKUNZIP.EXE"},
        TextCase{17012, 128, ""}, TextCase{17140, 128, "PKZIP.EXE"},
        TextCase{17268, 128, "PKUNZIP.EXE"}, TextCase{17396, 128, "ARJ.EXE"},
        TextCase{17524, 128, "ARJ.EXE e"}, TextCase{17652, 128, "PKARC.EXE"},
        TextCase{17780, 128, "PKXARC.EXE"}, TextCase{18164, 36, "Capture CIS WISDK Forum"},
        TextCase{18200, 128,
                 "<SendStr>go WINSDK^M <OpenCapture>WSDK[MODA] <Delay>10 <SendStr>Read New^M"},
        TextCase{18328, 36, "Capture CIS IBMCOM Forum"},
        TextCase{18364, 128,
                 "<SendStr>go IBMCOM^M <OpenCapture>ICOM[MODA] <Delay>10 <SendStr>Read New^M"},
        TextCase{18492, 36, "Log Off CIS"},
        TextCase{18528, 128,
                 "<SendStr>OFF^M  <Delay>5 <SendStr>OFF^M <Delay>5 <SendStr>OFF^M <MdmHup>"},
        TextCase{18656, 36, ""}, TextCase{18820, 36, "Run external GIF viewer"},
        TextCase{18856, 128, "<RunProg> VIEWGIF.EXE"},
        TextCase{18984, 36, "Run external Chess Game"}, TextCase{19020, 128, "<RunProg> CHESS.EXE"},
        TextCase{19148, 36, ""}, TextCase{19640, 36, "Supplied Editor"},
        TextCase{19676, 128, "<RunProg> EDITOR.EXE"},
        TextCase{20218, 128, "<SendStr>[USER_NAME]^M"},
        TextCase{20346, 128, "<SendStr>[PHO_PWD]^M"},
        TextCase{20474, 128, "<SendStr>[PHO_ALIAS]^M"}, TextCase{20602, 128, "<SendStr>[PHO_ID]^M"},
        TextCase{20730, 128, "<SendStr>[LOCATION]^M"}, TextCase{20858, 128, ""},
        TextCase{20986, 128, "<SendAscii>%PF"}, TextCase{21114, 128, "<SendZmo>%PF"},
        TextCase{21242, 128, "<RunProg>%PF"}, TextCase{21370, 128, "<RunProg>LIST.COM"},
        TextCase{21498, 128, ""}, TextCase{21626, 128, ""}, TextCase{21754, 128, "<SendStr>"},
        TextCase{22138, 128, "<SendStr>"}, TextCase{22266, 128, "<SendStr>^M"},
        TextCase{22394, 128, ""}, TextCase{23290, 128, ""}, TextCase{24826, 128, ""}));

INSTANTIATE_TEST_SUITE_P(Folders, ConfigTextDefaults,
                         ::testing::Values(TextCase{8308, 128, "/home/u/Orvane/"},
                                           TextCase{8436, 128, "/home/u/Orvane/PHONE/"},
                                           TextCase{8564, 128, "/home/u/Orvane/CAPTURE/"},
                                           TextCase{8692, 128, "/home/u/Orvane/SCRIPTS/"},
                                           TextCase{8820, 128, "/home/u/Orvane/SCREENS/"},
                                           TextCase{8948, 128, "/home/u/Orvane/VIDEOKEY/"},
                                           TextCase{9076, 128, "/home/u/Orvane/DNLDS/"},
                                           TextCase{9204, 128, "/home/u/Orvane/UPLDS/"},
                                           TextCase{9332, 128, "/home/u/Orvane/TEMP/"},
                                           TextCase{9460, 128, "/home/u/Orvane/"},
                                           TextCase{9588, 128, "/home/u/Orvane/DNLDS/"},
                                           TextCase{9716, 128, "/home/u/Orvane/DNLDS/"},
                                           TextCase{9844, 128, "/home/u/Orvane/DNLDS/"},
                                           TextCase{43, 128, "/home/u/Orvane/PHONE/ORV.PHO"}));

struct BytesCase {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};
void PrintTo(const BytesCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class ConfigByteDefaults : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ConfigByteDefaults, StandAtTheirOffsets) {
    auto r = Fresh();
    const BytesCase& c = GetParam();
    std::vector<uint8_t> got(r->At(c.offset), r->At(c.offset) + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << "offset " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    TriggersAndColours, ConfigByteDefaults,
    ::testing::Values(
        BytesCase{3012, {24, 'B', '0', '0', 0}}, BytesCase{3032, {'H', 'S', '*', 2, 0}},
        BytesCase{3052, {'M', 'P', 't', ' ', 22, 8, 0}},
        BytesCase{3072, std::vector<uint8_t>(20, 0)},
        BytesCase{19804, {192, 192, 192, 0, 0, 0, 0, 0, 192, 192, 192, 0, 0, 0, 0, 0}},
        BytesCase{19820, {192, 192, 192, 0, 0, 0, 127, 0, 192, 192, 192, 0}},
        BytesCase{19832, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 255, 0, 0, 0, 0, 0, 127, 0}},
        BytesCase{19852, {192, 192, 192, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0}},
        BytesCase{19866, {255, 255, 0, 0, 0, 255, 255, 0}}));

TEST(ConfigRecordDefaults, PortProfilesAreCopiesOfTheLiveProfile) {
    auto r = Fresh();
    for (uint32_t port = 0; port < 4; ++port)
        EXPECT_EQ(std::memcmp(r->At(37649 + 1360 * port), r->At(602), 1360), 0)
            << "COM" << port + 1;
}

TEST(ConfigRecordDefaults, ImplementerDefaultsAreSetAndCopied) {
    auto r = Fresh();
    std::string password = r->Text(fld::kUserPassword);
    ASSERT_EQ(password.size(), 8u);
    for (char c : password) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(r->Text(fld::kSystemName).empty());
    EXPECT_FALSE(r->Text(fld::kMailAddress).empty());
    EXPECT_FALSE(r->Text(fld::kOutboundPhone).empty());
    EXPECT_EQ(r->Text(fld::kOutboundNodeAddress), r->Text(fld::kMailAddress));
    EXPECT_EQ(r->Text(fld::kOutboundSystemName), r->Text(fld::kSystemName));
}

TEST(ConfigRecordDefaults, ReservedBytesStayZero) {
    auto r = Fresh();
    const std::pair<uint32_t, uint32_t> reserved[] = {
        {314, 326},     {429, 450},     {2402, 2561},   {2762, 3011},   {7336, 7371},
        {7552, 7587},   {8236, 8307},   {17908, 18163}, {19994, 20217}, {26362, 27641},
        {28925, 33616}, {33761, 37648}, {43089, 45500}};
    for (auto [from, to] : reserved)
        for (uint32_t at = from; at <= to; ++at) ASSERT_EQ(*r->At(at), 0) << "byte " << at;
}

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

TEST(ConfigRecordDefaults, BaseTooLongForItsFieldGivesRelativeFolders) {
    // Cut absolute folders would name some other directory; relative ones name the
    // right place from the program's working directory.
    std::string longBase = "/" + std::string(120, 'd');
    auto r = Fresh(longBase);
    EXPECT_EQ(r->Text(fld::kBaseDirectory), "./");
    EXPECT_EQ(r->Text(fld::kKeyTableFolder), "./VIDEOKEY/");
}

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

TEST(ConfigRecordLayout, EveryNamedRowIsFoundByItsBytes) {
    for (const LayoutRow& row : ParameterLayout()) {
        EXPECT_EQ(FindLayoutRow(row.offset), &row) << row.name;
        EXPECT_EQ(FindLayoutRow(row.End() - 1), &row) << row.name;
    }
    EXPECT_EQ(FindLayoutRow(314), nullptr);
    EXPECT_EQ(FindLayoutRow(28925), nullptr);
}

}  // namespace
}  // namespace ov::config
