#pragma once
// The mail session that follows an EMSI handshake: one ZMODEM batch each way. The
// answering side receives first and then sends what waits for the caller; the calling
// side sends first and then receives. A calling session may also run the handshake
// itself (EmsiCall) before its batches.
//
// Like the protocol cores it runs on, the session does no I/O: received bytes and the
// time come in, bytes to send collect in Out(), files come from a ReceiveStore and a
// MailOutbox its owner gives it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emsi/emsi_handshake.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"

namespace ov::emsi {

enum class MailRole : uint8_t { Answer, Call };

// The files waiting for the remote system, and what becomes of them.
class MailOutbox {
public:
    virtual ~MailOutbox() = default;
    // The paths to send now, in order. Nodes in a session elsewhere are left out.
    virtual std::vector<std::string> Prepare() = 0;
    // The file at index (into what Prepare gave) ended; sent: every byte arrived.
    virtual void FileEnded(std::size_t index, bool sent) = 0;
    // The session is over: unsent files keep their state and the session locks go.
    virtual void Finish() = 0;
};

// The outbox for a remote system, made once its EMSI data is known; nullptr sends
// nothing.
using OutboxFor = std::function<std::unique_ptr<MailOutbox>(const EmsiDat& remote)>;

struct MailCounts {
    int received = 0, receiveFailed = 0;
    int sent = 0, sendFailed = 0;
};

// Where the session's files come from and go to, and who hears about them.
struct MailFiles {
    transfer::ReceiveStore& inbound;
    transfer::SendSource& source;
    OutboxFor outboxFor;
    transfer::TransferObserver& observer;
};

enum class MailResult : uint8_t {
    Running,
    Done,         // both batches ran to their end
    Person,       // answering: a human caller (Leftover() holds what followed)
    Refused,      // the handshake ended without a usable session (bad password too)
    CarrierLost,  // the line dropped
    Failed,       // a batch broke off
};

class MailSession final : public transfer::ProtocolSession {
public:
    using Millis = transfer::Millis;
    // Bytes kept in Out() ahead of the line at most; the cores' own queues fill it.
    static constexpr std::size_t kAhead = 16384;

    // After a finished handshake: remote is the peer's EMSI data, leftover what
    // arrived after the handshake's last packet.
    MailSession(MailRole role, const EmsiDat& remote, std::string leftover, MailFiles files);
    // Calling: runs EmsiCall with ours first.
    MailSession(const OurEmsiData& ours, MailFiles files);
    // Answering: runs EmsiAnswer with ours and the callers' passwords first; a person
    // calling ends the session with Result() Person.
    MailSession(const OurEmsiData& ours, PasswordLookup passwordFor, MailFiles files);
    ~MailSession() override;

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    // The line is gone: whatever runs ends now.
    void CarrierLost();
    Millis NextDeadline() const override;
    bool WantsToProduce() const override;

    MailResult Result() const { return m_result; }
    HandshakeResult Handshake() const { return m_handshakeResult; }
    const std::optional<EmsiDat>& Remote() const { return m_remote; }
    const MailCounts& Counts() const { return m_counts; }
    // The subpacket size the send batch was given.
    std::size_t SendBlock() const { return m_sendBlock; }
    // Bytes that followed the handshake when it did not lead to transfers.
    const std::string& Leftover() const { return m_leftover; }
    // Text for the terminal (the handshake's), taken once.
    std::string TakeShown();

private:
    enum class Phase : uint8_t { Handshake, Receiving, Sending, Done };
    class Reports;

    void BeginTransfers(Millis now);
    void NextPhase(Millis now);
    void StartPhase(Phase phase, Millis now);
    void StepHandshake(Millis now);
    void Pump(Millis now);
    void End(MailResult result);
    void FlushHandshake(EmsiOutput& out);

    MailRole m_role;
    MailFiles m_files;
    std::unique_ptr<Reports> m_reports;
    std::unique_ptr<EmsiHandshake> m_call;
    std::function<void(emsi::Millis, EmsiOutput&)> m_startHandshake;
    std::function<std::optional<EmsiDat>()> m_remoteOf;
    std::optional<EmsiDat> m_remote;
    std::string m_leftover;
    std::string m_shown;
    std::unique_ptr<MailOutbox> m_outbox;
    std::unique_ptr<transfer::ProtocolSession> m_batch;
    Phase m_phase = Phase::Handshake;
    MailResult m_result = MailResult::Running;
    HandshakeResult m_handshakeResult = HandshakeResult::Running;
    MailCounts m_counts;
    std::size_t m_sendBlock = 1024;
    std::size_t m_sendIndex = 0;
    bool m_batchFailed = false;
};

}  // namespace ov::emsi
