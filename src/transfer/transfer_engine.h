#pragma once
// The transfer engine: runs one protocol session against a line, one step per turn
// of the owner's loop. A step moves what the line has received into the session,
// runs its time-outs, and hands what it queued to the line. The owner asks when the
// next step is due, so an idle transfer costs no CPU.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "transfer/transfer_session.h"

namespace ov::transfer {

// The line under a transfer (the serial channel, standard input and output, a test
// pipe). Neither call blocks.
class TransferLine {
public:
    virtual ~TransferLine() = default;
    // Up to buffer.size() received bytes; 0 when none are waiting.
    virtual size_t Read(std::span<uint8_t> buffer) = 0;
    // Queues bytes for sending; returns how many were taken (0 when the line is full).
    virtual size_t Write(std::span<const uint8_t> bytes) = 0;
    // True once the connection is gone (carrier lost, end of input).
    virtual bool Lost() { return false; }
    // Bytes written but not yet gone out (the transmit queue), 0 when unknown.
    virtual size_t Queued() { return 0; }
};

class TransferEngine {
public:
    // Received bytes handled in one step at most, so a fast line cannot keep the
    // loop's other activities from their turn.
    static constexpr size_t kStepInput = 16384;
    // Bytes kept queued on the line ahead of the peer at most. The less is queued,
    // the less a sender has to throw away when the receiver asks for a resend.
    static constexpr size_t kLineAhead = 4096;
    // How long the last bytes of an ended session may wait for a line that takes
    // nothing before they are given up.
    static constexpr Millis kFinalWriteLimit = 10000;

    void Begin(std::unique_ptr<ProtocolSession> session, Millis now);
    // One step. True while the transfer runs; false once the session has ended and
    // everything it queued has been handed to the line (never flushed or dropped:
    // the last bytes are the peer's to read).
    bool Step(TransferLine& line, Millis now);
    // The user's Cancel: the session tells the peer and winds down.
    void Abort();

    bool Active() const { return m_session != nullptr; }
    ProtocolSession* Session() const { return m_session.get(); }
    // True when a step would do something now (output waiting, data to produce).
    bool HasWork() const;
    Millis NextDeadline() const;
    // Whether the last session ended with every file whole.
    bool LastSucceeded() const { return m_lastSucceeded; }
    // True once the running (or last) session was ended because its line went.
    bool LineLost() const { return m_lineLost; }

private:
    std::unique_ptr<ProtocolSession> m_session;
    bool m_lastSucceeded = false;
    bool m_lineLost = false;
    Millis m_finishedAt = -1;
    uint8_t m_input[kStepInput];
};

}  // namespace ov::transfer
