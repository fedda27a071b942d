#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace ov::platform {
namespace {

TEST(PlatformCp437, EveryByteComesBackFromItsCharacter) {
    for (int b = 1; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), b) << b;
    }
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(UnicodeToCp437Text(Cp437TextToUnicode(byte)), b) << b;
    }
}

struct ReverseCase {
    char32_t u;
    int glyph;  // UnicodeToCp437
    int text;   // UnicodeToCp437Text
};

TEST(PlatformCp437, ReverseLookupOfCharacters) {
    const ReverseCase cases[] = {
        {U'\r', 13, 13},         {U'A', 'A', 'A'},
        {U'\u263A', 0x01, -1},  // the smiley picture
        {U'\u2302', 0x7F, -1},   {U'\u00E9', 0x82, 0x82},
        {U'\u2588', 0xDB, 0xDB}, {U'\u20AC', -1, -1},  // the euro sign is not in the set
        {U'\U0001F600', -1, -1},
    };
    for (const ReverseCase& c : cases) {
        EXPECT_EQ(UnicodeToCp437(c.u), c.glyph) << static_cast<uint32_t>(c.u);
        EXPECT_EQ(UnicodeToCp437Text(c.u), c.text) << static_cast<uint32_t>(c.u);
    }
}

}  // namespace
}  // namespace ov::platform
