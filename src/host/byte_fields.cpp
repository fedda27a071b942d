/*
 * Moves numbers and texts between a record image and plain values, with a FieldSpan telling where
 * each one lies. The number functions go by the offset alone, so the image must hold the number's
 * full size from there.
 */
#include "host/byte_fields.h"
#include "platform/little_endian.h"

#include <algorithm>

namespace ov::host {

uint8_t GetU8(std::span<const uint8_t> rec, FieldSpan f) { return rec[f.offset]; }

uint16_t GetU16(std::span<const uint8_t> rec, FieldSpan f) {
    return platform::LoadLe16(&rec[f.offset]);
}

uint32_t GetU32(std::span<const uint8_t> rec, FieldSpan f) {
    return platform::LoadLe32(&rec[f.offset]);
}

void PutU8(std::span<uint8_t> rec, FieldSpan f, uint8_t v) { rec[f.offset] = v; }

void PutU16(std::span<uint8_t> rec, FieldSpan f, uint16_t v) {
    platform::StoreLe16(&rec[f.offset], v);
}

void PutU32(std::span<uint8_t> rec, FieldSpan f, uint32_t v) {
    platform::StoreLe32(&rec[f.offset], v);
}

std::string GetText(std::span<const uint8_t> rec, FieldSpan f) {
    // The whole field must lie inside rec, as subspan requires.
    auto field = rec.subspan(f.offset, f.width);
    auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

void PutText(std::span<uint8_t> rec, FieldSpan f, std::string_view text) {
    auto field = rec.subspan(f.offset, f.width);
    std::fill(field.begin(), field.end(), uint8_t{0});
    size_t n = 0;
    for (char c : text) {
        // One byte is held back for the NUL: "ABCDE" in a field 5 bytes wide is stored as "ABCD".
        // Bytes that are not printable take no room.
        if (n + 1 >= field.size()) break;
        auto b = static_cast<uint8_t>(c);
        if (IsPrintable(b)) field[n++] = b;
    }
}

std::string PrintableText(std::string_view text, bool keepCr) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        if (IsPrintable(b) || (keepCr && b == '\r')) out += c;
    }
    return out;
}

}  // namespace ov::host
