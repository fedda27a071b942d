/*
 * Counts written bytes in an offset and erases them only once they pass 64 KiB and fill over half
 * the buffer.
 */
#include "transfer/transfer_session.h"

namespace ov::transfer {

void Outbound::Consumed(size_t n) {
    m_start += n;
    if (m_start >= m_bytes.size()) {
        m_bytes.clear();
        m_start = 0;
    } else if (m_start > 65536 && m_start * 2 > m_bytes.size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
}

}  // namespace ov::transfer
