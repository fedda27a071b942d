#pragma once
// What every protocol core has in common: it is fed received bytes and the time,
// queues the bytes it sends in an outbound buffer its owner drains, reports what it
// does to an observer, and says when it next needs to run.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::transfer {

// Milliseconds of a monotonic clock, given by the owner.
using Millis = int64_t;
inline constexpr Millis kNoDeadline = INT64_MAX;

// Bytes waiting to go out. The owner writes from Front() and reports Consumed(n);
// Discard() drops what was not written yet (the protocol resynchronising).
class Outbound {
public:
    std::vector<uint8_t>& Buffer() { return m_bytes; }
    std::span<const uint8_t> Front() const {
        return {m_bytes.data() + m_start, m_bytes.size() - m_start};
    }
    size_t Size() const { return m_bytes.size() - m_start; }
    void Consumed(size_t n);
    void Discard() {
        m_bytes.clear();
        m_start = 0;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
};

enum class FileOutcome : uint8_t {
    kComplete,  // every byte arrived (or was already there, checked by CRC)
    kSkipped,   // the receiver declined the file
    kFailed,    // the transfer of this file broke off
};

struct FileReport {
    std::string name;       // as announced (sent) or as stored (received)
    uint64_t size = 0;      // announced size
    int64_t mtime = 0;      // announced modification time
    uint64_t offset = 0;    // where data started (a resume offset)
    uint64_t position = 0;  // bytes of the file in place at the end
};

// Reports from a running protocol. All calls have empty defaults.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    // A short text naming the protocol's current step ("ZRINIT", "DATA").
    virtual void StepLabel(std::string_view text) {}
    // A status text the user sees ("TIMEOUT", "CRC", "Open file fail").
    virtual void StatusMessage(std::string_view text) {}
    virtual void FileStarted(const FileReport& file) {}
    // position: file offset reached; moved: bytes carried since the file started.
    virtual void Progress(uint64_t position, uint64_t moved) {}
    virtual void FileEnded(const FileReport& file, FileOutcome outcome) {}
};

class ProtocolSession {
public:
    virtual ~ProtocolSession() = default;
    virtual void Start(Millis now) = 0;
    virtual void Receive(std::span<const uint8_t> bytes, Millis now) = 0;
    // Time-outs, and (for a sender) more data while the outbound buffer runs low.
    virtual void Poll(Millis now) = 0;
    // The user cancelled: the peer is told and the session ends.
    virtual void Abort() = 0;

    Outbound& Out() { return m_out; }
    bool Finished() const { return m_finished; }
    // True when the session ended and every file arrived whole.
    bool Succeeded() const { return m_finished && m_succeeded; }
    // When Poll must run next even if no byte arrives.
    virtual Millis NextDeadline() const = 0;
    // True while the session has bytes to produce as soon as the buffer has room.
    virtual bool WantsToProduce() const { return false; }

protected:
    void Finish(bool succeeded) {
        m_finished = true;
        m_succeeded = succeeded;
    }
    Outbound m_out;

private:
    bool m_finished = false;
    bool m_succeeded = false;
};

}  // namespace ov::transfer
