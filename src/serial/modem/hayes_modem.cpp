/*
 * Emulates a Hayes-style modem in software: bytes from the terminal side are read as AT commands
 * or passed to the line, depending on m_mode, and the results go out through the ModemSink. A
 * command line travels from DteBytes through CommandByte, which gathers it, to ExecuteLine and
 * Execute, whose Outcome decides the final reply. Dialling is asynchronous: DialCommand enters
 * kDialing, and a later event such as Connected, DialFailed or a timeout in Tick ends that state.
 * Time comes in as nowMs, so the owner has to call Tick by the moment NextDeadline gives, or
 * rings, waits and the escape guard stand still. The live settings are kept apart from m_profile,
 * the stored copy that ATZ returns to.
 */
#include "serial/modem/hayes_modem.h"

#include <cctype>
#include <cstdio>

namespace ov::modem {

namespace {

// Registers with a meaning here; the rest hold what they are given.
constexpr int kSAutoAnswer = 0;
constexpr int kSRingCount = 1;
constexpr int kSEscape = 2;
constexpr int kSCr = 3;
constexpr int kSLf = 4;
constexpr int kSBackspace = 5;
constexpr int kSCarrierWait = 7;
constexpr int kSGuard = 12;

struct RateRow {
    uint32_t rate;
    int code;
};
// The extended CONNECT codes most software knows.
constexpr RateRow kRateCodes[] = {
    {300, 1},    {1200, 5},   {2400, 10},  {4800, 11},  {7200, 24},   {9600, 12},  {12000, 25},
    {14400, 13}, {16800, 86}, {19200, 14}, {21600, 55}, {24000, 56},  {26400, 57}, {28800, 58},
    {31200, 59}, {33600, 60}, {38400, 28}, {57600, 18}, {115200, 87},
};

// The characters allowed in an address once spaces and prefixes are gone. Brackets and colons are
// included for IPv6 forms and ports; their placement is checked later in ParseDialString.
bool IsAddressChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
           c == '_' || c == '[' || c == ']';
}

// A number after a command letter: value and whether there was one.
int Number(const std::string& line, size_t& i, bool* present = nullptr) {
    // With no digit present the result stays 0, which is why ATE and ATE0 mean the same. Callers
    // that must tell the two apart pass present.
    int v = 0;
    bool any = false;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        // Growth stops once v reaches 100000, so v never exceeds 999999 and cannot overflow an
        // int. Further digits are still consumed, otherwise they would be taken for the next
        // command.
        if (v < 100000) v = v * 10 + (line[i] - '0');
        ++i;
        any = true;
    }
    if (present) *present = any;
    return v;
}

}  // namespace

int RateCode(uint32_t rate) {
    for (const RateRow& r : kRateCodes)
        if (r.rate == rate) return r.code;
    // A rate without a row falls back to 1, the plain CONNECT code.
    return 1;
}

std::string_view ResultText(Result r) {
    switch (r) {
        case Result::kOk:
            return "OK";
        case Result::kConnect:
            return "CONNECT";
        case Result::kRing:
            return "RING";
        case Result::kNoCarrier:
            return "NO CARRIER";
        case Result::kError:
            return "ERROR";
        case Result::kNoDialtone:
            return "NO DIALTONE";
        case Result::kBusy:
            return "BUSY";
        case Result::kNoAnswer:
            return "NO ANSWER";
    }
    // Reached just for a value outside the enumeration, since each case above returns.
    return "ERROR";
}

