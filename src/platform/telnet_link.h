#pragma once
// The telnet side of a network modem connection, over libtelnet. Bytes from the
// network go in, data for the modem and bytes for the network come out through a
// sink; the time comes in as an argument. No sockets here.
//
// Binary mode is asked for both ways along with suppress-go-ahead; IAC in data is
// doubled on the way out and undoubled on the way in; options we do not know are
// refused. Terminal type ("ANSI") and window size (80 x 25) are given when asked.
// While binary mode is off in a direction, the NVT rules for CR apply to it (CR NUL
// for a bare CR); with it on, every byte passes as it is.
//
// With the automatic protocol the far end decides: when its first bytes start with
// IAC it speaks telnet; when they are data, or nothing comes within the probe time,
// the connection carries raw bytes. Until then data we send goes out as it is, unless
// it holds a byte (IAC, CR) whose meaning depends on the answer; that waits. Once
// telnet is known, data with a CR also waits for the answer to our binary offer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "serial/modem/hayes_modem.h"

struct telnet_t;
union telnet_event_t;

namespace ov::platform {

class TelnetLink {
public:
    enum class Mode : uint8_t { kProbe, kTelnet, kRaw };
    static constexpr int64_t kProbeMs = 1500;

    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Received(std::string_view data) = 0;  // data for the modem
        virtual void Send(std::string_view bytes) = 0;     // bytes for the network
    };

    // answering: we took a call (and offer to echo, as a host does); otherwise we dialled.
    TelnetLink(Sink& sink, modem::LineProtocol protocol, bool answering, int64_t nowMs);
    ~TelnetLink();
    TelnetLink(const TelnetLink&) = delete;
    TelnetLink& operator=(const TelnetLink&) = delete;

    void FromNetwork(std::string_view bytes, int64_t nowMs);
    void SendData(std::string_view data);
    void Tick(int64_t nowMs);
    std::optional<int64_t> NextDeadline() const;

    Mode CurrentMode() const { return m_mode; }
    // Bytes for the far end held back until it is known what it speaks.
    size_t HeldCount() const { return m_held.size(); }
    bool LocalBinary() const { return m_localBinary; }    // we send binary
    bool RemoteBinary() const { return m_remoteBinary; }  // the far end sends binary
    // libtelnet's last error ("" when none); the link keeps going after one.
    const std::string& LastError() const { return m_error; }

private:
    static void OnEvent(telnet_t* t, telnet_event_t* ev, void* self);
    void Event(telnet_event_t& ev);
    void BecomeTelnet();
    void BecomeRaw();
    void Offer();
    void Settled();  // our binary offer answered (or given up on): held data goes
    void ReceiveData(std::string_view data);
    void SendTelnetData(std::string_view data);

    Sink& m_sink;
    telnet_t* m_telnet = nullptr;
    Mode m_mode = Mode::kProbe;
    bool m_answering = false;
    bool m_offered = false;
    bool m_localBinary = false;
    bool m_remoteBinary = false;
    bool m_afterCr = false;        // the last byte received was a CR (NVT rules)
    bool m_binaryPending = false;  // our WILL BINARY awaits its answer
    bool m_inRecv = false;
    int64_t m_probeUntil = 0;
    int64_t m_settleBy = 0;
    std::string m_held;
    std::string m_error;
};

}  // namespace ov::platform
