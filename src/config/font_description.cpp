/*
 * Converts a font description to and from its fixed 50-byte record. Both directions rely on the
 * same offsets, so a change to one function must be matched in the other or saved records will
 * read back wrongly.
 */
#include "config/font_description.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>

namespace ov::config {

namespace {

// The cast to int16_t keeps the sign: F0 FF loads as 0xFFF0 and becomes -16, a negative height.
int Word(const uint8_t* p) { return static_cast<int16_t>(platform::LoadLe16(p)); }

void PutWord(uint8_t* p, int v) { platform::StoreLe16(p, static_cast<uint16_t>(v)); }

}  // namespace

FontDescription DecodeFontDescription(const uint8_t* bytes) {
    FontDescription f;
    f.height = Word(bytes + 0);
    f.width = Word(bytes + 2);
    f.escapement = Word(bytes + 4);
    f.orientation = Word(bytes + 6);
    f.weight = Word(bytes + 8);
    f.italic = bytes[10] != 0;
    f.underline = bytes[11] != 0;
    f.strikeOut = bytes[12] != 0;
    f.charSet = bytes[13];
    f.outPrecision = bytes[14];
    f.clipPrecision = bytes[15];
    f.quality = bytes[16];
    f.pitchAndFamily = bytes[17];
    const uint8_t* face = bytes + 18;
    for (size_t i = 0; i < FontDescription::kFaceSize && face[i] >= 0x20 && face[i] < 0x7F; ++i)
        f.face.push_back(static_cast<char>(face[i]));
    return f;
}

void EncodeFontDescription(const FontDescription& f, uint8_t* bytes) {
    // Zeroing first gives the face its NUL padding.
    std::memset(bytes, 0, FontDescription::kSize);
    PutWord(bytes + 0, f.height);
    PutWord(bytes + 2, f.width);
    PutWord(bytes + 4, f.escapement);
    PutWord(bytes + 6, f.orientation);
    PutWord(bytes + 8, f.weight);
    bytes[10] = f.italic ? 1 : 0;
    bytes[11] = f.underline ? 1 : 0;
    bytes[12] = f.strikeOut ? 1 : 0;
    bytes[13] = f.charSet;
    bytes[14] = f.outPrecision;
    bytes[15] = f.clipPrecision;
    bytes[16] = f.quality;
    bytes[17] = f.pitchAndFamily;
    // Copies at most 31 characters, so the last byte of the record stays NUL.
    std::memcpy(bytes + 18, f.face.data(), std::min(f.face.size(), FontDescription::kFaceSize - 1));
}

}  // namespace ov::config
