/*
 * Runs one call at a time as a stage machine. The Start methods leave Idle only when no stage is
 * active, Step passes bytes between the line and the object that runs the stage, and the stage
 * falls back to Idle when that object is finished. A poll goes through Dialing before its
 * MailSession gets the line; an answered call and an IEMSI log-on begin with the call already up.
 * Sessions and failed dials leave through End, which hangs up and tries the next queued poll,
 * while the log-on leaves without hanging up.
 */
#include "emsi/line/mail_line.h"

#include <ctime>
#include <filesystem>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "emsi/files/outbound_directory.h"
#include "serial/modem_control.h"

namespace ov::emsi {

namespace {

namespace fld = config::fld;

// Received bytes handled in one step at most.
constexpr size_t kStepInput = 16384;
// Bytes kept queued on the line ahead of the peer at most.
constexpr size_t kLineAhead = 4096;

const char* ResultText(MailResult result) {
    switch (result) {
        case MailResult::Done:
            return "Mail session complete";
        case MailResult::Refused:
            return "Mail session refused";
        case MailResult::CarrierLost:
            return "Mail session: carrier lost";
        case MailResult::Failed:
            return "Mail session failed";
        default:
            return "Mail session ended";
    }
}

}  // namespace

MailLine::MailLine(std::function<void(std::string_view)> show) : m_show(std::move(show)) {}

MailLine::~MailLine() = default;

// Gives a factory instead of an outbox because the addresses to serve depend on the remote's EMSI
// data, which a poll learns only in its handshake. Parameters and date are therefore read when the
// session calls it. Answered calls pass true for holdToo, polls false.
OutboxFor MailLine::Outbox(bool holdToo) const {
    return [holdToo](const EmsiDat& remote) -> std::unique_ptr<MailOutbox> {
        const config::ParameterRecord& prm = config::Prm();
        std::time_t t = std::time(nullptr);
        OutboundSetup setup{.directory = OutboundFolder(prm),
                            .ourZone = OurZone(prm),
                            .holdToo = holdToo,
                            .date = {}};
        localtime_r(&t, &setup.date);
        return std::make_unique<OutboundDirectory>(setup, ReleasableAddresses(prm, remote));
    };
}

transfer::StoreRules InboundRules(const config::ParameterRecord& prm, const EmsiDat& remote) {
    if (ListedMailer(prm, remote)) return {};
    return {.keepExisting = true, .quota = kUnlistedMailerQuota, .holdToAnnouncedSize = true};
}

bool MailLine::StartAnswer(const EmsiDat& remote, const std::string& leftover, int64_t nowMs) {
    if (Active()) return false;
    std::string inbound = InboundFolder(config::Prm());
    std::error_code ec;
    std::filesystem::create_directories(inbound, ec);
    m_inbound =
        std::make_unique<transfer::DirectoryStore>(inbound, InboundRules(config::Prm(), remote));
    // MailFiles refers to the store, m_source and m_quiet, so m_inbound has to be filled first and
    // all three must outlive m_session.
    Begin(std::make_unique<MailSession>(MailRole::Answer, remote, leftover,
                                        MailFiles{*m_inbound, m_source, Outbox(true), m_quiet}),
          nowMs);
    return true;
}

// The checks all come before the first state change, so a false return leaves the line Idle and
// the loops in StartPolls and End can go on to the next entry.
bool MailLine::StartPoll(int nodeIndex, int64_t nowMs) {
    if (Active()) return false;
    const config::ParameterRecord& prm = config::Prm();
    MailNode node = ReadMailNode(prm, nodeIndex);
    auto address = ParseFidoAddress(node.address);
    if (!address || node.phone.empty()) return false;
    // Another mailer is in a session with the node: no second call.
    if (NodeBusy(OutboundFolder(prm), OurZone(prm), *address)) {
        if (m_show) m_show("\r\n" + node.address + " is busy: not called\r\n");
        return false;
    }
    m_pollIndex = nodeIndex;
    m_stage = Stage::Dialing;
    m_dialDeadline = nowMs + kPollDialMs;
    if (m_show) m_show("\r\nPolling " + node.address + "\r\n");
    serial::SendModemCommand(prm.Text(fld::kModemDialPrefix) + node.phone +
                             prm.Text(fld::kModemDialSuffix));
    return true;
}

bool MailLine::StartPolls(int64_t nowMs) {
    if (Active()) return false;
    m_pollQueue = PollableNodes(config::Prm());
    while (!m_pollQueue.empty()) {
        int next = m_pollQueue.front();
        // The entry leaves the queue before the attempt, so a node that cannot be called is passed
        // over, not retried; those behind it stay queued for End.
        m_pollQueue.erase(m_pollQueue.begin());
        if (StartPoll(next, nowMs)) return true;
    }
    return false;
}

void MailLine::Begin(std::unique_ptr<MailSession> session, int64_t nowMs) {
    m_session = std::move(session);
    m_stage = Stage::Session;
    m_last = MailResult::Running;
    m_session->Start(nowMs);
}

bool MailLine::StartIemsiLogin(const IemsiLoginData& login, int64_t nowMs) {
    if (Active()) return false;
    m_iemsi = std::make_unique<IemsiLogin>(login);
    m_stage = Stage::Iemsi;
    EmsiOutput out;
    m_iemsi->Start(static_cast<Millis>(nowMs), out);
    WriteHandshake(out.send);
    if (m_show && !out.show.empty()) m_show(out.show);
    return true;
}

// The tests run in this order without else so that a dial that connects gets its first session
// step in the same turn. A poll that End starts from StepSession waits for the next turn.
void MailLine::Step(int64_t nowMs) {
    if (m_stage == Stage::Dialing) StepDial(nowMs);
    if (m_stage == Stage::Session) StepSession(nowMs);
    if (m_stage == Stage::Iemsi) StepIemsi(nowMs);
}

void MailLine::WriteHandshake(std::string_view bytes) {
    // Handshake packets are short: the line takes them in a write or two.
    for (int round = 0; round < 16 && !bytes.empty(); ++round)
        bytes.remove_prefix(
            m_line.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

void MailLine::StepIemsi(int64_t nowMs) {
    IemsiLogin& login = *m_iemsi;
    const auto now = static_cast<Millis>(nowMs);
    EmsiOutput out;
    uint8_t input[4096];
    size_t n = m_line.Read(input);
    if (n > 0) login.Receive({input, n}, now, out);
    // Input is handled before the deadline, so a reply read in this turn still counts when the
    // time is up. A lost carrier matters only once a read brings nothing.
    if (login.Running() && now >= login.Deadline()) login.Tick(now, out);
    if (login.Running() && n == 0 && m_line.Lost()) login.CarrierLost(out);
    WriteHandshake(out.send);
    if (m_show && !out.show.empty()) m_show(out.show);
    if (login.Running()) return;
    // What the BBS sent after its ISI is the start of the session: the terminal's.
    if (m_show && !login.Leftover().empty()) m_show(login.Leftover());
    m_iemsi.reset();
    m_stage = Stage::Idle;
}

void MailLine::StepDial(int64_t nowMs) {
    const serial::ModemResponse* response = serial::ReadModemResponse();
    using serial::ModemResult;
    if (response && (response->result == ModemResult::kConnect1 ||
                     response->result == ModemResult::kConnect2)) {
        const config::ParameterRecord& prm = config::Prm();
        MailNode node = ReadMailNode(prm, m_pollIndex);
        std::string inbound = InboundFolder(prm);
        std::error_code ec;
        std::filesystem::create_directories(inbound, ec);
        m_inbound = std::make_unique<transfer::DirectoryStore>(inbound);
        Begin(
            std::make_unique<MailSession>(OurEmsiDataFrom(prm, node.password),
                                          MailFiles{*m_inbound, m_source, Outbox(false), m_quiet}),
            nowMs);
        return;
    }
    // No response, kRing and kNone keep the dial waiting; any other result that is not a CONNECT
    // ends it.
    bool refused = response && response->result != ModemResult::kRing &&
                   response->result != ModemResult::kNone;
    if (refused || nowMs >= m_dialDeadline) {
        // Only a timeout sends the abort command: after a refusal the modem has already reported
        // how the dial ended.
        if (!refused) serial::SendModemCommand(config::Prm().Text(fld::kModemAbort));
        End(MailResult::Refused, nowMs);
    }
}

void MailLine::StepSession(int64_t nowMs) {
    MailSession& s = *m_session;
    uint8_t input[kStepInput];
    size_t n = m_line.Read(input);
    if (n > 0) s.Receive({input, n}, nowMs);
    if (!s.Finished()) s.Poll(nowMs);
    // Tops the line up to kLineAhead: with 3,000 bytes queued and 2,000 in front, 4,096 - 3,000 =
    // 1,096 are offered. Poll after each write lets the session refill Out(). The loop stops when
    // the line takes nothing, or after 64 rounds, which bounds the work of one step.
    for (int round = 0; round < 64 && s.Out().Size() > 0; ++round) {
        size_t queued = m_line.Queued();
        if (queued >= kLineAhead) break;
        auto front = s.Out().Front();
        size_t taken = m_line.Write(front.first(std::min(front.size(), kLineAhead - queued)));
        s.Out().Consumed(taken);
        if (taken == 0) break;
        s.Poll(nowMs);
    }
    if (std::string shown = s.TakeShown(); !shown.empty() && m_show) m_show(shown);
    if (!s.Finished() && n == 0 && m_line.Lost()) s.CarrierLost();
    // A finished session stays until the line has taken its last bytes, unless the line is gone.
    // End destroys the object s refers to, so nothing may use s after this.
    if (s.Finished() && (s.Out().Size() == 0 || m_line.Lost())) End(s.Result(), nowMs);
}

// The stage must be Idle before the queue is tried, because StartPoll refuses while one is active,
// and the session goes before the store it refers to. Once a queued poll starts, the rest of the
// queue waits for that call's own End.
void MailLine::End(MailResult result, int64_t nowMs) {
    m_last = result;
    m_stage = Stage::Idle;
    if (m_show) m_show(std::string("\r\n") + ResultText(result) + "\r\n");
    m_session.reset();
    m_inbound.reset();
    serial::HangUp();
    while (!m_pollQueue.empty()) {
        int next = m_pollQueue.front();
        m_pollQueue.erase(m_pollQueue.begin());
        if (StartPoll(next, nowMs)) return;
    }
}

int64_t MailLine::NextDeadline() const {
    if (m_stage == Stage::Dialing) return m_dialDeadline;
    if (m_stage == Stage::Session && m_session) return m_session->NextDeadline();
    if (m_stage == Stage::Iemsi && m_iemsi) return static_cast<int64_t>(m_iemsi->Deadline());
    return transfer::kNoDeadline;
}

}  // namespace ov::emsi
