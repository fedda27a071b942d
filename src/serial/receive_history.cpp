#include "serial/receive_history.h"

#include <algorithm>
#include <cstring>

namespace ov::serial {

void ReceiveHistory::Shift() {
    // The byte at 31 is always 0, so the former terminator moves into place behind
    // the 30 kept characters.
    std::memmove(m_text, m_text + 1, kCapacity + 1);
    --m_length;
}

void ReceiveHistory::Reset() {
    std::memset(m_text, 0, sizeof m_text);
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