// Turns the text after ATD into a host, port and protocol, or nullopt when it names nothing that
// can be dialled. Text without a letter, dot, colon or opening bracket counts as a phone number
// and is looked up in table; the rest is parsed as an address. For example "T raw:host:2323" gives
// host "host", port 2323 and the raw protocol.
std::optional<DialTarget> ParseDialString(std::string_view dialText,
                                          const HayesModem::DialTable& table) {
    std::string dial;
    for (char c : dialText)
        if (c != ' ' && c != '\t') dial += c;
    while (!dial.empty() && dial.back() == ';') dial.pop_back();
    DialTarget t;
    // Removes prefix from the front of dial when it matches without regard to case. The prefix
    // itself must be given in lower case, because just the dialled character is lowered.
    auto prefixed = [&](const char* prefix) {
        size_t n = std::char_traits<char>::length(prefix);
        if (dial.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(dial[i])) != prefix[i]) return false;
        dial.erase(0, n);
        return true;
    };
    // True once a protocol has been named. It runs before the tone or pulse letter is removed, so
    // that "telnet:host" does not lose its own t, and again after it, for "Ttelnet:host".
    auto protocolPrefix = [&] {
        if (prefixed("telnet:"))
            t.protocol = LineProtocol::kTelnet;
        else if (prefixed("raw:"))
            t.protocol = LineProtocol::kRaw;
        return t.protocol != LineProtocol::kAuto;
    };
    // One tone or pulse letter may lead the string (ATDT, ATDP); a name that begins
    // with one is dialled after ATDT.
    if (!protocolPrefix() && !dial.empty() &&
        (dial[0] == 'T' || dial[0] == 't' || dial[0] == 'P' || dial[0] == 'p')) {
        dial.erase(0, 1);
        protocolPrefix();
    }
    if (dial.empty()) return std::nullopt;

    bool address = false;
    for (char c : dial)
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '[')
            address = true;
    // Punctuation is dropped before the lookup: "555-1234" asks the table for "5551234".
    if (!address) {
        // A phone number: its digits name an entry of the dial table.
        std::string digits;
        for (char c : dial)
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        std::optional<std::string> found;
        if (!digits.empty() && table) found = table(digits);
        if (!found) return std::nullopt;
        // The entry found is parsed like dialled text, but with no table, so an entry that is
        // itself a phone number fails instead of starting another lookup. This bounds the
        // recursion to one level.
        std::optional<DialTarget> listed = ParseDialString(*found, nullptr);
        // A protocol typed in the dial string wins over the one in the table entry.
        if (listed && t.protocol != LineProtocol::kAuto) listed->protocol = t.protocol;
        return listed;
    }
    for (char c : dial)
        if (!IsAddressChar(c)) return std::nullopt;
    std::string host = dial;
    std::string port;
    // Bracketed form: "[::1]:23" gives host "::1" and port "23". After the closing bracket there
    // may be nothing or a colon; other text is refused.
    if (host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return std::nullopt;
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        if (host.find(':') != colon) return std::nullopt;  // bare IPv6 needs brackets
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    if (host.empty()) return std::nullopt;
    // An empty port, as in "host" or "host:", leaves the default port of DialTarget in place.
    if (!port.empty()) {
        // Five digits at most keep p at 99999 or below, so the sum cannot overflow before the
        // range check against 65535.
        if (port.size() > 5) return std::nullopt;
        unsigned long p = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            p = p * 10 + static_cast<unsigned long>(c - '0');
        }
        if (p == 0 || p > 65535) return std::nullopt;
        t.port = static_cast<uint16_t>(p);
    }
    t.host = host;
    return t;
}

// The stored profile starts as the factory one, and Restore then copies it into the live settings,
// so both agree from the start.
HayesModem::HayesModem(ModemSink& sink) : m_sink(sink), m_profile(Factory()) { Restore(m_profile); }

HayesModem::Profile HayesModem::Factory() {
    Profile p;
    p.s[kSEscape] = '+';
    p.s[kSCr] = '\r';
    p.s[kSLf] = '\n';
    p.s[kSBackspace] = 8;
    p.s[6] = 2;
    p.s[kSCarrierWait] = 50;
    p.s[8] = 2;
    p.s[9] = 6;
    p.s[10] = 14;
    p.s[11] = 95;
    p.s[kSGuard] = 50;
    return p;
}

// Gathers the live settings for AT&W. The ring count goes along with the registers, but Restore
// clears it, so a stored count has no effect.
HayesModem::Profile HayesModem::Current() const {
    Profile p;
    p.s = m_s;
    p.echo = m_echo;
    p.verbose = m_verbose;
    p.quiet = m_quiet;
    p.x = m_x;
    p.ampC = m_ampC;
    p.ampD = m_ampD;
    return p;
}

