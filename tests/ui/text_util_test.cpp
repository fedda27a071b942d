#include <gtest/gtest.h>

#include "ui/text_util.h"

namespace ov::ui {
namespace {

struct PathCase {
    const char* path;
    const char* withBackslash;
    const char* namePart;
};

class TextPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(TextPaths, BackslashAndNamePart) {
    EXPECT_EQ(AddBackslash(GetParam().path), GetParam().withBackslash);
    EXPECT_EQ(FileNamePart(GetParam().path), GetParam().namePart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextPaths,
    ::testing::Values(
        PathCase{.path = "", .withBackslash = "", .namePart = ""},
        PathCase{.path = "C", .withBackslash = "C", .namePart = "C"},
        PathCase{.path = "C:", .withBackslash = "C:\\", .namePart = ""},
        PathCase{.path = "C:\\", .withBackslash = "C:\\", .namePart = ""},
        PathCase{
            .path = "C:\\OV\\ORV.PHO", .withBackslash = "C:\\OV\\ORV.PHO\\", .namePart = "ORV.PHO"},
        PathCase{.path = "\\X", .withBackslash = "\\X\\", .namePart = "\\X"},
        PathCase{.path = "a/b\\c.txt", .withBackslash = "a/b\\c.txt\\", .namePart = "c.txt"},
        PathCase{.path = "A:B", .withBackslash = "A:B\\", .namePart = "B"}));

TEST(TextUtil, LetterCaseTouchesAsciiLettersOnly) {
    EXPECT_EQ(StrUpper("abz AZ 09 \x81\xe9{"), "ABZ AZ 09 \x81\xe9{");
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToLower('['), '[');
    EXPECT_TRUE(EqualsIgnoringCase("John Doe", "JOHN doe"));
    EXPECT_FALSE(EqualsIgnoringCase("John", "John "));
}

TEST(TextUtil, TrimsAndFind) {
    EXPECT_EQ(TrimLeft("   a b "), "a b ");
    EXPECT_EQ(TrimRight("   a b  "), "   a b");
    EXPECT_EQ(TrimRight("   "), "");
    EXPECT_EQ(StrFind("UNAME", "NAME"), 1u);
    EXPECT_EQ(StrFind("UNAME", "name"), std::nullopt) << "letter case counts";
    EXPECT_EQ(StrFind("", ""), std::nullopt);
    EXPECT_EQ(StrFind("AB", "ABC"), std::nullopt);
}

}  // namespace
}  // namespace ov::ui
