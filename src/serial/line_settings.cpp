/*
 * Moves the line format between the parameter record, its text form and the three bytes kept for a
 * phone entry. The functions work on the LineSettings they are handed; Settings() gives the
 * installed channel's own set. Packing and unpacking both pass through ValidateLineSettings, so an
 * index out of range makes them take all six fields from the record, and packing can change its
 * argument.
 */
#include "serial/line_settings.h"

#include <cstdio>

#include "config/parameter_record.h"
#include "serial/channel_state.h"

namespace ov::serial {

namespace {

// Indexed by the parity setting. In the result bit 0 turns parity on and the two bits above choose
// the kind, so even (2) packs as 3.
constexpr uint8_t kParityToLcr[5] = {0, 1, 3, 5, 7};

uint8_t LcrToParity(uint8_t bits) {
    switch (bits) {
        case 1:
            return 1;
        case 3:
            return 2;
        case 5:
            return 3;
        case 7:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

LineSettings& Settings() { return InstalledChannel::Get().settings; }

void LoadLineSettings(LineSettings& settings) {
    using namespace config;
    const ParameterRecord& prm = Prm();
    settings.port = prm.Word(fld::kPortNumber);
    settings.rateIndex = prm.Byte(fld::kBaudIndex);
    settings.parity = prm.Byte(fld::kParity);
    settings.stopBits = prm.Byte(fld::kStopBits);
    settings.dataBits = prm.Byte(fld::kDataBits);
    settings.lockRate = prm.Byte(fld::kLockBaud);
}

void ValidateLineSettings(LineSettings& settings) {
    if (settings.port > kMaxPortIndex) LoadLineSettings(settings);
    if (settings.rateIndex >= kRateCount) LoadLineSettings(settings);
}

std::string FormatLineSettings(const LineSettings& s) {
    const unsigned long rate = s.rateIndex < kRateCount ? kRateTable[s.rateIndex].bitsPerSecond : 0;
    const char parity = s.parity < 5 ? "NOEMS"[s.parity] : '?';
    const char stop = s.stopBits < 3 ? "112"[s.stopBits] : '?';
    char text[48];
    std::snprintf(text, sizeof text, "%d,%lu,%d%c%c", s.port + 1, rate, s.dataBits, parity, stop);
    std::string out = text;
    if (s.stopBits == 1) out += ".5";
    return out;
}

EntryLineBytes LineSettingsToControlByte(LineSettings& settings) {
    ValidateLineSettings(settings);
    EntryLineBytes out;
    out.port = static_cast<uint8_t>(settings.port);
    out.rate = static_cast<uint8_t>(settings.rateIndex);
    const uint8_t parity = settings.parity < 5 ? kParityToLcr[settings.parity] : 0;
    // Eight data bits, even parity and two stop bits give 3 | 3 << 3 | 4 = 0x1F. One and a half
    // stop bits set the same bit as two, so they unpack as two.
    out.lineControl = static_cast<uint8_t>(((settings.dataBits - 5) & 0x03) | (parity << 3) |
                                           (settings.stopBits != 0 ? 0x04 : 0));
    return out;
}

void ControlByteToLineSettings(const EntryLineBytes& bytes, LineSettings& settings) {
    settings.port = bytes.port;
    settings.rateIndex = bytes.rate;
    settings.dataBits = static_cast<uint8_t>((bytes.lineControl & 0x03) + 5);
    settings.parity = LcrToParity((bytes.lineControl >> 3) & 0x07);
    settings.stopBits = (bytes.lineControl & 0x04) ? 2 : 0;
    ValidateLineSettings(settings);
}

}  // namespace ov::serial
