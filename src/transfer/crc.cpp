/*
 * Runs whole spans through the table steps; a register returned by one call can seed the next, so
 * data may come in pieces.
 */
#include "transfer/crc.h"

namespace ov::transfer {

uint16_t Crc16Update(uint16_t crc, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) crc = Crc16Step(crc, b);
    return crc;
}

uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) crc = Crc32Step(crc, b);
    return crc;
}

uint32_t Crc32Of(std::span<const uint8_t> bytes) { return ~Crc32Update(kCrc32Initial, bytes); }

}  // namespace ov::transfer
