/*
 * Moves, clears and searches the held characters, which stay in one contiguous run so that Find
 * can scan them directly.
 */
#include "serial/receive_history.h"

#include <algorithm>
#include <cstring>

namespace ov::serial {

// With 30 held, Append gets here at start 97 (97 + 30 + 1 = 128), so one move serves 97 bytes.
void ReceiveHistory::Compact() {
    std::memmove(m_buffer, m_buffer + m_start, static_cast<size_t>(m_length));
    m_start = 0;
    m_buffer[m_length] = 0;
}

void ReceiveHistory::Reset() {
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_start = 0;
    m_length = 0;
}

int ReceiveHistory::Find(std::string_view text) const {
    if (text.empty() || text.size() > static_cast<size_t>(m_length)) return -1;
    const char* begin = Text();
    const char* end = begin + m_length;
    const char* hit = std::search(begin, end, text.begin(), text.end());
    return hit == end ? -1 : static_cast<int>(hit - begin);
}

}  // namespace ov::serial
