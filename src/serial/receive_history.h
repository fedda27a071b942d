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
        if (m_start + m_length + 1 >= kRoom) Compact();
        uint8_t* end = m_buffer + m_start + m_length;
        end[0] = byte;
        end[1] = 0;
        if (m_length == kCapacity)
            ++m_start;
        else
            ++m_length;
    }

    // Empties the history.
    void Reset();

    // Position of the first occurrence of text among the held characters, -1 when
    // absent or when text is empty. A received NUL does not hide what follows it.
    int Find(std::string_view text) const;

    // The most recently appended character, 0 when the history is empty.
    uint8_t LastChar() const { return m_length > 0 ? m_buffer[m_start + m_length - 1] : 0; }

    int Length() const { return m_length; }
    // The held characters, NUL-terminated (Text()[Length()] == 0).
    const char* Text() const { return reinterpret_cast<const char*>(m_buffer + m_start); }

private:
    // The held characters slide forward through the buffer and move back to its start
    // only when they reach its end, so a received byte costs no copy of the others.
    static constexpr int kRoom = 128;
    void Compact();

    uint8_t m_buffer[kRoom] = {};
    int m_start = 0;   // where the held characters begin
    int m_length = 0;  // how many are held; their terminator follows them
};

}  // namespace ov::serial
