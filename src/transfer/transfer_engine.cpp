#include "transfer/transfer_engine.h"

#include <algorithm>

namespace ov::transfer {

void TransferEngine::Begin(std::unique_ptr<ProtocolSession> session, Millis now) {
    m_session = std::move(session);
    m_lastSucceeded = false;
    m_lineLost = false;
    m_finishedAt = -1;
    if (m_session) m_session->Start(now);
}

bool TransferEngine::Step(TransferLine& line, Millis now) {
    if (!m_session) return false;
    ProtocolSession& s = *m_session;
    // Once the session is over, what arrives is the terminal's again (the board's
    // next prompt often follows its last protocol bytes at once): it stays on the line
    // while the last bytes go out, and a peer that went away is noticed by the line.
    size_t n = 0;
    if (!s.Finished()) {
        n = line.Read(m_input);
        if (n > 0) s.Receive({m_input, n}, now);
        if (!s.Finished()) s.Poll(now);
    }
    // Write until the line is full; the sender produces more as the queue drains.
    for (int round = 0; round < 64 && s.Out().Size() > 0; ++round) {
        size_t queued = line.Queued();
        if (queued >= kLineAhead) break;
        auto front = s.Out().Front();
        // A line that reports no queue bounds itself (a pipe's capacity).
        size_t allowed = queued ? kLineAhead - queued : front.size();
        size_t taken = line.Write(front.first(std::min(front.size(), allowed)));
        s.Out().Consumed(taken);
        if (taken == 0) break;
        // A line that takes everything at once (a pseudo-terminal reports no queue)
        // could carry many rounds before the next step reads: what the peer said
        // meanwhile (a resend request) goes in before more is produced.
        if (!s.Finished() && n < kStepInput) {
            size_t more = line.Read({m_input, kStepInput - n});
            n += more;
            if (more > 0) s.Receive({m_input, more}, now);
        }
        s.Poll(now);
    }
    // A line that is gone still holds what arrived before it went: the session takes
    // all of that first, and only a step that found nothing more ends it.
    if (!s.Finished() && n == 0 && line.Lost()) {
        m_lineLost = true;
        s.Abort();
    }
    if (s.Finished() && m_finishedAt < 0) m_finishedAt = now;
    bool stuck = s.Finished() && now - m_finishedAt > kFinalWriteLimit;
    if (s.Finished() && (s.Out().Size() == 0 || line.Lost() || stuck)) {
        m_finishedAt = -1;
        m_lastSucceeded = s.Succeeded();
        m_session.reset();
        return false;
    }
    return true;
}

void TransferEngine::Abort() {
    if (m_session && !m_session->Finished()) m_session->Abort();
}

bool TransferEngine::HasWork() const {
    return m_session &&
           (m_session->Out().Size() > 0 || m_session->WantsToProduce() || m_session->Finished());
}

Millis TransferEngine::NextDeadline() const {
    return m_session ? m_session->NextDeadline() : kNoDeadline;
}

}  // namespace ov::transfer