// Replaces the live settings and leaves the mode, the deadline and the ringing state alone; a
// caller that wants the call ended does that itself. A new setting has to be added both here and
// in Current, or AT&W followed by ATZ would lose it.
void HayesModem::Restore(const Profile& p) {
    m_s = p.s;
    m_s[kSRingCount] = 0;
    m_echo = p.echo;
    m_verbose = p.verbose;
    m_quiet = p.quiet;
    m_x = p.x;
    m_ampC = p.ampC;
    m_ampD = p.ampD;
}

// Resets the live settings without touching m_profile: after AT&F an ATZ still brings back the
// stored profile.
void HayesModem::FactoryReset() { Restore(Factory()); }

// Writes the stored and the live register together, so the value applies at once and survives ATZ.
// A number outside the register range is ignored.
void HayesModem::SetProfileRegister(int n, uint8_t value) {
    if (n < 0 || n >= kRegisters) return;
    m_profile.s[static_cast<size_t>(n)] = value;
    m_s[static_cast<size_t>(n)] = value;
}

bool HayesModem::Carrier() const {
    // AT&C0 reports carrier at all times; with AT&C1 it follows the call, and stays on in online
    // command mode because the connection still exists there.
    if (m_ampC == 0) return true;
    return m_mode == ModemMode::kOnline || m_mode == ModemMode::kOnlineCommand;
}

// --- Output -------------------------------------------------------------------

void HayesModem::Reply(Result r) {
    if (m_quiet) return;
    // The result sets of ATX0..X4: what a level lacks reads as NO CARRIER.
    const bool known = r == Result::kNoAnswer     ? m_x >= 1
                       : r == Result::kNoDialtone ? (m_x == 2 || m_x == 4)
                       : r == Result::kBusy       ? m_x >= 3
                                                  : true;
    // The substitution comes before formatting, so words and digits agree. At X1, for instance, a
    // busy line reads as NO CARRIER, while at X3 it reads as BUSY.
    if (!known) r = Result::kNoCarrier;
    std::string out;
    const char cr = static_cast<char>(m_s[kSCr]);
    const char lf = static_cast<char>(m_s[kSLf]);
    // Verbose replies are framed by S3 and S4 on both sides; numeric ones are the digits followed
    // by S3 alone.
    if (m_verbose) {
        out = {cr, lf};
        out += ResultText(r);
        out += {cr, lf};
    } else {
        out = std::to_string(static_cast<int>(r));
        out += cr;
    }
    m_sink.ToDte(out);
}

// Separate from Reply because CONNECT carries the rate. At X0 it is bare CONNECT or 1; from X1 up,
// a rate of 57600 gives "CONNECT 57600" or the code 18.
void HayesModem::ReplyConnect() {
    if (m_quiet) return;
    const char cr = static_cast<char>(m_s[kSCr]);
    const char lf = static_cast<char>(m_s[kSLf]);
    std::string out;
    if (m_verbose) {
        out = {cr, lf};
        out += "CONNECT";
        if (m_x > 0) out += " " + std::to_string(m_rate);
        out += {cr, lf};
    } else {
        out = std::to_string(m_x > 0 ? RateCode(m_rate) : 1);
        out += cr;
    }
    m_sink.ToDte(out);
}

// Sends text a command asked for, such as a register value. It does not look at m_quiet, so ATQ1
// silences result codes but not these answers.
void HayesModem::InfoLine(std::string_view text) {
    const char cr = static_cast<char>(m_s[kSCr]);
    const char lf = static_cast<char>(m_s[kSLf]);
    std::string out;
    if (m_verbose) out = {cr, lf};
    out += text;
    out += {cr, lf};
    m_sink.ToDte(out);
}

// --- DTE side -------------------------------------------------------------------

void HayesModem::DteBytes(std::string_view bytes, int64_t nowMs) {
    // Already online, the block goes to the line in one piece.
    if (m_mode == ModemMode::kOnline) {
        OnlineBytes(bytes, nowMs);
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The mode is tested again for each byte because the previous one may have completed a
        // command. In "ATO" + CR + "hello", sent as one block, the CR goes back online and "hello"
        // must reach the line, not the command parser.
        if (m_mode == ModemMode::kOnline) {
            OnlineBytes(bytes.substr(i), nowMs);
            return;
        }
        if (m_mode == ModemMode::kDialing || m_mode == ModemMode::kAnswering) {
            // A key while the call is placed abandons it; a line feed after the CR
            // that ended the dial command is no key.
            if (bytes[i] == '\n' || bytes[i] == '\0') continue;
            // The key that abandons the call is used up here; bytes after it in the same block are
            // read as command input again.
            m_sink.HangUp();
            m_mode = ModemMode::kCommand;
            m_deadline = -1;
            Reply(Result::kNoCarrier);
            continue;
        }
        CommandByte(bytes[i], nowMs);
    }
}

