#pragma once
// The parameter record's layout as data: one row per named field or run of entries,
// with its kind and default. FillDefaults writes the defaults from these rows; the
// load and save use the kinds to find run-time slots. Bytes no row covers are
// reserved: zero in a new file and carried unchanged through load and save.

#include <cstdint>
#include <span>
#include <string_view>

#include "config/parameter_fields.h"

namespace ov::config {

enum class FieldKind : uint8_t {
    Byte,         // number default
    Word,         // 16-bit little-endian number default
    Long,         // 32-bit little-endian number default
    Text,         // NUL-padded text; defaults are bounded copies
    Bytes,        // raw bytes (control characters stored as such)
    Colour,       // red, green, blue, 0; written by FillColourDefaults
    Folder,       // base directory + the default text (a folder name ending in '/')
    PhoneFile,    // the phone folder + the default text
    ProfileCopy,  // a saved copy of the live modem profile
    Reference,    // run-time pointer slot: kept beside the image, stored as zero
    Handle,       // run-time window object: stored as zero
    Runtime,      // run-time value with a meaning only during the run; default zero
    CommandName,  // script command name, rebuilt at every load
};

struct LayoutRow {
    uint32_t offset;
    uint32_t width;   // width of one entry
    uint32_t count;   // entries (1 for a plain field)
    uint32_t stride;  // distance between entries
    std::string_view name;
    FieldKind kind;
    int32_t number = 0;                         // Byte / Word / Long / Colour (0xRRGGBB)
    std::span<const std::string_view> texts{};  // default of entry i (missing: empty)
    bool colourGroup = false;                   // written by FillColourDefaults

    constexpr Field Entry(uint32_t i) const { return {offset + i * stride, width}; }
    constexpr uint32_t End() const { return offset + (count - 1) * stride + width; }
};

// Every row, in the order FillDefaults writes them.
std::span<const LayoutRow> ParameterLayout();

// The row that covers the byte at offset (nullptr for a reserved byte).
const LayoutRow* FindLayoutRow(uint32_t offset);

}  // namespace ov::config
