/*
 * Reads and writes fields by offset in one flat byte image, shared by all callers of Prm(), with
 * numbers kept little-endian and texts bounded by the field width.
 */
#include "config/parameter_record.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>

namespace ov::config {

ParameterRecord::ParameterRecord() { Clear(); }

void ParameterRecord::Clear() { std::memset(m_bytes, 0, sizeof m_bytes); }

uint8_t ParameterRecord::Byte(Field f) const { return m_bytes[f.offset]; }

void ParameterRecord::SetByte(Field f, uint8_t v) { m_bytes[f.offset] = v; }

uint16_t ParameterRecord::UWord(Field f) const { return platform::LoadLe16(m_bytes + f.offset); }

int16_t ParameterRecord::Word(Field f) const { return static_cast<int16_t>(UWord(f)); }

void ParameterRecord::SetWord(Field f, int v) {
    platform::StoreLe16(m_bytes + f.offset, static_cast<uint16_t>(v));
}

int32_t ParameterRecord::Long(Field f) const {
    return static_cast<int32_t>(platform::LoadLe32(m_bytes + f.offset));
}

void ParameterRecord::SetLong(Field f, int32_t v) {
    platform::StoreLe32(m_bytes + f.offset, static_cast<uint32_t>(v));
}

std::string ParameterRecord::Text(Field f) const {
    const char* p = reinterpret_cast<const char*>(m_bytes + f.offset);
    // strnlen stops at the first NUL or at the field width, so a full field without a terminator
    // is not read past its end.
    return std::string(p, strnlen(p, f.width));
}

void ParameterRecord::SetText(Field f, std::string_view text) {
    size_t n = std::min<size_t>(text.size(), f.width);
    std::memcpy(m_bytes + f.offset, text.data(), n);
    // Clearing the rest keeps an older, longer text from showing through: "ATA" written over
    // "ATDT" would otherwise read back as "ATAT".
    std::memset(m_bytes + f.offset + n, 0, f.width - n);
}

ParameterRecord& Prm() {
    static ParameterRecord record;
    return record;
}

RecordReferences& Refs() {
    static RecordReferences refs;
    return refs;
}

}  // namespace ov::config
