#pragma once
// The EMSI and IEMSI handshakes as state machines. The owner feeds received bytes and
// the time (milliseconds of any monotonic clock), tells about carrier loss, and sends
// what `EmsiOutput::send` collects; `show` is text for the terminal. Nothing here reads
// a clock or touches the line. Deadline() says when Tick must next be called.
//
//   EmsiAnswer  answering a call: offers EMSI, tells a mailer from a person
//   EmsiCall    calling a mail system: waits for its request, exchanges EMSI_DAT
//   IemsiLogin  the IEMSI client log-on: sends EMSI_ICI, reads the EMSI_ISI

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emsi/emsi_packet.h"

namespace ov::emsi {

using Millis = uint64_t;

// What one call produced.
struct EmsiOutput {
    std::string send;           // bytes for the line, in order
    std::string show;           // text for the terminal
    bool discardInput = false;  // drop what the line still holds unread
};

enum class HandshakeResult {
    Running,
    Session,      // EMSI data exchanged (answer: a mailer called)
    Person,       // answer only: a human caller, or nothing usable
    Failed,       // the peer stopped answering or kept sending bad packets
    CarrierLost,  // the line dropped
    BadPassword,  // EMSI data exchanged, but the session password did not match (answer:
                  // the caller's was wrong and we refused it; call: the remote refused ours
                  // with HAT): no mail moves either way
};

// Times and counts, in one place.
inline constexpr Millis kAnswerReadMs = 2000;
inline constexpr int kAnswerOffers = 20;    // resendings of the first offer
inline constexpr int kAnswerRequests = 10;  // requests after the caller's inquiry
// Once a mailer has shown itself (its inquiry or a DAT), its DAT must come whole within
// six tries and 60 seconds (FSC-0056's receive limits), heartbeats or not.
inline constexpr int kAnswerDatTries = 6;
inline constexpr Millis kAnswerDatMs = 60000;
inline constexpr Millis kCallReadMs = 1000;
inline constexpr int kCallCarriageReturns = 28;  // 4 passes of 7
inline constexpr int kCallPasses = 4;
inline constexpr int kCallDatReads = 6;
inline constexpr Millis kAckResendMs = 20000;  // our DAT again when no answer
inline constexpr Millis kAckGiveUpMs = 60000;
inline constexpr int kAckMaxSendings = 6;
inline constexpr Millis kIemsiReadMs = 2000;
inline constexpr int kIemsiReads = 4;
inline constexpr int kIemsiMaxSendings = 4;

// Common part: the packet reader, the result, the deadline, bytes left after the end.
class EmsiHandshake {
public:
    virtual ~EmsiHandshake() = default;
    // Bytes from the line. Once the handshake has ended, the rest of the chunk is kept
    // in Leftover() (it belongs to what follows, a ZMODEM session or the BBS).
    void Receive(std::span<const uint8_t> bytes, Millis now, EmsiOutput& out);
    // Call at or after Deadline().
    virtual void Tick(Millis now, EmsiOutput& out) = 0;
    void CarrierLost(EmsiOutput& out);

    HandshakeResult Result() const { return m_result; }
    bool Running() const { return m_result == HandshakeResult::Running; }
    Millis Deadline() const { return m_deadline; }
    const std::string& Leftover() const { return m_leftover; }

protected:
    virtual void OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) = 0;
    // Called after each received byte that did not end the handshake.
    virtual void AfterByte(EmsiOutput& /*out*/) {}
    void End(HandshakeResult result) { m_result = result; }

    EmsiReader m_reader;
    Millis m_deadline = 0;

private:
    HandshakeResult m_result = HandshakeResult::Running;
    std::string m_leftover;
};

