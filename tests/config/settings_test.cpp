// OV.INI beside OV.PRM and the stored font description: settings read and written
// keeping the lines around them, damaged or hostile files ignored, and the 50-byte
// font record decoded from its known bytes and written back the same.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "config/font_description.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "config/settings_file.h"

namespace ov::config {
namespace {

// An empty optional means the setting isn't there, which is different from a setting with an empty
// value. The name becomes part of the test name, so it must be unique and made of letters and
// digits.
struct SettingRow {
    const char* name;
    const char* text;
    std::optional<std::string> value;
};

// The rows fix the reading rules: the key matches in either case, blanks around key and value and
// a carriage return are dropped, and blanks inside the value stay. A section heading doesn't hide
// the key below it, and a last line without a newline still counts.
const SettingRow kSettingRows[] = {
    {.name = "Plain", .text = "ScreenSize=80 x 50\n", .value = "80 x 50"},
    {.name = "SpacesAndCrLf", .text = "  screensize =  132 x 25 \r\n", .value = "132 x 25"},
    {.name = "LastLineWins", .text = "ScreenSize=80 x 43\nScreenSize=80 x 50", .value = "80 x 50"},
    {.name = "AmongOthers", .text = "[Terminal]\n; note\nOther=1\nScreenSize=x\n", .value = "x"},
    {.name = "CommentedOut", .text = ";ScreenSize=80 x 50\n#ScreenSize=1\n", .value = {}},
    {.name = "Missing", .text = "Other=1\n", .value = {}},
    {.name = "Empty", .text = "", .value = {}},
};

class SettingText : public ::testing::TestWithParam<SettingRow> {};

TEST_P(SettingText, ReadsTheValue) {
    EXPECT_EQ(SettingIn(GetParam().text, kScreenSizeKey), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Config, SettingText, ::testing::ValuesIn(kSettingRows),
                         [](const ::testing::TestParamInfo<SettingRow>& i) {
                             return std::string(i.param.name);
                         });

// The new value takes the place of the first matching line, with the key in its standard spelling,
// and the later duplicate is removed. Leaving the duplicate would undo the change, since reading
// takes the last one. The final line also gains its missing newline.
TEST(ConfigSettingText, WritingKeepsOtherLinesAndOneSetting) {
    std::string text = "[Terminal]\nOther=1\nscreensize=80 x 43\nScreenSize=80 x 25\nLast=2";
    EXPECT_EQ(WithSetting(text, kScreenSizeKey, "80 x 50"),
              "[Terminal]\nOther=1\nScreenSize=80 x 50\nLast=2\n");
    EXPECT_EQ(WithSetting("", kScreenSizeKey, "80 x 50"), "ScreenSize=80 x 50\n");
}

// Prm() is shared between tests, so it is cleared before loading. The temporary directory must be
// entered first, because the tests expect the record's directory to be the current one.
class SettingsFile : public ov::test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        Prm().Clear();
        ASSERT_EQ(LoadParameterFile(), kLoadOk);
    }
};

// The second write of ScreenSize replaces its line in place, so it stays ahead of Other in the
// file.
TEST_F(SettingsFile, WrittenBesideOvPrmAndReadBack) {
    EXPECT_EQ(ReadSetting(kScreenSizeKey), std::nullopt);
    ASSERT_TRUE(WriteSetting(kScreenSizeKey, "80 x 50"));
    ASSERT_TRUE(WriteSetting("Other", "1"));
    ASSERT_TRUE(WriteSetting(kScreenSizeKey, "132 x 25"));
    EXPECT_EQ(ReadSetting(kScreenSizeKey), "132 x 25");
    std::ifstream in{std::string(kSettingsFileName)};
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "ScreenSize=132 x 25\nOther=1\n");
    EXPECT_EQ(ParameterDirectory(Prm()), std::filesystem::current_path().string());
}

// The three obstacles use the same name, so each must be removed before the next is made.
TEST_F(SettingsFile, DirectoryHugeFileAndFifoAreNotRead) {
    std::filesystem::create_directory(std::string(kSettingsFileName));
    EXPECT_EQ(ReadSetting(kScreenSizeKey), std::nullopt);
    EXPECT_FALSE(WriteSetting(kScreenSizeKey, "80 x 50"));
    std::filesystem::remove(std::string(kSettingsFileName));

    {
        // The block closes the stream, so the data is on disk before the read. The first line is a
        // valid setting, so only the size, 20 bytes over the limit, can make the read return
        // nothing.
        std::ofstream big{std::string(kSettingsFileName)};
        big << "ScreenSize=80 x 50\n" << std::string(kMaxSettingsFileSize, ';') << "\n";
    }
    EXPECT_EQ(ReadSetting(kScreenSizeKey), std::nullopt);
    std::filesystem::remove(std::string(kSettingsFileName));

    // A plain open for reading would block on a FIFO that has no writer.
    ASSERT_EQ(::mkfifo(std::string(kSettingsFileName).c_str(), 0600), 0);
    EXPECT_EQ(ReadSetting(kScreenSizeKey), std::nullopt);  // and does not hang
}

// The default description as the record holds it.
constexpr std::array<uint8_t, 50> kVga8x16 = {
    0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01,  // 16, 8, 0, 0, 400
    0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x31,              // OEM set, fixed, modern
    'P',  'x',  ' ',  'I',  'B',  'M',  ' ',  'V',  'G',  'A',  '8'};

// The record holds 18 bytes of numbers, low byte first, then 32 for the face: 0x90, 0x01 is 0x0190
// = 400.
TEST(ConfigFontDescription, DefaultRecordDecodesAndEncodesTheSame) {
    Prm().Clear();
    FillDefaultValues(Prm(), "/tmp");
    EXPECT_EQ(std::memcmp(Prm().At(fld::kTerminalFont.offset), kVga8x16.data(), 50), 0);
    FontDescription f = DecodeFontDescription(kVga8x16.data());
    EXPECT_EQ(f, (FontDescription{.height = 16, .width = 8, .weight = 400, .face = "Px IBM VGA8"}));
    std::array<uint8_t, 50> back{};
    EncodeFontDescription(f, back.data());
    EXPECT_EQ(back, kVga8x16);
}

// The height is stored as a signed 16-bit number: -14 is 0xFFF2, so F2 comes first. The face
// starts at byte 18, so 31 characters leave byte 49 for the zero.
TEST(ConfigFontDescription, NegativeHeightLongFaceAndDamagedBytes) {
    FontDescription f{.height = -14, .weight = 700, .italic = true, .face = std::string(40, 'F')};
    std::array<uint8_t, 50> bytes{};
    EncodeFontDescription(f, bytes.data());
    EXPECT_EQ(bytes[0], 0xF2);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[49], 0);  // the face keeps a terminator
    FontDescription back = DecodeFontDescription(bytes.data());
    EXPECT_EQ(back.height, -14);
    EXPECT_EQ(back.weight, 700);
    EXPECT_TRUE(back.italic);
    EXPECT_EQ(back.face, std::string(31, 'F'));
    // A face with a control character or no terminator ends there.
    std::memset(bytes.data() + 18, 'A', 32);
    // Byte 20 is the third character of the face, so two remain.
    bytes[20] = '\n';
    EXPECT_EQ(DecodeFontDescription(bytes.data()).face, "AA");
    bytes[20] = 'A';
    // With no zero left, reading must stop at the end of the 32 bytes.
    EXPECT_EQ(DecodeFontDescription(bytes.data()).face, std::string(32, 'A'));
}

}  // namespace
}  // namespace ov::config
