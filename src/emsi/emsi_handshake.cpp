#include "emsi/emsi_handshake.h"

#include <algorithm>
#include <utility>

namespace ov::emsi {

namespace {

// A terminal line: CR LF and three items joined by ", " (empty ones included).
std::string ShowLine(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    std::string out = "\r\n";
    out += a;
    out += ", ";
    out += b;
    out += ", ";
    out += c;
    return out;
}

std::string JoinAddresses(const EmsiDat& dat) {
    std::string out;
    for (const auto& a : dat.addresses) out += (out.empty() ? "" : " ") + a;
    return out;
}

std::string ShowIsi(const EmsiIsi& isi) {
    return ShowLine("Remote Software:" + isi.software) +
           ShowLine("   Systemm Name:" + isi.systemName) +
           ShowLine("        Locaton:" + isi.location) + ShowLine("System Operator:" + isi.sysop) +
           "\r\n";
}

// The caller's or the remote's DAT when the packet is whole and is one.
std::optional<EmsiDat> GoodDat(const EmsiPacket& packet) {
    if (!packet.valid) return std::nullopt;
    return ParseEmsiDat(packet.data);
}

}  // namespace

std::string ShowRemoteDat(const EmsiDat& dat) {
    return ShowLine(dat.systemName, JoinAddresses(dat)) + ShowLine(dat.sysop, dat.city, dat.phone) +
           ShowLine(dat.mailerName, dat.mailerVersion, dat.serial) + "\r\n";
}

std::string AckOfDat() { return ShortPacket(EmsiType::Ack) + ShortPacket(EmsiType::Ack) + "\r"; }

void EmsiHandshake::Receive(std::span<const uint8_t> bytes, Millis now, EmsiOutput& out) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!Running()) {
            m_leftover.append(reinterpret_cast<const char*>(bytes.data() + i), bytes.size() - i);
            return;
        }
        if (auto packet = m_reader.Feed(bytes[i], out.show)) OnPacket(*packet, now, out);
        if (Running()) AfterByte(out);
    }
}

void EmsiHandshake::CarrierLost(EmsiOutput& /*out*/) {
    if (Running()) End(HandshakeResult::CarrierLost);
}

// --- waiting for the acknowledgement of our DAT ---

void DatAckWait::Start(const std::string& packet, Millis now, EmsiOutput& out) {
    m_packet = packet;
    m_started = now;
    m_sendings = 0;
    Resend(now, out);
}

DatAckWait::Step DatAckWait::Resend(Millis now, EmsiOutput& out) {
    if (m_sendings >= kAckMaxSendings) return Step::GaveUp;
    ++m_sendings;
    m_sent = now;
    out.send += m_packet;
    return Step::Waiting;
}

DatAckWait::Step DatAckWait::OnPacket(EmsiType type, Millis now, EmsiOutput& out) {
    if (type == EmsiType::Ack) return Step::Acked;
    if (type == EmsiType::Req) return Step::Waiting;
    return Resend(now, out);
}

DatAckWait::Step DatAckWait::OnTick(Millis now, EmsiOutput& out) {
    if (now >= m_started + kAckGiveUpMs) return Step::GaveUp;
    if (now >= m_sent + kAckResendMs) return Resend(now, out);
    return Step::Waiting;
}

Millis DatAckWait::Deadline() const {
    return std::min(m_sent + kAckResendMs, m_started + kAckGiveUpMs);
}

// --- answering ---

EmsiAnswer::EmsiAnswer(const OurEmsiData& ours, PasswordLookup passwordFor)
    : m_ours(ours), m_passwordFor(std::move(passwordFor)) {}

void EmsiAnswer::Start(Millis now, EmsiOutput& out) {
    m_reader.ClearEscCount();
    m_attempts = kAnswerOffers;
    Offer(now, out);
}

void EmsiAnswer::Offer(Millis now, EmsiOutput& out) {
    std::string offer = ShortPacket(EmsiType::Req) + std::string(kBanner);
    out.send += offer;
    out.show += offer;
    WaitUntil(now + kAnswerReadMs);
}

void EmsiAnswer::WaitUntil(Millis at) {
    m_deadline = m_datDeadline ? std::min(at, *m_datDeadline) : at;
}

void EmsiAnswer::MailerShown(Millis now) {
    if (!m_datDeadline) m_datDeadline = now + kAnswerDatMs;
}

