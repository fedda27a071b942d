/*
 * Decides whether a connection speaks telnet or raw bytes and translates between modem data and
 * the network accordingly. FromNetwork hands telnet input to libtelnet, which calls back into
 * Event during that call; decoded data and outgoing bytes both leave through the sink. SendData
 * either passes data on or appends it to m_held, which is released in order by BecomeRaw or
 * Settled. Time enters only as arguments, so the owner has to call Tick by the time NextDeadline
 * gives, or held data could wait for ever.
 */
#include "platform/telnet_link.h"

#include <libtelnet.h>

namespace ov::platform {

namespace {

constexpr unsigned char kIac = 255;

// What we agree to when the far end asks: binary and suppress-go-ahead both ways,
// our terminal type and window size, the far end's echo. Echo from us only when
// answering (the host program echoes what the caller types).
const telnet_telopt_t kDialOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};
// libtelnet searches the table up to the -1 entry and keeps the pointer, so the tables need static
// lifetime. Terminal type and window size are absent here, so a caller's requests for them are
// refused.
const telnet_telopt_t kAnswerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

// The sink must be ready before construction: an offer made here makes libtelnet emit its bytes at
// once, and they reach Sink::Send before the constructor returns.
TelnetLink::TelnetLink(Sink& sink, modem::LineProtocol protocol, bool answering, int64_t nowMs)
    : m_sink(sink), m_answering(answering), m_probeUntil(nowMs + kProbeMs) {
    m_telnet =
        telnet_init(answering ? kAnswerOptions : kDialOptions, &TelnetLink::OnEvent, 0, this);
    switch (protocol) {
        case modem::LineProtocol::kRaw:
            BecomeRaw();
            break;
        case modem::LineProtocol::kTelnet:
            BecomeTelnet();
            break;
        case modem::LineProtocol::kAuto:
            // A host speaks first; a caller's telnet answers our offer. Dialling, we
            // wait for the far end to show what it speaks.
            if (answering) Offer();
            break;
    }
}

TelnetLink::~TelnetLink() {
    if (m_telnet) telnet_free(m_telnet);
}

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* ev, void* self) {
    static_cast<TelnetLink*>(self)->Event(*ev);
}