// A small state machine held in m_attention: 0 waits for A, 1 for T or a slash, 2 collects the
// line up to the S3 character. The echo goes out first, so that it precedes the reply the byte may
// cause.
void HayesModem::CommandByte(char c, int64_t nowMs) {
    if (m_echo) m_sink.ToDte(std::string_view(&c, 1));
    switch (m_attention) {
        case 0:
            if (c == 'A' || c == 'a') m_attention = 1;
            return;
        case 1:
            if (c == 'T' || c == 't') {
                m_attention = 2;
                m_line.clear();
                m_overflow = false;
            } else if (c == '/') {
                // A/ repeats the last line at once, without waiting for a CR. The S3 character is
                // echoed in its place so the reply does not run into the typed text.
                m_attention = 0;
                if (m_echo) m_sink.ToDte(std::string(1, static_cast<char>(m_s[kSCr])));
                ExecuteLine(m_lastLine, nowMs);
            } else {
                // A second A may itself begin the prefix, so "AAT" is still recognised.
                m_attention = (c == 'A' || c == 'a') ? 1 : 0;
            }
            return;
        default:
            break;
    }
    // Tested before the control characters are dropped below, since the terminator is normally one
    // of them; S3 can change it.
    if (static_cast<uint8_t>(c) == m_s[kSCr]) {
        m_attention = 0;
        // An overlong line is refused whole, as running its first part could dial a truncated
        // address. It does not replace the line A/ repeats.
        if (m_overflow) {
            Reply(Result::kError);
            return;
        }
        m_lastLine = m_line;
        ExecuteLine(m_line, nowMs);
        return;
    }
    if (static_cast<uint8_t>(c) == m_s[kSBackspace] || c == 0x7F) {
        // m_line holds what follows AT, so backspacing on an empty line does nothing and the
        // prefix stays accepted.
        if (!m_line.empty()) m_line.pop_back();
        return;
    }
    if (static_cast<uint8_t>(c) < 0x20) return;  // LF and other controls are ignored
    if (m_line.size() >= kMaxCommandLine)
        m_overflow = true;
    else
        m_line += c;
}

void HayesModem::OnlineBytes(std::string_view bytes, int64_t nowMs) {
    // The escape: guard time of silence, the escape character three times with less
    // than the guard between them, then the guard again (checked by Tick). The three
    // characters are data for the far end like any others.
    const int64_t guard = static_cast<int64_t>(m_s[kSGuard]) * 20;
    // A value above 127 in S2 switches the escape off.
    const uint8_t esc = m_s[kSEscape];
    for (char c : bytes) {
        const bool isEsc = esc <= 127 && static_cast<uint8_t>(c) == esc;
        // With S12 at 50 the guard is 1000 ms. The bytes of one block share a time, so "+++" sent
        // alone after a second of silence counts to three, while the plus signs in "x+++" do not
        // count: x has just reset the silence. Another byte after the third plus falls to the last
        // branch and cancels the escape.
        if (isEsc && m_plusCount == 0 && nowMs - m_lastDteByte >= guard)
            m_plusCount = 1;
        else if (isEsc && m_plusCount > 0 && m_plusCount < 3 && nowMs - m_lastPlus < guard)
            ++m_plusCount;
        else
            m_plusCount = 0;
        if (m_plusCount > 0) m_lastPlus = nowMs;
        // Updated after the test above, which needs the time of the previous byte.
        m_lastDteByte = nowMs;
    }
    m_sink.ToLine(bytes);
}