void EmsiAnswer::Reoffer(Millis now, EmsiOutput& out) {
    if (m_attempts-- > 0)
        Offer(now, out);
    else
        ToPerson(out);
}

void EmsiAnswer::Request(Millis now, EmsiOutput& out) {
    if (--m_attempts < 0) return ToPerson(out);
    out.send += ShortPacket(EmsiType::Req);
    WaitUntil(now + kAnswerReadMs);
}

void EmsiAnswer::ToPerson(EmsiOutput& out) {
    out.discardInput = true;
    End(HandshakeResult::Person);
}

void EmsiAnswer::Tick(Millis now, EmsiOutput& out) {
    if (!Running() || now < m_deadline) return;
    if (m_state != State::AckWait && m_datDeadline && now >= *m_datDeadline)
        return End(HandshakeResult::Failed);
    switch (m_state) {
        case State::Offer:
            Reoffer(now, out);
            return;
        case State::Inquired:
            Request(now, out);
            return;
        case State::AckWait:
            if (m_ack.OnTick(now, out) == DatAckWait::Step::GaveUp) End(HandshakeResult::Failed);
            m_deadline = m_ack.Deadline();
            return;
    }
}

void EmsiAnswer::OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) {
    switch (m_state) {
        case State::Offer:
            if (packet.type == EmsiType::Inq) {
                m_state = State::Inquired;
                m_attempts = kAnswerRequests;
                MailerShown(now);
                Request(now, out);
            } else if (packet.type == EmsiType::Cli) {
                ToPerson(out);
            } else if (packet.type == EmsiType::Dat) {
                // A mailer may answer the offer with its DAT at once.
                TakeDat(packet, now, out);
            } else {
                Reoffer(now, out);
            }
            return;
        case State::Inquired:
            if (packet.type == EmsiType::Dat)
                TakeDat(packet, now, out);
            else if (packet.type == EmsiType::Hbt)
                WaitUntil(now + kAnswerReadMs);  // the mailer is busy: wait on
            else
                Request(now, out);
            return;
        case State::AckWait:
            if (packet.type == EmsiType::Dat) {
                // The caller did not see our acknowledgement of its DAT.
                out.send += AckOfDat();
                return;
            }
            switch (m_ack.OnPacket(packet.type, now, out)) {
                case DatAckWait::Step::Acked:
                    End(m_refused ? HandshakeResult::BadPassword : HandshakeResult::Session);
                    break;
                case DatAckWait::Step::GaveUp:
                    End(HandshakeResult::Failed);
                    break;
                case DatAckWait::Step::Waiting:
                    m_deadline = m_ack.Deadline();
                    break;
            }
            return;
    }
}

void EmsiAnswer::TakeDat(const EmsiPacket& packet, Millis now, EmsiOutput& out) {
    MailerShown(now);
    auto dat = GoodDat(packet);
    if (!dat) {
        if (++m_datTries >= kAnswerDatTries) return End(HandshakeResult::Failed);
        out.send += ShortPacket(EmsiType::Nak);
        WaitUntil(now + kAnswerReadMs);
        return;
    }
    m_remote = std::move(dat);
    std::string expected = m_passwordFor ? m_passwordFor(m_remote->addresses) : std::string();
    m_refused = !SessionPasswordMatches(expected, m_remote->password);
    OurEmsiData ours = m_ours;
    ours.refusing = m_refused;
    out.send += AckOfDat();
    out.show += ShowRemoteDat(*m_remote);
    m_state = State::AckWait;
    m_ack.Start(DataPacket(EmsiType::Dat, EmsiDatFields(ours)), now, out);
    m_deadline = m_ack.Deadline();
}

void EmsiAnswer::AfterByte(EmsiOutput& out) {
    // A person presses ESC to reach the BBS; a mailer never sends it.
    int limit = m_state == State::Offer ? 2 : m_state == State::Inquired ? 3 : 0;
    if (limit > 0 && m_reader.EscCount() >= limit) ToPerson(out);
}

// --- calling ---

EmsiCall::EmsiCall(const OurEmsiData& ours)
    : m_ourDat(DataPacket(EmsiType::Dat, EmsiDatFields(ours))) {}

void EmsiCall::Start(Millis now, EmsiOutput& out) {
    m_reader.ClearEscCount();
    out.show += ShowLine("Attemping EMSI handshake") + "\r\n";
    out.send += "\r\r";
    m_carriageReturns = 1;
    m_deadline = now + kCallReadMs;
}

