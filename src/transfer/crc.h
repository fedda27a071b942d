#pragma once
// The two checksums of the serial-line protocols, table-driven, one lookup a byte.
//
//   CRC-16: polynomial 0x1021, initial value 0, most significant bit first, no final
//           inversion (XMODEM, YMODEM, ZMODEM hex and "A" headers). Check value of
//           "123456789": 0x31C3.
//   CRC-32: reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, sent inverted,
//           least significant byte first (ZIP, ZMODEM "C" headers and data). Check value
//           of "123456789" (inverted register): 0xCBF43926. A register run over data
//           and its four sent CRC bytes ends at kCrc32Residue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ov::transfer {

namespace detail {
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}
}  // namespace detail

// The published tables (CRC-16 entry 1 is 0x1021, CRC-32 entry 1 is 0x77073096).
inline constexpr std::array<uint16_t, 256> kCrc16Table = detail::MakeCrc16Table();
inline constexpr std::array<uint32_t, 256> kCrc32Table = detail::MakeCrc32Table();
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[255] == 0x1EF0);
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);

inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;
inline constexpr uint32_t kCrc32Residue = 0xDEBB20E3u;

// One byte through the CRC-16 register.
inline uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>(kCrc16Table[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
}

// One byte through the CRC-32 register (not inverted).
inline uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
    return kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The register after running over bytes, starting from crc.
uint16_t Crc16Update(uint16_t crc, std::span<const uint8_t> bytes);
uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes);

// The finished CRC-32 (inverted register) of bytes.
uint32_t Crc32Of(std::span<const uint8_t> bytes);

}  // namespace ov::transfer
