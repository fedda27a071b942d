// ovmodem: the network modem for other programs. The DTE is a pseudo-terminal, a
// serial port or standard input and output; the modem dials and answers over TCP.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/modem_driver.h"
#include "platform/port_map.h"
#include "platform/serial_termios.h"

namespace {

using ov::platform::SerialDriver;

constexpr const char* kUsage =
    "usage: ovmodem (--pty | --device PATH | --stdio) [--listen [HOST:]PORT] [--ports FILE]\n"
    "  --pty            serve a new pseudo-terminal; its name is printed\n"
    "  --device PATH    serve a serial port (the DTE's DTR arrives as our DSR)\n"
    "  --stdio          the DTE is standard input and output\n"
    "  --listen ADDR    answer callers on ADDR (default 127.0.0.1) after one ring\n"
    "  --ports FILE     take LISTEN and the DIAL table from a port map\n";

// The handlers in main only set this flag, and Serve tests it before each pass. A signal also
// breaks poll off with EINTR, so the test follows soon; otherwise the poll timeout, at most 1000
// ms, bounds the delay.
volatile sig_atomic_t g_stop = 0;

// The DTE end: bytes from and to the terminal program.
class Dte {
public:
    virtual ~Dte() = default;
    virtual int Read(uint8_t* b, int n) = 0;         // >0 bytes, 0 none, -1 gone
    virtual int Write(const uint8_t* b, int n) = 0;  // accepted, -1 gone
    virtual int InFd() const = 0;
    virtual int OutFd() const = 0;
    // With these defaults a DTE without control lines counts as ready throughout: carrier changes
    // go nowhere, and the modem's DTR drops only at the end of input.
    virtual void Carrier(bool) {}
    virtual bool Dtr() { return true; }
};

// Closes only m_keep; m_in and m_out, which may be one descriptor, stay open. Both are made
// non-blocking because Serve reads and writes without looking at poll's results, and a blocking
// call would stall the other direction too.
class FdDte : public Dte {
public:
    FdDte(int in, int out, int keep = -1) : m_in(in), m_out(out), m_keep(keep) {
        ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
    }
    ~FdDte() override {
        if (m_keep >= 0) ::close(m_keep);
    }
    int Read(uint8_t* b, int n) override {
        ssize_t r = ::read(m_in, b, static_cast<size_t>(n));
        if (r > 0) return static_cast<int>(r);
        // Nothing to read yet, or an interrupted read, is 0. A read of 0 bytes is the end of input
        // and falls through to -1, like a hard error.
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        return -1;
    }
    int Write(const uint8_t* b, int n) override {
        ssize_t r = ::write(m_out, b, static_cast<size_t>(n));
        if (r >= 0) return static_cast<int>(r);
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    }
    int InFd() const override { return m_in; }
    int OutFd() const override { return m_out; }

private:
    int m_in, m_out, m_keep;
};

class DeviceDte : public Dte {
public:
    explicit DeviceDte(std::unique_ptr<ov::platform::TermiosSerialDriver> d) : m_d(std::move(d)) {}
    int Read(uint8_t* b, int n) override {
        int r = m_d->Read(b, n);
        // A negative count is turned into its size, so -5 becomes 5 bytes, and Serve does not see
        // the end of input from a device.
        return r < 0 ? -r : r;
    }
    int Write(const uint8_t* b, int n) override { return m_d->Write(b, n); }
    int InFd() const override { return m_d->PollDescriptor(); }
    int OutFd() const override { return m_d->PollDescriptor(); }
    // Across a null-modem cable our DTR is the DTE's carrier and its DTR our DSR.
    void Carrier(bool on) override { m_d->SetDtr(on); }
    bool Dtr() override {
        int msr = m_d->ModemStatus();
        // A negative status counts as DTR on, so lines that give no reading do not hang up the
        // call.
        return msr < 0 || (msr & ov::platform::kMsrDsr) != 0;
    }

private:
    std::unique_ptr<ov::platform::TermiosSerialDriver> m_d;
};

// Returns null on failure, with errno left for main's message.
std::unique_ptr<Dte> OpenPty() {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return nullptr;
    const char* name = ::ptsname(master);
    if (!name) return nullptr;
    // Our own open of the slave keeps the master readable while no program holds it.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return nullptr;
    // Raw mode keeps the terminal layer from echoing the modem's output back to it and from
    // translating line ends. The settings belong to the terminal, so they also hold for the
    // program that opens it later.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    std::printf("%s\n", name);
    // Standard output may be a pipe, which is buffered; a caller waiting there for the name would
    // otherwise not get it while Serve runs.
    std::fflush(stdout);
    return std::make_unique<FdDte>(master, master, slave);
}

// Moves bytes between the DTE and the modem until the DTE goes or a signal stops us.
int Serve(Dte& dte, SerialDriver& modem) {
    // One pending buffer per direction holds back a fast sender. toModem is refilled only once it
    // is empty; toDte takes another read while it is below 8192 bytes, so it holds at most 8191 +
    // 8192 = 16383.
    std::string toDte, toModem;
    uint8_t buffer[8192];
    bool dtr = true, carrier = false, inOpen = true;
    while (!g_stop) {
        // poll skips an entry whose descriptor is -1, so each one is watched only while this pass
        // could use it. Watching input that will not be read yet would make poll return at once,
        // over and over.
        pollfd p[3] = {{inOpen && toModem.empty() ? dte.InFd() : -1, POLLIN, 0},
                       {toDte.empty() ? -1 : dte.OutFd(), POLLOUT, 0},
                       {toDte.size() < sizeof buffer ? modem.PollDescriptor() : -1, POLLIN, 0}};
        // Short waits while bytes are refused or the device's lines are watched.
        int timeout = !toModem.empty() ? 10 : (dynamic_cast<DeviceDte*>(&dte) ? 100 : 1000);
        if (::poll(p, 3, timeout) < 0 && errno != EINTR) return 1;
        if (inOpen && toModem.empty()) {
            int n = dte.Read(buffer, sizeof buffer);
            if (n < 0) {
                inOpen = false;  // end of input: hang up and finish
                // Input is read only when toModem is empty, so the modem has accepted everything
                // the DTE sent before DTR drops.
                modem.SetDtr(false);
            } else if (n > 0) {
                toModem.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
            }
        }
        if (!toModem.empty()) {
            int n = modem.Write(reinterpret_cast<const uint8_t*>(toModem.data()),
                                static_cast<int>(toModem.size()));
            // The modem may take only part: if it accepts 300 of 1000 bytes, the other 700 stay at
            // the front for the next pass, in order.
            toModem.erase(0, static_cast<size_t>(n));
        }
        if (toDte.size() < sizeof buffer) {
            int n = modem.Read(buffer, sizeof buffer);
            toDte.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        if (!toDte.empty()) {
            int n = dte.Write(reinterpret_cast<const uint8_t*>(toDte.data()),
                              static_cast<int>(toDte.size()));
            if (n < 0) return 0;
            toDte.erase(0, static_cast<size_t>(n));
        }
        bool nowDtr = dte.Dtr();
        // Only changes are passed on. After the end of input DTR must stay down, and a DTE that
        // still reports it on must not raise it again.
        if (nowDtr != dtr && inOpen) modem.SetDtr(nowDtr);
        dtr = nowDtr;
        bool nowCarrier = (modem.ModemStatus() & ov::platform::kMsrCarrier) != 0;
        // Starts from no carrier, which matches the SetDtr(false) main does on a device before
        // Serve runs.
        if (nowCarrier != carrier) dte.Carrier(nowCarrier);
        carrier = nowCarrier;
        // After the end of input the loop runs on until the modem's pending output has reached the
        // DTE.
        if (!inOpen && toDte.empty()) return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty mode doubles as the error mark: an option without its value clears it, and the
    // usage text follows with exit code 2. If several modes are given, the last one counts.
    std::string mode, device, listen, ports;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--pty" || a == "--stdio") {
            mode = a;
        } else if (a == "--device") {
            mode = a;
            if (!value(device)) mode.clear();
        } else if (a == "--listen") {
            if (!value(listen)) mode.clear(), i = argc;
        } else if (a == "--ports") {
            if (!value(ports)) mode.clear(), i = argc;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "ovmodem: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (mode.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Writing to a closed pipe then fails with EPIPE instead of killing the process; FdDte::Write
    // returns -1 and Serve ends with 0.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });

    ov::platform::NetworkModemConfig config;
    if (!ports.empty()) {
        ov::platform::PortMap map;
        std::string error;
        // A failed load is reported but does not stop the program; the settings are then taken
        // from whatever the map holds.
        if (!map.Load(ports, &error)) std::fprintf(stderr, "ovmodem: %s\n", error.c_str());
        config.listen = map.ListenAddress();
        for (const auto& [number, address] : map.DialTable()) config.dial[number] = address;
    }
    if (!listen.empty()) {
        std::string host, port;
        // The split only checks the form; host and port are dropped and the text is passed on
        // whole. Coming after --ports, it replaces the map's listen address, and only here is
        // answering after one ring set.
        if (!ov::platform::SplitHostPort(listen, host, port)) {
            std::fprintf(stderr, "ovmodem: --listen wants [HOST:]PORT, not %s\n", listen.c_str());
            return 2;
        }
        config.listen = listen;
        config.autoAnswerRings = 1;
    }

    std::unique_ptr<Dte> dte;
    if (mode == "--stdio") {
        dte = std::make_unique<FdDte>(0, 1);
    } else if (mode == "--pty") {
        dte = OpenPty();
    } else {
        ov::platform::CommError error = ov::platform::CommError::kNone;
        std::string detail;
        auto d = ov::platform::TermiosSerialDriver::Open(device, error, &detail);
        if (d) {
            ov::platform::DeviceControl dc;
            dc.baudRate = 115200;
            dc.rtsCts = true;
            d->SetState(dc);
            d->SetDtr(false);  // no carrier yet
            dte = std::make_unique<DeviceDte>(std::move(d));
        } else {
            std::fprintf(stderr, "ovmodem: %s: %s\n", device.c_str(), detail.c_str());
            return 1;
        }
    }
    // Only a failed OpenPty gets here with null, since a device that cannot be opened has already
    // returned above.
    if (!dte) {
        std::fprintf(stderr, "ovmodem: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    ov::platform::CommError error = ov::platform::CommError::kNone;
    std::string detail;
    std::unique_ptr<SerialDriver> modem = ov::platform::OpenNetworkModem(config, error, &detail);
    if (!modem) {
        std::fprintf(stderr, "ovmodem: %s\n", detail.c_str());
        return 1;
    }
    ov::platform::DeviceControl dc;
    dc.baudRate = 57600;
    modem->SetState(dc);
    return Serve(*dte, *modem);
}
