#pragma once
// Little-endian numbers and NUL-padded texts at fixed places in a record image.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ov::host {

// One field of a record: where it starts and how many bytes it takes.
struct FieldSpan {
    uint16_t offset;
    uint16_t width;
    constexpr uint32_t End() const { return uint32_t{offset} + width; }
};

// True when the fields lie in ascending order inside a record of size bytes without
// overlapping: layout tables check themselves with this at compile time.
template <size_t N>
constexpr bool FieldsFit(const std::array<FieldSpan, N>& fields, size_t size) {
    uint32_t end = 0;
    for (const FieldSpan& f : fields) {
        if (f.width == 0 || f.offset < end || f.End() > size) return false;
        end = f.End();
    }
    return true;
}

uint8_t GetU8(std::span<const uint8_t> rec, FieldSpan f);
uint16_t GetU16(std::span<const uint8_t> rec, FieldSpan f);
uint32_t GetU32(std::span<const uint8_t> rec, FieldSpan f);
void PutU8(std::span<uint8_t> rec, FieldSpan f, uint8_t v);
void PutU16(std::span<uint8_t> rec, FieldSpan f, uint16_t v);
void PutU32(std::span<uint8_t> rec, FieldSpan f, uint32_t v);

// The text up to its first NUL, or the whole field when it has none.
std::string GetText(std::span<const uint8_t> rec, FieldSpan f);
// Stores at most width - 1 bytes of text (so the field always ends in NUL), keeping
// only printable bytes (control characters and DEL are dropped), and clears the rest.
void PutText(std::span<uint8_t> rec, FieldSpan f, std::string_view text);

template <size_t N>
void GetBytes(std::span<const uint8_t> rec, FieldSpan f, std::array<uint8_t, N>& out) {
    static_assert(N > 0);
    for (size_t i = 0; i < N && i < f.width; ++i) out[i] = rec[f.offset + i];
}
template <size_t N>
void PutBytes(std::span<uint8_t> rec, FieldSpan f, const std::array<uint8_t, N>& in) {
    for (size_t i = 0; i < N && i < f.width; ++i) rec[f.offset + i] = in[i];
}

// True for the bytes a stored text may hold: blank to "~" and the PC character set's
// upper half.
constexpr bool IsPrintable(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b >= 0x80; }

// The text with every byte that is not printable removed; CR is kept when keepCr.
std::string PrintableText(std::string_view text, bool keepCr = false);

}  // namespace ov::host
