#pragma once
// The platform's logical-font record as the parameter record stores it (50 bytes,
// little-endian): five words, eight bytes and a 32-byte face name. The terminal's
// default, the PC's 8 x 16 VGA face:
//   10 00 08 00 00 00 00 00 90 01   height 16, width 8, weight 400
//   00 00 00 ff 00 00 00 31         OEM character set, fixed pitch, modern family
//   50 78 20 49 42 4d 20 56 47 41 38 00 ...   "Px IBM VGA8"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ov::config {

struct FontDescription {
    static constexpr size_t kSize = 50;
    static constexpr size_t kFaceSize = 32;

    int height = 0;  // pixels; negative counts the character height without leading
    int width = 0;   // average character width, 0 for the face's own
    int escapement = 0;
    int orientation = 0;
    int weight = 400;  // 100 (thin) .. 900 (black), 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 255;  // 255: the OEM set
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0x31;  // fixed pitch, modern family
    std::string face;               // at most 31 characters

    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// Reads the 50 bytes at bytes. The face ends at its first NUL or after 32 bytes;
// bytes outside printable ASCII end it too (a damaged record gives a shorter name).
FontDescription DecodeFontDescription(const uint8_t* bytes);
// Writes the 50 bytes; the face is cut to 31 characters and NUL-filled.
void EncodeFontDescription(const FontDescription& font, uint8_t* bytes);

}  // namespace ov::config
