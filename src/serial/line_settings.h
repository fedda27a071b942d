#pragma once
// The line format the channel applies: port, rate index, parity, data bits, stop
// bits and the lock-rate option; its text form and its packing into a phone entry's
// line-control byte (laid out as an 8250 line-control register).

#include <cstdint>
#include <string>

namespace ov::serial {

struct LineSettings {
    int16_t port = 0;        // port index, 0 = COM1
    uint16_t rateIndex = 0;  // 0..8 into kRateTable
    uint8_t parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t dataBits = 8;    // 5..8
    uint8_t stopBits = 0;    // 0 one, 1 one and a half, 2 two
    uint8_t lockRate = 0;    // copy of the lock-baud option
};

struct RateEntry {
    uint32_t bitsPerSecond;
    uint16_t driverCode;  // the rate word CurrentRate reports for this rate
};

inline constexpr int kRateCount = 9;
inline constexpr int kMaxPortIndex = 8;  // COM1 .. COM9

inline constexpr RateEntry kRateTable[kRateCount] = {
    {300, 0xFF11},   {1200, 0xFF13},  {2400, 0xFF14},  {4800, 0xFF15},   {9600, 0xFF16},
    {19200, 0xFF18}, {38400, 0xFF1B}, {57600, 0xFF1F}, {115200, 0xFF23},
};

// The program's one set of line settings.
LineSettings& Settings();

// Copies port, rate index, parity, stop bits, data bits and lock baud from the
// parameter record into settings.
void LoadLineSettings(LineSettings& settings);

// Reloads all six fields from the parameter record when the port index is above 8,
// or (after that) the rate index is above 8.
void ValidateLineSettings(LineSettings& settings);

// "1,57600,8N1" style text: port index + 1, rate, data bits, parity letter (NOEMS),
// stop digit (112) and ".5" for one and a half stop bits. Values outside their
// ranges show as '?' (parity, stop) or rate 0, never read past a table.
std::string FormatLineSettings(const LineSettings& settings);

// A phone entry's line format: port byte, rate byte and line-control byte.
struct EntryLineBytes {
    uint8_t port = 0;
    uint8_t rate = 0;
    uint8_t lineControl = 0;
};

// Validates settings first (ValidateLineSettings), then packs them. Parity values
// above 4 pack as none.
EntryLineBytes LineSettingsToControlByte(LineSettings& settings);

// Unpacks an entry's bytes into settings (parity bit patterns other than 0, 1, 3, 5
// and 7 give none; bit 2 gives two stop bits), then ValidateLineSettings. The
// lock-rate field is left as it was.
void ControlByteToLineSettings(const EntryLineBytes& bytes, LineSettings& settings);

}  // namespace ov::serial
