#include "host/byte_fields.h"

#include <algorithm>

namespace ov::host {

uint8_t GetU8(std::span<const uint8_t> rec, FieldSpan f) { return rec[f.offset]; }

uint16_t GetU16(std::span<const uint8_t> rec, FieldSpan f) {
    return static_cast<uint16_t>(rec[f.offset] | rec[f.offset + 1] << 8);
}

uint32_t GetU32(std::span<const uint8_t> rec, FieldSpan f) {
    return uint32_t{rec[f.offset]} | uint32_t{rec[f.offset + 1]} << 8 |
           uint32_t{rec[f.offset + 2]} << 16 | uint32_t{rec[f.offset + 3]} << 24;
}

void PutU8(std::span<uint8_t> rec, FieldSpan f, uint8_t v) { rec[f.offset] = v; }

void PutU16(std::span<uint8_t> rec, FieldSpan f, uint16_t v) {
    rec[f.offset] = static_cast<uint8_t>(v);
    rec[f.offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::span<uint8_t> rec, FieldSpan f, uint32_t v) {
    for (int i = 0; i < 4; ++i) rec[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string GetText(std::span<const uint8_t> rec, FieldSpan f) {
    auto field = rec.subspan(f.offset, f.width);
    auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

void PutText(std::span<uint8_t> rec, FieldSpan f, std::string_view text) {
    auto field = rec.subspan(f.offset, f.width);
    std::fill(field.begin(), field.end(), uint8_t{0});
    size_t n = 0;
    for (char c : text) {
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
