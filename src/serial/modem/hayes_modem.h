#pragma once
// A Hayes-compatible modem whose line is a network connection. This is the logic
// only: the owner feeds it the bytes the terminal (the DTE) sends, the events of the
// line (connected, data, closed, a caller waiting) and the time, and it answers
// through a sink with bytes for the DTE, bytes for the line and line actions (dial,
// answer, hang up). It does no I/O and reads no clock.
//
// Like a modem on a telephone line, it can be called at any time: the owner keeps the
// line reachable for as long as the modem exists, every caller rings (RING, and the
// ring indicator), and S0 only decides whether the modem answers by itself; with S0=0
// the terminal answers with ATA.
//
// Command state: "AT" (either case, anything before it dropped) starts a command
// line, CR ends it, backspace edits it; commands chain ("AT&C1&D2Q0"). "A/" repeats
// the last line. Data state: bytes pass unchanged both ways; "+++" with the guard
// time before and after returns to command state with the connection kept.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::modem {

// How the line should speak to the far end.
enum class LineProtocol : uint8_t {
    kAuto,    // telnet when the far end negotiates, else raw bytes
    kTelnet,  // telnet from the first byte ("telnet:" before the address)
    kRaw,     // bytes as they are ("raw:" before the address)
};

struct DialTarget {
    std::string host;
    uint16_t port = 23;
    LineProtocol protocol = LineProtocol::kAuto;
};

// Numeric result codes (ATV0). The CONNECT codes with a rate come from RateCode.
enum class Result : uint8_t {
    kOk = 0,
    kConnect = 1,
    kRing = 2,
    kNoCarrier = 3,
    kError = 4,
    kNoDialtone = 6,
    kBusy = 7,
    kNoAnswer = 8,
};

// What the modem asks of its line. Every call is a request the owner carries out and
// answers later through the modem's line events.
class ModemSink {
public:
    virtual ~ModemSink() = default;
    virtual void ToDte(std::string_view bytes) = 0;   // result codes, echo, received data
    virtual void ToLine(std::string_view bytes) = 0;  // data for the connection
    virtual void Dial(const DialTarget& target) = 0;  // answer with Connected/DialFailed
    virtual void Answer() = 0;                        // take the waiting caller
    virtual void HangUp() = 0;                        // drop connection and waiting caller
};

enum class ModemMode : uint8_t {
    kCommand,        // no connection
    kDialing,        // waiting for Connected or DialFailed
    kAnswering,      // ATA with nobody waiting: a caller within S7 seconds connects
    kOnline,         // data state
    kOnlineCommand,  // command state with the connection kept (after +++)
};

class HayesModem {
public:
    static constexpr size_t kMaxCommandLine = 255;  // longer lines answer ERROR
    static constexpr int kRegisters = 64;
    static constexpr int kMaxRings = 30;  // a caller left ringing this long is dropped
    static constexpr int64_t kRingPeriodMs = 6000;
    static constexpr int64_t kRingOnMs = 2000;

    // Dial-table lookup: the address for a phone number given as its digits only.
    using DialTable = std::function<std::optional<std::string>(const std::string& digits)>;

    explicit HayesModem(ModemSink& sink);

    // The DTE's rate, reported in CONNECT.
    void SetRate(uint32_t bitsPerSecond) { m_rate = bitsPerSecond; }
    void SetDialTable(DialTable table) { m_dialTable = std::move(table); }
    // Sets a register in the stored profile (what ATZ restores) and in use now; a
    // standalone modem answers callers from the start this way (S0).
    void SetProfileRegister(int n, uint8_t value);
    // ATI's identification text.
    void SetIdentity(std::string text) { m_identity = std::move(text); }

    // Bytes the DTE sent, at time nowMs (any monotonic milliseconds).
    void DteBytes(std::string_view bytes, int64_t nowMs);
    // DTR from the DTE.
    void SetDtr(bool on, int64_t nowMs);