// Acts on the drop of DTR, not on its level: raising it or repeating a low state does nothing
// further. The AT&D setting picks the effect: 0 ignores the drop, 1 goes to online command mode
// with the call kept, 2 and 3 hang up.
void HayesModem::SetDtr(bool on, int64_t nowMs) {
    bool was = m_dtr;
    m_dtr = on;
    if (on || !was) return;
    switch (m_ampD) {
        case 0:
            break;
        case 1:
            if (m_mode == ModemMode::kOnline) {
                m_mode = ModemMode::kOnlineCommand;
                m_plusCount = 0;
                Reply(Result::kOk);
            }
            break;
        default:
            if (m_mode != ModemMode::kCommand || m_ringing) {
                m_sink.HangUp();
                StopRinging();
                m_mode = ModemMode::kCommand;
                m_deadline = -1;
                Reply(Result::kNoCarrier);
            }
            // AT&D3 also resets to the stored profile, even when no call was up. It comes after
            // the reply, which therefore still uses the settings in force during the call.
            if (m_ampD == 3) Restore(m_profile);
            break;
    }
    (void)nowMs;
}

// --- Line side ------------------------------------------------------------------

void HayesModem::StartConnection() {
    m_mode = ModemMode::kOnline;
    m_deadline = -1;
    m_plusCount = 0;
    // A time far in the past makes the line count as silent, so an escape sequence can be the
    // first thing sent on a new connection.
    m_lastDteByte = -1'000'000'000;
    ReplyConnect();
}

// Resets the state and reports, but does not hang up; callers call HangUp on the sink before it.
void HayesModem::EndConnection(Result r) {
    m_mode = ModemMode::kCommand;
    m_deadline = -1;
    m_plusCount = 0;
    m_attention = 0;
    Reply(r);
}

void HayesModem::Connected(int64_t nowMs) {
    (void)nowMs;
    // A result that arrives after the user abandoned the dial finds another mode and is ignored.
    if (m_mode != ModemMode::kDialing) return;
    StartConnection();
}

void HayesModem::DialFailed(Result result, int64_t nowMs) {
    (void)nowMs;
    if (m_mode != ModemMode::kDialing) return;
    m_sink.HangUp();
    EndConnection(result);
}

void HayesModem::LineBytes(std::string_view bytes, int64_t nowMs) {
    (void)nowMs;
    // In online command mode incoming bytes are discarded, not kept for the return with ATO.
    if (m_mode == ModemMode::kOnline) m_sink.ToDte(bytes);
}

void HayesModem::RemoteClosed(int64_t nowMs) {
    (void)nowMs;
    if (m_mode != ModemMode::kOnline && m_mode != ModemMode::kOnlineCommand) return;
    m_sink.HangUp();
    EndConnection(Result::kNoCarrier);
}

// Returns whether the call was taken on. A modem waiting after ATA answers at once; an idle one
// starts ringing; one that is dialling, in a call or already ringing refuses with false.
bool HayesModem::IncomingCall(int64_t nowMs) {
    if (m_mode == ModemMode::kAnswering) {
        m_sink.Answer();
        StartConnection();
        return true;
    }
    if (m_mode != ModemMode::kCommand || m_ringing) return false;
    m_ringing = true;
    m_s[kSRingCount] = 0;
    m_nextRing = nowMs;
    // The first ring is due now, so Tick sends RING immediately; with S0=1 the call is answered
    // within this same call.
    Tick(nowMs);
    return true;
}

void HayesModem::CallerGone(int64_t nowMs) {
    (void)nowMs;
    StopRinging();
}

// Clears the ring state and S1 without telling the sink; whether the caller is answered or hung up
// on is left to the calling method.
void HayesModem::StopRinging() {
    m_ringing = false;
    m_ringOn = false;
    m_s[kSRingCount] = 0;
}

