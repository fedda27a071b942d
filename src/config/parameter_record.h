#pragma once
// The parameter record: 45,503 bytes of configuration and run-time state, stored whole
// in OV.PRM. Every subsystem reads and writes its fields through these accessors;
// the layout (offset, width, name, default) is one table in parameter_layout.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::config {

constexpr size_t kRecordSize = 45503;
constexpr size_t kRecordBlockSize = kRecordSize + 128;  // the extra 128 bytes are never saved

struct Field {
    uint32_t offset;
    uint32_t width;
};

class ParameterRecord {
public:
    ParameterRecord();

    uint8_t* Data() { return m_bytes; }
    const uint8_t* Data() const { return m_bytes; }

    uint8_t Byte(Field f) const;
    void SetByte(Field f, uint8_t v);
    int16_t Word(Field f) const;  // little-endian, signed
    uint16_t UWord(Field f) const;
    void SetWord(Field f, int v);
    int32_t Long(Field f) const;
    void SetLong(Field f, int32_t v);
    // Text fields: the field size bounds the text; a full field has no terminator.
    std::string Text(Field f) const;
    void SetText(Field f, std::string_view text);  // bounded copy, NUL-filled

    // Raw access for fields that are arrays of entries (macros, tables).
    uint8_t* At(uint32_t offset) { return m_bytes + offset; }
    const uint8_t* At(uint32_t offset) const { return m_bytes + offset; }

    void Clear();

private:
    alignas(8) uint8_t m_bytes[kRecordBlockSize];
};

// The one record of the run.
ParameterRecord& Prm();

// Run-time references the image has slots for (stored as zero): kept here, beside the
// record, and cleared at every load.
struct RecordReferences {
    // The auto-engage entry whose action fired (its slot: fld::kPendingAutoEngageAction).
    int pendingAutoEngageEntry = -1;
    // The auto-login entry whose reply fired (fld::kPendingAutoLoginReply).
    int pendingAutoLoginEntry = -1;
    // The loaded key table (fld::kKeyTableReference).
    void* keyTable = nullptr;
};
RecordReferences& Refs();

}  // namespace ov::config

#include "config/parameter_fields.h"
