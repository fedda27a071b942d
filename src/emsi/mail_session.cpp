/*
 * Runs a whole mail session as a state machine without touching the line: bytes come in through
 * Receive, time through Poll, and output collects in m_out for the caller to drain. An optional
 * handshake comes first, then two ZMODEM batches: a caller sends and then receives, an answerer
 * does the reverse. Pump moves batch output to m_out and starts the next phase once a batch is
 * finished and drained. Every ending goes through End, which fixes the result and closes the
 * outbox.
 */
#include "emsi/mail_session.h"

#include <algorithm>

#include "emsi/outbound.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

namespace ov::emsi {

namespace {

// A time of zero or below becomes 0 instead of being cast as it stands.
emsi::Millis HandshakeTime(transfer::Millis now) {
    return now > 0 ? static_cast<emsi::Millis>(now) : 0;
}

}  // namespace

// Passes every report on, counts the outcomes and tells the outbox which file of the
// send batch ended.
class MailSession::Reports final : public transfer::TransferObserver {
public:
    explicit Reports(MailSession& owner) : m_owner(owner) {}
    void StepLabel(std::string_view t) override { Observer().StepLabel(t); }
    void StatusMessage(std::string_view t) override { Observer().StatusMessage(t); }
    void FileStarted(const transfer::FileReport& f) override { Observer().FileStarted(f); }
    void Progress(uint64_t p, uint64_t m) override { Observer().Progress(p, m); }
    void FileEnded(const transfer::FileReport& f, transfer::FileOutcome o) override {
        Observer().FileEnded(f, o);
        bool whole = o == transfer::FileOutcome::kComplete;
        MailCounts& c = m_owner.m_counts;
        // Both batches report through this one observer, so the current phase tells whether a file
        // was received or sent.
        if (m_owner.m_phase == Phase::Receiving) {
            ++(whole ? c.received : c.receiveFailed);
            return;
        }
        ++(whole ? c.sent : c.sendFailed);
        if (m_owner.m_outbox) m_owner.m_outbox->FileEnded(m_owner.m_sendIndex, whole);
        // Counts failed files too, so the index keeps matching the path list from Prepare: if the
        // second file fails, the third still ends as index 2. This relies on one end report per
        // path, in order.
        ++m_owner.m_sendIndex;
    }

private:
    transfer::TransferObserver& Observer() { return m_owner.m_files.observer; }
    MailSession& m_owner;
};

// For a call whose handshake is already over. m_call stays empty, which makes Start go straight to
// the transfers, and leftover holds bytes that arrived after the handshake.
MailSession::MailSession(MailRole role, const EmsiDat& remote, std::string leftover,
                         MailFiles files)
    : m_role(role),
      m_files(std::move(files)),
      m_reports(std::make_unique<Reports>(*this)),
      m_remote(remote),
      m_leftover(std::move(leftover)),
      m_handshakeResult(HandshakeResult::Session) {}

MailSession::MailSession(const OurEmsiData& ours, MailFiles files)
    : m_role(MailRole::Call),
      m_files(std::move(files)),
      m_reports(std::make_unique<Reports>(*this)),
      m_call(std::make_unique<EmsiCall>(ours)) {
    // The handlers need Start and Remote of the concrete type, so they capture a plain pointer to
    // it. m_call owns that object and is not replaced, which keeps the pointer valid.
    auto* call = static_cast<EmsiCall*>(m_call.get());
    m_startHandshake = [call](emsi::Millis now, EmsiOutput& out) { call->Start(now, out); };
    m_remoteOf = [call] { return call->Remote(); };
}

MailSession::MailSession(const OurEmsiData& ours, PasswordLookup passwordFor, MailFiles files)
    : m_role(MailRole::Answer),
      m_files(std::move(files)),
      m_reports(std::make_unique<Reports>(*this)),
      m_call(std::make_unique<EmsiAnswer>(ours, std::move(passwordFor))) {
    auto* answer = static_cast<EmsiAnswer*>(m_call.get());
    m_startHandshake = [answer](emsi::Millis now, EmsiOutput& out) { answer->Start(now, out); };
    m_remoteOf = [answer] { return answer->Remote(); };
}

MailSession::~MailSession() {
    // Covers a session destroyed before it ended. End clears m_outbox, so an ended session does
    // nothing here.
    if (m_outbox) m_outbox->Finish();
}

std::string MailSession::TakeShown() {
    std::string shown = std::move(m_shown);
    // A moved-from string has unspecified contents, so it is cleared before more text is appended.
    m_shown.clear();
    return shown;
}

void MailSession::Start(Millis now) {
    if (!m_call) return BeginTransfers(now);
    m_files.observer.StepLabel("EMSI");
    EmsiOutput out;
    m_startHandshake(HandshakeTime(now), out);
    FlushHandshake(out);
}

void MailSession::FlushHandshake(EmsiOutput& out) {
    m_out.Buffer().insert(m_out.Buffer().end(), out.send.begin(), out.send.end());
    m_shown += out.show;
    // Emptied after copying, so flushing the same object again adds nothing twice.
    out = EmsiOutput{};
}

void MailSession::StepHandshake(Millis now) {
    // Called after each input and each poll; it acts only once the handshake has stopped.
    if (m_call->Running()) return;
    m_handshakeResult = m_call->Result();
    m_leftover = m_call->Leftover();
    m_remote = m_remoteOf();
    switch (m_handshakeResult) {
        case HandshakeResult::Session:
            return BeginTransfers(now);
        case HandshakeResult::Person:
            return End(MailResult::Person);
        case HandshakeResult::CarrierLost:
            return End(MailResult::CarrierLost);
        default:
            return End(MailResult::Refused);
    }
}

void MailSession::BeginTransfers(Millis now) {
    m_sendBlock = ZmodemSubpacketFor(m_remote ? m_remote->compatibility : std::string());
    // The outbox must exist before StartPhase, which asks it for the paths when sending comes
    // first. Without a remote or a factory there is none, and the send batch runs with an empty
    // list.
    if (m_files.outboxFor && m_remote) m_outbox = m_files.outboxFor(*m_remote);
    StartPhase(m_role == MailRole::Answer ? Phase::Receiving : Phase::Sending, now);
    if (!m_leftover.empty()) {
        std::string bytes = std::move(m_leftover);
        m_leftover.clear();
        // These bytes reached us with the end of the handshake and may begin the peer's first
        // batch, so they go in after the batch starts and before newer input.
        m_batch->Receive({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, now);
    }
    Pump(now);
}

void MailSession::StartPhase(Phase phase, Millis now) {
    m_phase = phase;
    if (phase == Phase::Receiving) {
        m_batch = std::make_unique<transfer::zmodem::ZmodemReceiver>(m_files.inbound, *m_reports);
    } else {
        std::vector<std::string> paths =
            m_outbox ? m_outbox->Prepare() : std::vector<std::string>{};
        m_sendIndex = 0;
        transfer::zmodem::SenderOptions options;
        options.startBlock = m_sendBlock;
        // Equal start and maximum sizes hold the sender to the block size chosen from the remote's
        // compatibility text.
        options.maxBlock = m_sendBlock;
        m_batch = std::make_unique<transfer::zmodem::ZmodemSender>(m_files.source, *m_reports,
                                                                   std::move(paths), options);
    }
    m_batch->Start(now);
}

void MailSession::NextPhase(Millis now) {
    // Remembered across both batches: a failed first batch does not cancel the second, but the
    // session then ends as Failed even if the second succeeds.
    if (!m_batch->Succeeded()) m_batchFailed = true;
    bool more = (m_role == MailRole::Answer && m_phase == Phase::Receiving) ||
                (m_role == MailRole::Call && m_phase == Phase::Sending);
    if (!more) return End(m_batchFailed ? MailResult::Failed : MailResult::Done);
    StartPhase(m_phase == Phase::Receiving ? Phase::Sending : Phase::Receiving, now);
}

void MailSession::Pump(Millis now) {
    while (m_batch && (m_phase == Phase::Receiving || m_phase == Phase::Sending)) {
        transfer::Outbound& inner = m_batch->Out();
        if (inner.Size() > 0 && m_out.Size() < kAhead) {
            auto front = inner.Front();
            // Copies no more than the room left below kAhead; the rest stays in the batch until
            // the caller has drained m_out and polls again.
            std::size_t n = std::min(front.size(), kAhead - m_out.Size());
            m_out.Buffer().insert(m_out.Buffer().end(), front.begin(),
                                  front.begin() + static_cast<std::ptrdiff_t>(n));
            inner.Consumed(n);
        }
        // A batch's last bytes go out before the next batch starts.
        if (!m_batch->Finished() || inner.Size() > 0) return;
        // Either starts the other batch, whose first bytes the next round picks up, or sets the
        // phase to Done, which ends the loop.
        NextPhase(now);
    }
}

void MailSession::Receive(std::span<const uint8_t> bytes, Millis now) {
    if (m_phase == Phase::Handshake && m_call) {
        EmsiOutput out;
        m_call->Receive(bytes, HandshakeTime(now), out);
        FlushHandshake(out);
        return StepHandshake(now);
    }
    if (!m_batch || m_phase == Phase::Done) return;
    m_batch->Receive(bytes, now);
    Pump(now);
}

void MailSession::Poll(Millis now) {
    if (m_phase == Phase::Handshake && m_call) {
        EmsiOutput out;
        // The tick waits for the deadline, but StepHandshake runs on each poll, so a handshake
        // that stopped without new input is still noticed.
        if (HandshakeTime(now) >= m_call->Deadline()) m_call->Tick(HandshakeTime(now), out);
        FlushHandshake(out);
        return StepHandshake(now);
    }
    if (!m_batch || m_phase == Phase::Done) return;
    m_batch->Poll(now);
    Pump(now);
}

void MailSession::Abort() {
    if (m_batch && !m_batch->Finished()) {
        m_batch->Abort();
        auto front = m_batch->Out().Front();
        // The abort bytes are added without regard to kAhead, so they are in m_out for the caller
        // to send after End has marked the session done.
        m_out.Buffer().insert(m_out.Buffer().end(), front.begin(), front.end());
        m_batch->Out().Discard();
    }
    End(MailResult::Failed);
}

void MailSession::CarrierLost() {
    if (Finished()) return;
    if (m_phase == Phase::Handshake && m_call) {
        EmsiOutput out;
        m_call->CarrierLost(out);
        m_handshakeResult = m_call->Result();
    }
    // Aborted while the phase and the outbox are still in place, so any file end it reports is
    // counted for the right direction. The output is then discarded, as no peer is left to read
    // it.
    if (m_batch && !m_batch->Finished()) m_batch->Abort();
    m_out.Discard();
    End(MailResult::CarrierLost);
}

void MailSession::End(MailResult result) {
    // The first result stands; a later abort or loss of carrier does not overwrite it.
    if (m_phase == Phase::Done && m_result != MailResult::Running) return;
    m_phase = Phase::Done;
    m_result = result;
    if (m_outbox) m_outbox->Finish();
    // Released at once after Finish, so a late report from the batch finds no outbox to act on.
    m_outbox.reset();
    Finish(result == MailResult::Done);
}

transfer::Millis MailSession::NextDeadline() const {
    if (m_phase == Phase::Handshake && m_call)
        return static_cast<Millis>(std::min<emsi::Millis>(m_call->Deadline(), INT64_MAX));
    if (m_batch && m_phase != Phase::Done) return m_batch->NextDeadline();
    return transfer::kNoDeadline;
}

bool MailSession::WantsToProduce() const {
    // Output still held by the batch counts as well, because it needs another Pump to reach m_out.
    // During the handshake there is no batch and the answer is false.
    return m_batch && m_phase != Phase::Done &&
           (m_batch->WantsToProduce() || m_batch->Out().Size() > 0);
}

}  // namespace ov::emsi