// Runs what has come due: rings, then the dial or answer timeout, then the end of the escape
// guard. Being called early is harmless, as each part compares its own time with nowMs.
void HayesModem::Tick(int64_t nowMs) {
    if (m_ringing) {
        if (m_ringOn && nowMs >= m_ringOff) m_ringOn = false;
        if (nowMs >= m_nextRing) {
            // A caller nobody answers is given up when the next ring falls due after kMaxRings
            // rings.
            if (m_s[kSRingCount] >= kMaxRings) {
                m_sink.HangUp();
                StopRinging();
            } else {
                ++m_s[kSRingCount];
                m_ringOn = true;
                m_ringOff = nowMs + kRingOnMs;
                m_nextRing = nowMs + kRingPeriodMs;
                Reply(Result::kRing);
                // The test follows the RING reply, so S0=2 answers right after the second RING.
                // With DTR low the modem answers by itself only under AT&D0.
                if (m_s[kSAutoAnswer] > 0 && m_s[kSRingCount] >= m_s[kSAutoAnswer] &&
                    (m_dtr || m_ampD == 0)) {
                    // Ringing stops before the connection starts, which keeps ringing confined to
                    // command mode.
                    StopRinging();
                    m_sink.Answer();
                    StartConnection();
                }
            }
        }
    }
    if (m_deadline >= 0 && nowMs >= m_deadline) {
        m_deadline = -1;
        if (m_mode == ModemMode::kDialing || m_mode == ModemMode::kAnswering) {
            // A dial that runs out gives NO ANSWER, an ATA that no caller met gives NO CARRIER.
            Result r = m_mode == ModemMode::kDialing ? Result::kNoAnswer : Result::kNoCarrier;
            m_sink.HangUp();
            EndConnection(r);
        }
    }
    if (m_mode == ModemMode::kOnline && m_plusCount == 3 &&
        nowMs - m_lastPlus >= static_cast<int64_t>(m_s[kSGuard]) * 20) {
        // The count is cleared so that the same three characters cannot trigger a second escape
        // after ATO.
        m_plusCount = 0;
        m_mode = ModemMode::kOnlineCommand;
        m_attention = 0;
        Reply(Result::kOk);
    }
}

// The earliest time at which Tick has something to do, or nullopt when nothing is timed. Its
// conditions mirror those in Tick: a new timer must be added in both places, or the owner would
// sleep past it.
std::optional<int64_t> HayesModem::NextDeadline() const {
    std::optional<int64_t> next;
    auto consider = [&](int64_t t) {
        if (!next || t < *next) next = t;
    };
    if (m_ringing) {
        consider(m_nextRing);
        if (m_ringOn) consider(m_ringOff);
    }
    // A negative m_deadline means that no dial or answer wait is running.
    if (m_deadline >= 0) consider(m_deadline);
    if (m_mode == ModemMode::kOnline && m_plusCount == 3)
        consider(m_lastPlus + static_cast<int64_t>(m_s[kSGuard]) * 20);
    return next;
}

// --- Commands -------------------------------------------------------------------

void HayesModem::ExecuteLine(const std::string& line, int64_t nowMs) {
    size_t i = 0;
    Outcome o = Outcome::kOk;
    while (i < line.size()) {
        o = Execute(line, i, nowMs);
        if (o != Outcome::kOk) break;
    }
    if (o == Outcome::kOk) Reply(Result::kOk);
    if (o == Outcome::kError) Reply(Result::kError);
}

