/*
 * Carries a transfer over two descriptors without blocking in Read or Write. Both move what is
 * possible now and return 0 when nothing moves; the caller then sleeps in Wait and tries again.
 * The end of input, a hard error or a hangup sets m_lost, which is not cleared again, and from
 * then on both return 0.
 */
#include "stdio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace ov::xfer {

StdioLine::StdioLine(int in, int out) : m_in(in), m_out(out) {
    if (::isatty(m_in) && ::tcgetattr(m_in, &m_saved) == 0) {
        struct termios raw = m_saved;
        ::cfmakeraw(&raw);
        m_rawTerminal = ::tcsetattr(m_in, TCSANOW, &raw) == 0;
    }
    m_inFlags = ::fcntl(m_in, F_GETFL);
    if (m_inFlags >= 0) ::fcntl(m_in, F_SETFL, m_inFlags | O_NONBLOCK);
    m_terminalOut = ::isatty(m_out) != 0;
    m_outFlags = ::fcntl(m_out, F_GETFL);
    if (m_outFlags >= 0) ::fcntl(m_out, F_SETFL, m_outFlags | O_NONBLOCK);
}

StdioLine::~StdioLine() {
    // The reverse of the constructor's order. If both descriptors share one open terminal,
    // m_outFlags was read after O_NONBLOCK had been set through m_in, so m_inFlags must be
    // restored last.
    if (m_outFlags >= 0) ::fcntl(m_out, F_SETFL, m_outFlags);
    if (m_inFlags >= 0) ::fcntl(m_in, F_SETFL, m_inFlags);
    // TCSADRAIN: what was written still goes out; nothing is thrown away.
    if (m_rawTerminal) ::tcsetattr(m_in, TCSADRAIN, &m_saved);
}

size_t StdioLine::Read(std::span<uint8_t> buffer) {
    if (m_lost) return 0;
    for (;;) {
        ssize_t n = ::read(m_in, buffer.data(), buffer.size());
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        // The buffer must not be empty: a read of 0 bytes counts as the end of input.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_lost = true;
        return 0;
    }
}

size_t StdioLine::Write(std::span<const uint8_t> bytes) {
    if (m_lost || bytes.empty()) return 0;
    for (;;) {
        ssize_t n = ::write(m_out, bytes.data(), bytes.size());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) m_lost = true;
        return 0;
    }
}

size_t StdioLine::Queued() {
    // A terminal's output queue. A pipe's own small capacity already bounds what
    // waits in it, and poll reports when it has room.
    int count = 0;
    if (!m_terminalOut || ::ioctl(m_out, TIOCOUTQ, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}

void StdioLine::Wait(bool wantWrite, int timeoutMs) {
    struct pollfd fds[2] = {{m_in, POLLIN, 0},
                            {m_out, static_cast<short>(wantWrite ? POLLOUT : 0), 0}};
    int count = wantWrite ? 2 : 1;
    // With one descriptor for both directions, a single entry watches for both events.
    if (m_in == m_out) {
        fds[0].events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
        count = 1;
    }
    ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    // A hangup with input still waiting is not yet a loss: Read takes the rest first.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL) && !(fds[0].revents & POLLIN))
        m_lost = true;
}

}  // namespace ov::xfer
