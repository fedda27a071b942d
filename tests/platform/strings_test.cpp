/*
 * Registers small tables of numbered texts and looks them up again, with a duplicate number tried
 * in a death test.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

namespace ov::platform {
namespace {

constexpr StringEntry kTable[] = {
    {90001, "Hardware not present"},
    {90002, "<WaitStr>"},
    {90003, ""},
};

TEST(PlatformStrings, RegisteredTextsAreFoundByNumber) {
    // Registration outlives the test and a repeated id ends the program, so a repeated run in one
    // process must not register kTable again.
    static bool registered = false;
    if (!registered) RegisterStrings(kTable);
    registered = true;
    EXPECT_STREQ(LoadString(90001), "Hardware not present");
    EXPECT_EQ(LoadStringView(90002), "<WaitStr>");
    EXPECT_TRUE(HasString(90003));
    EXPECT_STREQ(LoadString(90003), "");
    EXPECT_FALSE(HasString(90004));
    EXPECT_STREQ(LoadString(90004), "");
}

TEST(PlatformStringsDeathTest, DuplicateIdStopsTheProgram) {
    constexpr StringEntry kDup[] = {{91001, "one"}, {91001, "two"}};
    EXPECT_DEATH(RegisterStrings(kDup), "91001 registered twice");
}

}  // namespace
}  // namespace ov::platform