// Runs the one command at i and moves i past it and its number, so that ExecuteLine continues at
// the next letter. A command that leaves part of its argument unread would have it run as
// commands.
HayesModem::Outcome HayesModem::Execute(const std::string& line, size_t& i, int64_t nowMs) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
    bool present = false;
    switch (c) {
        case ' ':
            return Outcome::kOk;
        case 'A':
            // A and D use up the rest of the line, so nothing after them is run as a command.
            i = line.size();
            return AnswerCommand(nowMs);
        case 'D': {
            std::string dial = line.substr(i);
            i = line.size();
            return DialCommand(dial, nowMs);
        }
        case 'E': {
            int n = Number(line, i);
            if (n > 1) return Outcome::kError;
            m_echo = n == 1;
            return Outcome::kOk;
        }
        case 'H': {
            int n = Number(line, i);
            if (n > 1) return Outcome::kError;
            if (n == 0) {
                // HangUp is sent when there is a call or a ringing caller; on an idle modem ATH
                // just gives OK. ATH1 is accepted without effect.
                if (m_mode != ModemMode::kCommand || m_ringing) m_sink.HangUp();
                StopRinging();
                m_mode = ModemMode::kCommand;
                m_deadline = -1;
            }
            return Outcome::kOk;
        }
        case 'I':
            return Information(Number(line, i));
        case 'O':
            Number(line, i);
            return OnlineCommand();
        case 'Q': {
            int n = Number(line, i);
            if (n > 1) return Outcome::kError;
            m_quiet = n == 1;
            return Outcome::kOk;
        }
        case 'V': {
            int n = Number(line, i);
            if (n > 1) return Outcome::kError;
            m_verbose = n == 1;
            return Outcome::kOk;
        }
        case 'X': {
            int n = Number(line, i);
            if (n > 4) return Outcome::kError;
            m_x = n;
            return Outcome::kOk;
        }
        case 'Z': {
            Number(line, i);
            // A call in progress ends; a caller still ringing goes on ringing, as on a
            // telephone line, so a reset in a start-up string never turns one away.
            if (m_mode != ModemMode::kCommand) m_sink.HangUp();
            m_mode = ModemMode::kCommand;
            m_deadline = -1;
            // Commands after Z on the same line still run, on top of the restored profile: "ZE0"
            // resets and then turns the echo off.
            Restore(m_profile);
            return Outcome::kOk;
        }
        case 'S':
            return RegisterCommand(line, i);
        case '&':
            return Ampersand(line, i);
        // Settings of a telephone line (speaker, dialling speed, bell modes):
        // accepted, meaning nothing here.
        case 'B':
        case 'C':
        case 'F':
        case 'L':
        case 'M':
        case 'N':
        case 'P':
        case 'T':
        case 'W':
        case 'Y':
            Number(line, i, &present);
            return Outcome::kOk;
        case '\\':
        case '%':
            // These prefixes need a letter after them. It is skipped with its number, so "\N3"
            // passes without effect.
            if (i >= line.size()) return Outcome::kError;
            ++i;
            Number(line, i);
            return Outcome::kOk;
        case '+':
            // Extended commands (AT+MS=...) run to the next ';'.
            while (i < line.size() && line[i] != ';') ++i;
            // Steps over the semicolon, so that commands after it are run.
            if (i < line.size()) ++i;
            return Outcome::kOk;
        default:
            return Outcome::kError;
    }
}

HayesModem::Outcome HayesModem::Ampersand(const std::string& line, size_t& i) {
    if (i >= line.size()) return Outcome::kError;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
    bool present = false;
    // The number is read before the letter is looked at, so it is consumed even for commands that
    // ignore it.
    int n = Number(line, i, &present);
    switch (c) {
        case 'C':
            if (n > 1) return Outcome::kError;
            m_ampC = n;
            return Outcome::kOk;
        case 'D':
            if (n > 3) return Outcome::kError;
            m_ampD = n;
            return Outcome::kOk;
        case 'F':
            if (n != 0) return Outcome::kError;
            FactoryReset();
            return Outcome::kOk;
        case 'W':
            if (n > 1) return Outcome::kError;
            // There is one stored profile: AT&W0 and AT&W1 both write it.
            m_profile = Current();
            return Outcome::kOk;
        case 'V': {
            char text[160];
            std::snprintf(text, sizeof text,
                          "E%d Q%d V%d X%d &C%d &D%d S0=%03d S2=%03d S7=%03d S12=%03d",
                          m_echo ? 1 : 0, m_quiet ? 1 : 0, m_verbose ? 1 : 0, m_x, m_ampC, m_ampD,
                          m_s[0], m_s[kSEscape], m_s[kSCarrierWait], m_s[kSGuard]);
            InfoLine(text);
            return Outcome::kOk;
        }
        // Flow control, stored profiles, line and test settings: accepted.
        case 'K':
        case 'Y':
        case 'S':
        case 'B':
        case 'G':
        case 'J':
        case 'L':
        case 'M':
        case 'N':
        case 'P':
        case 'Q':
        case 'R':
        case 'T':
        case 'X':
        case 'A':
        case 'E':
        case 'H':
        case 'I':
        case 'U':
            return Outcome::kOk;
        default:
            return Outcome::kError;
    }
}