    // Line events.
    void Connected(int64_t nowMs);
    void DialFailed(Result result, int64_t nowMs);
    void LineBytes(std::string_view bytes, int64_t nowMs);
    void RemoteClosed(int64_t nowMs);
    // A caller connected to the listener. False: the modem is busy, turn them away.
    bool IncomingCall(int64_t nowMs);
    // The waiting caller left before being answered.
    void CallerGone(int64_t nowMs);

    // Runs what is due by nowMs (escape guard, rings, dial and answer timeouts).
    void Tick(int64_t nowMs);
    // When Tick should next run, or nullopt when nothing waits on time.
    std::optional<int64_t> NextDeadline() const;

    ModemMode Mode() const { return m_mode; }
    // Line bytes are welcome only in data state; the owner leaves them in the
    // connection otherwise.
    bool WantsLineData() const { return m_mode == ModemMode::kOnline; }
    bool Carrier() const;
    bool Ringing() const { return m_ringing && m_ringOn; }
    bool Dtr() const { return m_dtr; }
    uint8_t Register(int n) const { return n >= 0 && n < kRegisters ? m_s[n] : 0; }
    bool Echo() const { return m_echo; }
    bool Verbose() const { return m_verbose; }
    bool Quiet() const { return m_quiet; }
    int ExtendedLevel() const { return m_x; }
    int CarrierMode() const { return m_ampC; }
    int DtrMode() const { return m_ampD; }
    const DialTarget& LastDial() const { return m_lastDial; }

private:
    enum class Outcome : uint8_t { kOk, kError, kNone };

    void CommandByte(char c, int64_t nowMs);
    void OnlineBytes(std::string_view bytes, int64_t nowMs);
    void ExecuteLine(const std::string& line, int64_t nowMs);
    Outcome Execute(const std::string& line, size_t& i, int64_t nowMs);
    Outcome Ampersand(const std::string& line, size_t& i);
    Outcome RegisterCommand(const std::string& line, size_t& i);
    Outcome DialCommand(const std::string& dial, int64_t nowMs);
    Outcome Information(int n);
    Outcome AnswerCommand(int64_t nowMs);
    Outcome OnlineCommand();

    void Reply(Result r);
    void ReplyConnect();
    void InfoLine(std::string_view text);
    void StartConnection();
    void EndConnection(Result r);
    void StopRinging();
    void FactoryReset();

    // What ATZ restores and AT&W stores.
    struct Profile {
        std::array<uint8_t, kRegisters> s{};
        bool echo = true, verbose = true, quiet = false;
        int x = 4, ampC = 1, ampD = 2;
    };
    Profile Current() const;
    void Restore(const Profile& p);
    static Profile Factory();

    ModemSink& m_sink;
    Profile m_profile;
    DialTable m_dialTable;
    std::string m_identity = "Orvane network modem";
    uint32_t m_rate = 9600;

    ModemMode m_mode = ModemMode::kCommand;
    std::array<uint8_t, kRegisters> m_s{};
    bool m_echo = true;
    bool m_verbose = true;
    bool m_quiet = false;
    int m_x = 4;
    int m_ampC = 1;
    int m_ampD = 2;
    bool m_dtr = true;

    // Command line assembly: 0 waiting for 'A', 1 after 'A', 2 collecting.
    int m_attention = 0;
    std::string m_line;
    bool m_overflow = false;
    std::string m_lastLine;
    DialTarget m_lastDial;

    int64_t m_deadline = -1;  // dial or answer timeout

    // Escape detection in data state.
    int64_t m_lastDteByte = -1'000'000'000;
    int m_plusCount = 0;
    int64_t m_lastPlus = 0;

    // Ringing.
    bool m_ringing = false;
    bool m_ringOn = false;
    int64_t m_nextRing = 0;
    int64_t m_ringOff = 0;
};

// The numeric code of "CONNECT <rate>", 1 (plain CONNECT) for a rate without one.
int RateCode(uint32_t rate);
// The words of a result ("NO CARRIER").
std::string_view ResultText(Result r);
// Splits a dial string (what follows ATD) into a target. Numbers are looked up in
// the table (digits only); nullopt for an empty string or an unlisted number.
std::optional<DialTarget> ParseDialString(std::string_view dial,
                                          const HayesModem::DialTable& table);

}  // namespace ov::modem
