/*
 * Drives a real serial device through termios without blocking. Open claims the device, saves its
 * settings and applies the defaults; the destructor puts the saved settings back. Line errors come
 * from the kernel's running counters: CollectLineErrors compares them with the last snapshot and
 * gathers flags in m_errorFlags until Status hands them over and clears them. ModemStatus shares
 * that snapshot but is the one to advance its ring count.
 */
#include "platform/serial_termios.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov::platform {

namespace {

struct RateCode {
    uint32_t rate;
    speed_t code;
};

constexpr RateCode kRates[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Exact matches only: 9600 gives B9600, while 9601 is refused and code is left as it was.
bool RateToCode(uint32_t rate, speed_t& code) {
    for (const RateCode& r : kRates)
        if (r.rate == rate) {
            code = r.code;
            return true;
        }
    return false;
}

CommError ErrorForOpen(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return CommError::kHardware;
        // EBUSY is how a device under TIOCEXCL refuses an open; EWOULDBLOCK is how flock reports a
        // lock held elsewhere.
        case EBUSY:
        case EWOULDBLOCK:
            return CommError::kOpen;
        default:
            return CommError::kBadId;
    }
}

void Fail(CommError& error, CommError code, std::string* detail, int err) {
    error = code;
    if (detail) *detail = std::strerror(err);
}

}  // namespace

// Needs no open device, so other drivers can call it too. The rate is checked first: a format with
// both a bad rate and bad data bits reports kBaudRate.
CommError ValidateDeviceControl(const DeviceControl& dc) {
    speed_t code;
    if (!RateToCode(dc.baudRate, code)) return CommError::kBaudRate;
    if (dc.dataBits < 5 || dc.dataBits > 8) return CommError::kByteSize;
    if (dc.parity > 4 || dc.stopBits > 2) return CommError::kDefaults;
    return CommError::kNone;
}

std::unique_ptr<TermiosSerialDriver> TermiosSerialDriver::Open(const std::string& path,
                                                               CommError& error,
                                                               std::string* detail) {
    error = CommError::kNone;
    // O_NONBLOCK keeps open from waiting for carrier, O_NOCTTY keeps the line from becoming our
    // controlling terminal, and O_CLOEXEC keeps started programs from inheriting the descriptor
    // and the lock with it.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, ErrorForOpen(errno), detail, errno);
        return nullptr;
    }
    // flock holds against every other open (root included, and this process too);
    // TIOCEXCL makes the kernel refuse further opens of the device to others.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Runs before close, which may change errno.
        Fail(error, ErrorForOpen(errno), detail, errno);
        ::close(fd);
        return nullptr;
    }
    // From here the driver owns fd, so the early returns below close it through the destructor.
    std::unique_ptr<TermiosSerialDriver> d(new TermiosSerialDriver(fd));
    if (::tcgetattr(fd, &d->m_saved) != 0) {
        Fail(error, CommError::kBadId, detail, errno);
        return nullptr;
    }
    // Tells the destructor that m_saved holds real settings; without it a failed tcgetattr would
    // lead to writing back unread ones.
    d->m_haveSaved = true;
    ::ioctl(fd, TIOCEXCL);
    const CommError rc = d->SetState(DeviceControl{});
    if (rc != CommError::kNone) {
        Fail(error, rc, detail, errno);
        return nullptr;
    }
    d->SetDtr(true);
    d->SetRts(true);
    // The counters run on from before this open, so the present values are the baseline and old
    // errors are not reported as new. A driver without TIOCGICOUNT just goes without error flags.
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) == 0)
        d->m_counters = counters;
    else
        d->m_haveCounters = false;
    return d;
}

TermiosSerialDriver::~TermiosSerialDriver() {
    if (m_fd < 0) return;
    ::tcflush(m_fd, TCIOFLUSH);
    if (m_haveSaved) {
        // HUPCL stays as we set it, so closing drops DTR and hangs up the modem.
        m_saved.c_cflag |= HUPCL;
        ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
}

// Builds the new settings from the current ones without touching the device. Expects a validated
// format.
termios TermiosSerialDriver::LineTermios(const termios& base, const DeviceControl& dc) {
    termios t = base;
    ::cfmakeraw(&t);
    // The base may carry an earlier format, so every bit chosen below is cleared first; otherwise
    // a change from 7E2 to 8N1 would keep the second stop bit.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // 8 data bits give index 3, CS8. CLOCAL makes the terminal layer ignore carrier, so the line
    // stays usable before a modem connects.
    t.c_cflag |= kSizes[(dc.dataBits - 5) & 3] | CREAD | CLOCAL | HUPCL;
    switch (dc.parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without.
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;  // mark
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;  // space
        default:
            break;
    }
    // Linux has no 1.5 stop bits setting; CSTOPB gives 1.5 at 5 data bits on the UART
    // and 2 otherwise, as the old driver did.
    if (dc.stopBits != 0) t.c_cflag |= CSTOPB;
    // DSR/DTR flow has no termios setting on Linux; dsrDtr is kept in the state only.
    if (dc.rtsCts) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    if (dc.xonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = static_cast<cc_t>(dc.xonChar);
        t.c_cc[VSTOP] = static_cast<cc_t>(dc.xoffChar);
    }
    if (dc.parityCheck && dc.parity != 0) t.c_iflag |= INPCK;
    // With both zero a read returns at once with whatever has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t code = B9600;
    RateToCode(dc.baudRate, code);
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    return t;
}

// m_state changes only after the device has taken the format, so GetState keeps reporting the last
// one that succeeded.
CommError TermiosSerialDriver::SetState(const DeviceControl& dc) {
    const CommError rc = ValidateDeviceControl(dc);
    if (rc != CommError::kNone) return rc;
    termios base{};
    if (::tcgetattr(m_fd, &base) != 0) return CommError::kNotOpen;
    termios t = LineTermios(base, dc);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) return CommError::kDefaults;
    // tcsetattr succeeds when any part was applied; a rate the hardware refused shows
    // only on reading back.
    termios check{};
    if (::tcgetattr(m_fd, &check) == 0 && ::cfgetospeed(&check) != ::cfgetospeed(&t))
        return CommError::kBaudRate;
    m_state = dc;
    return CommError::kNone;
}