// Sending our EMSI_DAT until the peer acknowledges it: resent on NAK, on any packet
// other than REQ, and every 20 s; given up after 60 s or 6 sendings.
class DatAckWait {
public:
    void Start(const std::string& packet, Millis now, EmsiOutput& out);
    enum class Step { Waiting, Acked, GaveUp };
    Step OnPacket(EmsiType type, Millis now, EmsiOutput& out);
    Step OnTick(Millis now, EmsiOutput& out);
    Millis Deadline() const;

private:
    Step Resend(Millis now, EmsiOutput& out);
    std::string m_packet;
    Millis m_started = 0, m_sent = 0;
    int m_sendings = 0;
};

// The received EMSI_DAT shown on the terminal.
std::string ShowRemoteDat(const EmsiDat& dat);
// "ACK ACK CR": our acknowledgement of a received EMSI_DAT.
std::string AckOfDat();

// The session password we expect from a caller presenting these addresses; empty for
// none (the node table's entry for the first address, say).
using PasswordLookup = std::function<std::string(const std::vector<std::string>& addresses)>;

class EmsiAnswer final : public EmsiHandshake {
public:
    explicit EmsiAnswer(const OurEmsiData& ours, PasswordLookup passwordFor = {});
    // Sends the first offer (and shows it: the operator sees what the caller sees).
    void Start(Millis now, EmsiOutput& out);
    void Tick(Millis now, EmsiOutput& out) override;
    // The caller's EMSI_DAT, once read.
    const std::optional<EmsiDat>& Remote() const { return m_remote; }

    static constexpr std::string_view kBanner = "\r\f\r Press ESC key several times for BBS \r";

private:
    enum class State { Offer, Inquired, AckWait };
    void OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) override;
    void AfterByte(EmsiOutput& out) override;
    void Offer(Millis now, EmsiOutput& out);
    void Reoffer(Millis now, EmsiOutput& out);  // another offer while any are left
    void Request(Millis now, EmsiOutput& out);
    void TakeDat(const EmsiPacket& packet, Millis now, EmsiOutput& out);
    void ToPerson(EmsiOutput& out);
    // The next read deadline: at, never past the mailer's time for its DAT.
    void WaitUntil(Millis at);
    // A mailer showed itself at now: its DAT's time starts (once).
    void MailerShown(Millis now);

    State m_state = State::Offer;
    int m_datTries = 0;
    std::optional<Millis> m_datDeadline;  // set once a mailer showed itself
    OurEmsiData m_ours;
    PasswordLookup m_passwordFor;
    bool m_refused = false;
    int m_attempts = 0;
    DatAckWait m_ack;
    std::optional<EmsiDat> m_remote;
};

class EmsiCall final : public EmsiHandshake {
public:
    explicit EmsiCall(const OurEmsiData& ours);
    void Start(Millis now, EmsiOutput& out);
    void Tick(Millis now, EmsiOutput& out) override;
    const std::optional<EmsiDat>& Remote() const { return m_remote; }

private:
    enum class State { AwaitRequest, AckWait, AwaitDat };
    void OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) override;
    void Pass(Millis now, EmsiOutput& out);
    bool TakeDat(const EmsiPacket& packet, Millis now, EmsiOutput& out);

    State m_state = State::AwaitRequest;
    std::string m_ourDat;
    int m_carriageReturns = 0, m_passes = 0, m_datReads = 0;
    DatAckWait m_ack;
    std::optional<EmsiDat> m_remote;
};

class IemsiLogin final : public EmsiHandshake {
public:
    explicit IemsiLogin(const IemsiLoginData& login);
    void Start(Millis now, EmsiOutput& out);
    void Tick(Millis now, EmsiOutput& out) override;
    // The server's EMSI_ISI, once read. Result() is Session then, Failed when we gave up.
    const std::optional<EmsiIsi>& Server() const { return m_isi; }

private:
    void OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) override;
    void Send(Millis now, EmsiOutput& out);

    std::string m_ici;
    int m_reads = 0, m_sendings = 0;
    std::optional<EmsiIsi> m_isi;
};

// What the script's client identification sends.
inline std::string EmsiSendCli() { return ClientIdentification(); }

}  // namespace ov::emsi