void TelnetLink::Event(telnet_event_t& ev) {
    switch (ev.type) {
        case TELNET_EV_DATA:
            ReceiveData(std::string_view(ev.data.buffer, ev.data.size));
            break;
        case TELNET_EV_SEND:
            m_sink.Send(std::string_view(ev.data.buffer, ev.data.size));
            break;
        case TELNET_EV_DO:
            if (ev.neg.telopt == TELNET_TELOPT_BINARY) {
                m_localBinary = true;
                Settled();
            }
            if (ev.neg.telopt == TELNET_TELOPT_NAWS) {
                // Width and height as two 16-bit numbers, high byte first: 0, 80 is 80 columns and
                // 0, 25 is 25 rows.
                const char size[] = {0, 80, 0, 25};
                telnet_subnegotiation(m_telnet, TELNET_TELOPT_NAWS, size, sizeof size);
            }
            break;
        case TELNET_EV_DONT:
            if (ev.neg.telopt == TELNET_TELOPT_BINARY) {
                m_localBinary = false;
                Settled();
            }
            break;
        case TELNET_EV_WILL:
            if (ev.neg.telopt == TELNET_TELOPT_BINARY) m_remoteBinary = true;
            break;
        case TELNET_EV_WONT:
            if (ev.neg.telopt == TELNET_TELOPT_BINARY) m_remoteBinary = false;
            break;
        case TELNET_EV_TTYPE:
            if (ev.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(m_telnet, "ANSI");
            break;
        case TELNET_EV_WARNING:
        case TELNET_EV_ERROR:
            m_error = ev.error.msg ? ev.error.msg : "telnet error";
            break;
        default:
            break;
    }
}

void TelnetLink::Offer() {
    // An answering link in automatic mode has already offered when the first IAC arrives. Offering
    // again would set m_binaryPending after its answer may have come, and hold data for nothing.
    if (m_offered) return;
    m_offered = true;
    m_binaryPending = true;
    telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(m_telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(m_telnet, TELNET_DO, TELNET_TELOPT_SGA);
    if (m_answering) telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
}

void TelnetLink::BecomeTelnet() {
    m_mode = Mode::kTelnet;
    Offer();
    if (!m_binaryPending) Settled();
}

void TelnetLink::Settled() {
    m_binaryPending = false;
    // Inside telnet_recv only the flag is cleared; FromNetwork calls again after the whole chunk
    // is processed, and the held data goes out then.
    if (m_mode != Mode::kTelnet || m_inRecv) return;
    std::string held;
    // Emptying m_held before sending means a sink that calls back into SendData does not find the
    // same bytes still queued.
    held.swap(m_held);
    if (!held.empty()) SendTelnetData(held);
}

void TelnetLink::BecomeRaw() {
    m_mode = Mode::kRaw;
    std::string held;
    held.swap(m_held);
    // Held bytes go out unchanged here, with no IAC doubled and no NUL added after a CR.
    if (!held.empty()) m_sink.Send(held);
}

void TelnetLink::FromNetwork(std::string_view bytes, int64_t nowMs) {
    (void)nowMs;
    if (bytes.empty()) return;
    // The first byte of the first non-empty chunk decides for good: "Login" makes the link raw,
    // while a leading 255 makes it telnet. Neither mode returns to probing.
    if (m_mode == Mode::kProbe && static_cast<unsigned char>(bytes[0]) != kIac) BecomeRaw();
    if (m_mode == Mode::kRaw) {
        m_sink.Received(bytes);
        return;
    }
    const bool deciding = m_mode == Mode::kProbe;
    if (deciding) {
        m_mode = Mode::kTelnet;
        // The offer must come before telnet_recv. An answer in this same chunk then clears
        // m_binaryPending; offering afterwards would set the flag again with no answer left to
        // come.
        Offer();
    }
    m_inRecv = true;
    telnet_recv(m_telnet, bytes.data(), bytes.size());
    m_inRecv = false;
    // Limits the wait for the binary answer: a chunk at 2000 ms lets Tick release held data from
    // 3500 ms.
    if (deciding) m_settleBy = nowMs + kProbeMs;
    if (!m_binaryPending) Settled();
}

void TelnetLink::ReceiveData(std::string_view data) {
    if (m_remoteBinary) {
        // Forgetting the CR keeps a NUL that arrives after a later return to NVT rules from being
        // dropped by mistake.
        m_afterCr = false;
        m_sink.Received(data);
        return;
    }
    // NVT: a CR is followed by LF or NUL; the NUL is no data.
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        // m_afterCr survives between calls, so a CR ending one chunk and a NUL starting the next
        // still count as a pair: "a\r" then "\0b" delivers "a\r" and "b".
        if (m_afterCr && c == '\0') {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        out += c;
    }
    if (!out.empty()) m_sink.Received(out);
}

void TelnetLink::SendData(std::string_view data) {
    if (data.empty()) return;
    switch (m_mode) {
        case Mode::kRaw:
            m_sink.Send(data);
            return;
        case Mode::kTelnet:
            // Bytes held while the options settle go first: nothing may overtake them.
            if (!m_held.empty() || m_binaryPending) {
                m_held.append(data);
                return;
            }
            SendTelnetData(data);
            return;
        case Mode::kProbe:
            // Plain text such as "hello" goes out at once. After "x\r" is held, a later "abc" is
            // held too, though harmless in itself, because it must not overtake the CR.
            if (m_held.empty() && data.find(static_cast<char>(kIac)) == std::string_view::npos &&
                data.find('\r') == std::string_view::npos) {
                m_sink.Send(data);  // the same bytes whatever the far end speaks
                return;
            }
            m_held.append(data);
            return;
    }
}

void TelnetLink::SendTelnetData(std::string_view data) {
    if (m_localBinary) {
        telnet_send(m_telnet, data.data(), data.size());
        return;
    }
    std::string out;
    out.reserve(data.size() + 8);
    for (size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        // "a\rb" becomes "a\r\0b", while "\r\n" stays as it is. A CR that ends the data counts as
        // bare. Doubling IAC is left to telnet_send.
        if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) out += '\0';
    }
    telnet_send(m_telnet, out.data(), out.size());
}

void TelnetLink::Tick(int64_t nowMs) {
    // A link created at 1000 ms turns raw on the first tick at or after 2500 ms, releasing what
    // was held. The next test then fails, as the mode is no longer telnet.
    if (m_mode == Mode::kProbe && nowMs >= m_probeUntil) BecomeRaw();
    if (m_mode == Mode::kTelnet && m_binaryPending && nowMs >= m_settleBy) Settled();
}

// Mirrors the two conditions in Tick; a timer added to one must be added to the other. Empty means
// no timeout is running.
std::optional<int64_t> TelnetLink::NextDeadline() const {
    if (m_mode == Mode::kProbe) return m_probeUntil;
    if (m_mode == Mode::kTelnet && m_binaryPending) return m_settleBy;
    return std::nullopt;
}

}  // namespace ov::platform
