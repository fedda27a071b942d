/*
 * Checks the two mappings between code page 437 bytes and Unicode, one for glyphs and one for
 * text. Round trips cover the byte range, and a table pins characters on which the mappings differ
 * or which have no byte.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace ov::platform {
namespace {

TEST(PlatformCp437, EveryByteComesBackFromItsCharacter) {
    // The counter is an int because a uint8_t would wrap to 0 and never reach 256. The glyph round
    // trip starts at 1, the text one at 0.
    for (int b = 1; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), b) << b;
    }
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(UnicodeToCp437Text(Cp437TextToUnicode(byte)), b) << b;
    }
}

// Both results are int so that -1, for no such byte, stays apart from 0 to 255.
struct ReverseCase {
    char32_t u;
    int glyph;  // UnicodeToCp437
    int text;   // UnicodeToCp437Text
};

TEST(PlatformCp437, ReverseLookupOfCharacters) {
    const ReverseCase cases[] = {
        {.u = U'\r', .glyph = 13, .text = 13},
        {.u = U'A', .glyph = 'A', .text = 'A'},
        {.u = U'\u263A', .glyph = 0x01, .text = -1},  // the smiley picture
        {.u = U'\u2302', .glyph = 0x7F, .text = -1},
        {.u = U'\u00E9', .glyph = 0x82, .text = 0x82},
        {.u = U'\u2588', .glyph = 0xDB, .text = 0xDB},
        {.u = U'\u20AC', .glyph = -1, .text = -1},  // the euro sign is not in the set
        {.u = U'\U0001F600', .glyph = -1, .text = -1},
    };
    for (const ReverseCase& c : cases) {
        EXPECT_EQ(UnicodeToCp437(c.u), c.glyph) << static_cast<uint32_t>(c.u);
        EXPECT_EQ(UnicodeToCp437Text(c.u), c.text) << static_cast<uint32_t>(c.u);
    }
}

}  // namespace
}  // namespace ov::platform