void EmsiCall::Tick(Millis now, EmsiOutput& out) {
    if (!Running() || now < m_deadline) return;
    switch (m_state) {
        case State::AwaitRequest:
            if (m_carriageReturns++ >= kCallCarriageReturns) return End(HandshakeResult::Failed);
            out.send += "\r";
            m_deadline = now + kCallReadMs;
            return;
        case State::AckWait:
            if (m_ack.OnTick(now, out) == DatAckWait::Step::GaveUp)
                return End(HandshakeResult::Failed);
            m_deadline = m_ack.Deadline();
            return;
        case State::AwaitDat:
            if (++m_datReads >= kCallDatReads) return Pass(now, out);
            m_deadline = now + kCallReadMs;
            return;
    }
}

void EmsiCall::Pass(Millis now, EmsiOutput& out) {
    if (m_passes++ >= kCallPasses) return End(HandshakeResult::Failed);
    out.send += ShortPacket(EmsiType::Inq);
    m_state = State::AckWait;
    m_ack.Start(m_ourDat, now, out);
    m_deadline = m_ack.Deadline();
}

void EmsiCall::OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) {
    switch (m_state) {
        case State::AwaitRequest:
            if (packet.type == EmsiType::Req) Pass(now, out);
            return;
        case State::AckWait:
            // The remote's DAT also says it has ours (its ACK may have been lost).
            if (packet.type == EmsiType::Dat) {
                TakeDat(packet, now, out);
                return;
            }
            switch (m_ack.OnPacket(packet.type, now, out)) {
                case DatAckWait::Step::Acked:
                    m_state = State::AwaitDat;
                    m_datReads = 0;
                    m_deadline = now + kCallReadMs;
                    break;
                case DatAckWait::Step::GaveUp:
                    End(HandshakeResult::Failed);
                    break;
                case DatAckWait::Step::Waiting:
                    m_deadline = m_ack.Deadline();
                    break;
            }
            return;
        case State::AwaitDat:
            if (packet.type == EmsiType::Dat) TakeDat(packet, now, out);
            return;
    }
}

bool EmsiCall::TakeDat(const EmsiPacket& packet, Millis now, EmsiOutput& out) {
    auto dat = GoodDat(packet);
    if (!dat) {
        out.send += ShortPacket(EmsiType::Nak);
        if (m_state == State::AwaitDat) m_deadline = now + kCallReadMs;
        return false;
    }
    m_remote = std::move(dat);
    out.send += AckOfDat();
    out.show += ShowRemoteDat(*m_remote);
    End(ListHasCode(m_remote->linkCodes, "HAT") ? HandshakeResult::BadPassword
                                                : HandshakeResult::Session);
    return true;
}

// --- IEMSI log-on ---

IemsiLogin::IemsiLogin(const IemsiLoginData& login)
    : m_ici(DataPacket(EmsiType::Ici, EmsiIciFields(login))) {}

void IemsiLogin::Start(Millis now, EmsiOutput& out) {
    out.show += ShowLine("Received IEMSI request from remote") + ShowLine("");
    Send(now, out);
}

void IemsiLogin::Send(Millis now, EmsiOutput& out) {
    if (m_sendings++ >= kIemsiMaxSendings) return End(HandshakeResult::Failed);
    out.send += m_ici;
    m_reads = 0;
    m_deadline = now + kIemsiReadMs;
}

void IemsiLogin::Tick(Millis now, EmsiOutput& /*out*/) {
    if (!Running() || now < m_deadline) return;
    if (++m_reads >= kIemsiReads) return End(HandshakeResult::Failed);
    m_deadline = now + kIemsiReadMs;
}

void IemsiLogin::OnPacket(const EmsiPacket& packet, Millis now, EmsiOutput& out) {
    if (packet.type == EmsiType::Nak) return Send(now, out);
    if (packet.type != EmsiType::Isi) return;
    auto isi = packet.valid ? ParseEmsiIsi(packet.data) : std::nullopt;
    if (!isi) {
        if (m_sendings++ >= kIemsiMaxSendings) return End(HandshakeResult::Failed);
        out.send += ShortPacket(EmsiType::Nak);
        m_reads = 0;
        m_deadline = now + kIemsiReadMs;
        return;
    }
    m_isi = std::move(isi);
    out.send += ShortPacket(EmsiType::Ack) + ShortPacket(EmsiType::Ack);
    out.show += ShowIsi(*m_isi);
    End(HandshakeResult::Session);
}

}  // namespace ov::emsi
