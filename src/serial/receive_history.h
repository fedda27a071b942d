#pragma once
// The last 30 received characters as a NUL-terminated text, searched for modem
// responses, script waits and trigger prompts.

#include <cstdint>
#include <string_view>

namespace ov::serial {

class ReceiveHistory {
public:
    static constexpr int kCapacity = 30;

    // Appends one received byte; the oldest drops out once 30 are held.
    void Append(uint8_t byte) {
        m_text[m_length++] = byte;
        if (m_length > kCapacity) Shift();
    }

    // Empties the history (all 32 bytes zeroed).
    void Reset();

    // Position of the first occurrence of text among the held characters, -1 when
    // absent or when text is empty. A received NUL does not hide what follows it.
    int Find(std::string_view text) const;

    // The most recently appended character, 0 when the history is empty.
    uint8_t LastChar() const { return m_length > 0 ? m_text[m_length - 1] : 0; }

    int Length() const { return m_length; }
    // The held characters, NUL-terminated (Text()[Length()] == 0).
    const char* Text() const { return reinterpret_cast<const char*>(m_text); }

private:
    void Shift();

    // 30 characters, their terminator, and one byte of room for the append that
    // precedes a shift.
    uint8_t m_text[32] = {};
    int m_length = 0;  // also the append position
};

}  // namespace ov::serial