HayesModem::Outcome HayesModem::RegisterCommand(const std::string& line, size_t& i) {
    bool present = false;
    int n = Number(line, i, &present);
    // A register number is required and must lie below kRegisters, which keeps the indexing of m_s
    // below in bounds.
    if (!present || n >= kRegisters) return Outcome::kError;
    if (i < line.size() && line[i] == '?') {
        ++i;
        char text[8];
        // Values are shown with three digits: S7 at 50 reads "050".
        std::snprintf(text, sizeof text, "%03d", m_s[n]);
        InfoLine(text);
        return Outcome::kOk;
    }
    if (i < line.size() && line[i] == '=') {
        ++i;
        int v = Number(line, i, &present);
        // A missing or too large value leaves the register unchanged: "S0=300" is an error and
        // does not wrap round to 44.
        if (!present || v > 255) return Outcome::kError;
        m_s[n] = static_cast<uint8_t>(v);
        return Outcome::kOk;
    }
    return Outcome::kOk;  // ATSn selects a register and does nothing else
}

HayesModem::Outcome HayesModem::DialCommand(const std::string& dial, int64_t nowMs) {
    // A call held in online command mode has to be ended with ATH before another can be dialled.
    if (m_mode != ModemMode::kCommand) return Outcome::kError;
    std::optional<DialTarget> target;
    std::string trimmed;
    for (char ch : dial)
        if (ch != ' ') trimmed += ch;
    // ATDL and ATDTL redial the last target as it was parsed, without asking the dial table again.
    // The whole text must match, so a host name that merely begins with L is not taken for a
    // redial.
    if (trimmed == "L" || trimmed == "l" || trimmed == "TL" || trimmed == "tl") {
        if (m_lastDial.host.empty()) return Outcome::kError;
        target = m_lastDial;
    } else {
        if (trimmed.empty() || trimmed == "T" || trimmed == "P" || trimmed == "t" || trimmed == "p")
            return Outcome::kError;
        target = ParseDialString(dial, m_dialTable);
    }
    if (!target) {
        // Text that names no target gets NO DIALTONE, or NO CARRIER at the X levels without that
        // result. Since the reply is already sent, kNone keeps ExecuteLine from adding another.
        Reply(Result::kNoDialtone);
        return Outcome::kNone;
    }
    StopRinging();
    m_lastDial = *target;
    m_mode = ModemMode::kDialing;
    // S7 counts in seconds: 50 allows 50,000 ms, and 0 is raised to 1 so that the dial does not
    // time out at once.
    m_deadline = nowMs + static_cast<int64_t>(m_s[kSCarrierWait] ? m_s[kSCarrierWait] : 1) * 1000;
    // Called last: Connected and DialFailed are ignored outside kDialing, so the mode must be set
    // in case the sink reports back from within Dial.
    m_sink.Dial(*target);
    return Outcome::kNone;
}

HayesModem::Outcome HayesModem::AnswerCommand(int64_t nowMs) {
    if (m_mode != ModemMode::kCommand) return Outcome::kError;
    if (m_ringing) {
        StopRinging();
        m_sink.Answer();
        StartConnection();
        return Outcome::kNone;
    }
    // Nobody waits: answer the first caller within the carrier wait.
    m_mode = ModemMode::kAnswering;
    // If no caller comes in time, Tick ends the wait with NO CARRIER; IncomingCall answers
    // directly while this mode holds.
    m_deadline = nowMs + static_cast<int64_t>(m_s[kSCarrierWait] ? m_s[kSCarrierWait] : 1) * 1000;
    return Outcome::kNone;
}

HayesModem::Outcome HayesModem::OnlineCommand() {
    if (m_mode != ModemMode::kOnlineCommand) {
        Reply(Result::kNoCarrier);
        return Outcome::kNone;
    }
    m_mode = ModemMode::kOnline;
    m_plusCount = 0;
    // As for a new connection, the line counts as silent, so an escape is possible straight after
    // ATO.
    m_lastDteByte = -1'000'000'000;
    ReplyConnect();
    return Outcome::kNone;
}

HayesModem::Outcome HayesModem::Information(int n) {
    switch (n) {
        case 1:
            InfoLine("000");
            break;  // no stored-profile checksum to give
        case 2:
            break;  // a ROM test that always passes
        default:
            // ATI, ATI0 and numbers above 2 give the identity text.
            InfoLine(m_identity);
            break;
    }
    return Outcome::kOk;
}

}  // namespace ov::modem
