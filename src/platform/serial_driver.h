#pragma once
// The serial driver interface under the serial channel: one open port, polled.
// Implementations: a termios device, a program on a pseudo-terminal (exec:), and the
// built-in network modem (platform/modem_driver.h). Nothing here blocks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ov::platform {

// Open and settings failures, with the values the channel reports (negative codes of
// the communications driver's contract); kNone is success.
enum class CommError : int {
    kNone = 0,
    kBadId = -1,      // "Invalid or unsupported ID"
    kOpen = -2,       // "Device already open"
    kNotOpen = -3,    // "Device not open"
    kMemory = -4,     // "Unable to allocate queues"
    kDefaults = -5,   // "Error in default parameters"
    kHardware = -10,  // "Hardware not present"
    kByteSize = -11,  // "Invalid byte size"
    kBaudRate = -12,  // "Unsupported baud rate"
};

// The value an int result of the driver's contract carries for error (the channel's
// Open returns a port index, or this negative code).
constexpr int CommCode(CommError error) { return static_cast<int>(error); }

// Line format and flow control, as the channel builds it from its settings.
struct DeviceControl {
    uint32_t baudRate = 9600;  // bits per second (300 .. 115200)
    uint8_t dataBits = 8;      // 5..8
    uint8_t parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;      // 0 one, 1 one and a half, 2 two
    bool rtsCts = false;       // hardware flow in both directions
    bool dsrDtr = false;
    bool xonXoff = false;
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    bool parityCheck = false;
};

// Error flags of CommStatus, as the communications driver reports them.
enum CommErrorFlags : uint8_t {
    kCeRxOver = 0x01,    // receive queue overflow
    kCeOverrun = 0x02,   // the port lost bytes
    kCeRxParity = 0x04,  // parity error
    kCeFrame = 0x08,     // framing error
    kCeBreak = 0x10,     // break received
};

// Modem-status bits, as in the 8250 modem-status register. The delta bits tell that
// the line changed since the previous ModemStatus call.
enum ModemStatusBits : uint8_t {
    kMsrDeltaCts = 0x01,
    kMsrDeltaDsr = 0x02,
    kMsrDeltaCarrier = 0x08,
    kMsrCts = 0x10,
    kMsrDsr = 0x20,
    kMsrTrailingRing = 0x04,
    kMsrRing = 0x40,
    kMsrCarrier = 0x80,
};

struct CommStatus {
    uint8_t errorFlags = 0;  // overrun, parity, framing, ... since the last status read
    int receiveCount = 0;    // bytes waiting in the receive queue
    int transmitCount = 0;   // bytes not yet sent
};

class SerialDriver {
public:
    virtual ~SerialDriver() = default;

    // Applies a line format: CommError::kNone on success.
    virtual CommError SetState(const DeviceControl& dc) = 0;
    virtual DeviceControl GetState() const = 0;

    // Non-blocking read of up to size bytes: the count read (0 when nothing waits),
    // or minus the count when an error came with the bytes.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // Non-blocking write: the count accepted (0 when the transmit queue is full).
    virtual int Write(const uint8_t* bytes, int count) = 0;
    // Reads and clears the error flags and returns the queue counts.
    virtual CommStatus Status() = 0;

    virtual void FlushReceive() = 0;
    virtual void FlushTransmit() = 0;
    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    // The modem-status register (ModemStatusBits), or -1 when the driver has none.
    virtual int ModemStatus() = 0;

    // Descriptor for poll(2), -1 when there is none: POLLIN when bytes arrive (the
    // main loop's wait), POLLOUT when a full transmit queue has room again (a sender
    // whose Write returned 0 waits on it, with its own bound).
    virtual int PollDescriptor() const = 0;
};

// Opens the driver for a port-map entry:
//   "/dev/ttyS0", "/dev/ttyUSB0", ...  a serial device through termios
//   "exec:COMMAND"                    COMMAND under /bin/sh -c on a pseudo-terminal
//   "modem" (or "modem:OPTIONS")      the built-in network modem, once registered
//                                     (RegisterNetworkModem)
// The port starts at 9600 8N1 without flow control, DTR and RTS raised.
// On failure returns null and sets error: kHardware for an empty entry, a missing
// device or no modem; kOpen for a port another program (or this one) holds; kBadId
// for an entry of no known form or a device that is no serial port. detail, when
// given, receives the system's reason.
std::unique_ptr<SerialDriver> OpenSerialDriver(const std::string& entry, CommError& error,
                                               std::string* detail = nullptr);

// True for a port-map entry that names the built-in network modem ("modem", "modem:...").
bool IsNetworkModemEntry(const std::string& entry);

// The built-in network modem's constructor, installed by the modem's own library so
// that this layer does not depend on it. options is the text after "modem:" ("" for
// plain "modem"). Null uninstalls it.
using ModemDriverFactory =
    std::function<std::unique_ptr<SerialDriver>(const std::string& options, CommError& error)>;
void RegisterModemDriver(ModemDriverFactory factory);

// Checks a line format the way every driver does: kNone, kBaudRate (a rate the
// line cannot run), kByteSize (data bits outside 5..8) or kDefaults (parity
// above 4, stop bits above 2).
CommError ValidateDeviceControl(const DeviceControl& dc);

}  // namespace ov::platform