void TermiosSerialDriver::CollectLineErrors() {
    if (!m_haveCounters) return;
    serial_icounter_struct now{};
    if (::ioctl(m_fd, TIOCGICOUNT, &now) != 0) {
        m_haveCounters = false;
        return;
    }
    // The counters only grow, so any difference means a new error; the flags are OR-ed in and add
    // up until Status reads them.
    if (now.overrun != m_counters.overrun) m_errorFlags |= kCeOverrun;
    if (now.buf_overrun != m_counters.buf_overrun) m_errorFlags |= kCeRxOver;
    if (now.parity != m_counters.parity) m_errorFlags |= kCeRxParity;
    if (now.frame != m_counters.frame) m_errorFlags |= kCeFrame;
    if (now.brk != m_counters.brk) m_errorFlags |= kCeBreak;
    // The ring count is ModemStatus's to compare: a read between two status readings
    // must not take a short ring away from it.
    const int rings = m_counters.rng;
    m_counters = now;
    m_counters.rng = rings;
}

int TermiosSerialDriver::Read(uint8_t* buffer, int size) {
    if (size <= 0) return 0;
    ssize_t n;
    do n = ::read(m_fd, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;  // EAGAIN: nothing waits; EIO: the other side hung up
    // The sign tells whether these bytes raised a new flag: 12 bytes with a first framing error
    // return -12. The flag itself stays for Status.
    uint8_t before = m_errorFlags;
    CollectLineErrors();
    return m_errorFlags != before ? -static_cast<int>(n) : static_cast<int>(n);
}

int TermiosSerialDriver::Write(const uint8_t* bytes, int count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = ::write(m_fd, bytes, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int>(n);
}

CommStatus TermiosSerialDriver::Status() {
    // Collected before the copy, so errors since the last Read are in this report as well.
    CollectLineErrors();
    CommStatus s;
    s.errorFlags = m_errorFlags;
    m_errorFlags = 0;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) == 0) s.receiveCount = n;
    n = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &n) == 0) s.transmitCount = n;
    return s;
}

void TermiosSerialDriver::FlushReceive() { ::tcflush(m_fd, TCIFLUSH); }
void TermiosSerialDriver::FlushTransmit() { ::tcflush(m_fd, TCOFLUSH); }

void TermiosSerialDriver::SetDtr(bool on) {
    // TIOCMBIS and TIOCMBIC change just the bits given, so RTS keeps its level.
    int bits = TIOCM_DTR;
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void TermiosSerialDriver::SetRts(bool on) {
    int bits = TIOCM_RTS;
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

// Puts the line levels in the high four bits, then adds change bits by comparing with the previous
// call. Each call becomes the reference for the next, so a change is reported once.
int TermiosSerialDriver::ModemStatus() {
    int lines = 0;
    if (::ioctl(m_fd, TIOCMGET, &lines) != 0) return -1;
    int msr = 0;
    if (lines & TIOCM_CTS) msr |= kMsrCts;
    if (lines & TIOCM_DSR) msr |= kMsrDsr;
    if (lines & TIOCM_RNG) msr |= kMsrRing;
    if (lines & TIOCM_CAR) msr |= kMsrCarrier;
    if (m_lastLines >= 0) {
        // Levels going from 0x30 to 0xB0 differ in 0x80, carrier, and the result is 0xB8.
        int changed = msr ^ m_lastLines;
        if (changed & kMsrCts) msr |= kMsrDeltaCts;
        if (changed & kMsrDsr) msr |= kMsrDeltaDsr;
        if (changed & kMsrCarrier) msr |= kMsrDeltaCarrier;
        // The trailing edge of a ring: the indicator went off since the last look.
        if ((m_lastLines & kMsrRing) && !(msr & kMsrRing)) msr |= kMsrTrailingRing;
    }
    if (m_haveCounters) {
        serial_icounter_struct now{};
        // Rings shorter than the polling interval still count.
        if (::ioctl(m_fd, TIOCGICOUNT, &now) == 0 && now.rng != m_counters.rng) {
            // While the indicator is still on, the ring has not ended; its trailing edge is then
            // found by the level comparison of a later call.
            if (!(msr & kMsrRing)) msr |= kMsrTrailingRing;
            m_counters.rng = now.rng;
        }
    }
    // Keeps the levels alone, 0xB8 becoming 0xB0, so old change bits never enter the next
    // comparison.
    m_lastLines = msr & 0xF0;
    return msr;
}

}  // namespace ov::platform
