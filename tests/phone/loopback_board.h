#pragma once
// A board on 127.0.0.1 for dialling tests: it greets every caller and keeps the call
// until the test hangs it up (or the hold time runs out, for a caller the test cannot
// reach), so how long the dialer takes to count a connection never decides a test.
// It counts its callers: a dialer that called twice shows.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/free_port.h"

namespace ov::phone::testing {

class LoopbackBoard {
public:
    explicit LoopbackBoard(std::chrono::milliseconds hold = std::chrono::seconds(30))
        : m_hold(hold) {
        const uint16_t port = ov::test::FreePort(m_socket);
        if (port == 0 || ::listen(m_socket, 4) != 0) return;
        m_port = port;
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackBoard() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_socket >= 0) ::close(m_socket);
    }
    LoopbackBoard(const LoopbackBoard&) = delete;
    LoopbackBoard& operator=(const LoopbackBoard&) = delete;

    int Port() const { return m_port; }
    int Callers() const { return m_callers; }
    // Ends the call in progress (and the calls of later callers at once).
    void HangUp() { m_hangUp = true; }

private:
    void Serve() {
        using Clock = std::chrono::steady_clock;
        int caller = -1;
        Clock::time_point until{};
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const int fd = ::accept(m_socket, nullptr, nullptr);
                if (fd >= 0) {
                    ++m_callers;
                    if (caller >= 0) ::close(caller);
                    caller = fd;
                    until = Clock::now() + m_hold;
                    ::send(caller, "Welcome\r\n", 9, MSG_NOSIGNAL);
                }
            }
            if (caller >= 0 && (m_hangUp || Clock::now() >= until)) {
                ::close(caller);
                caller = -1;
            }
        }
        if (caller >= 0) ::close(caller);
    }

    std::chrono::milliseconds m_hold;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<int> m_callers{0};
    std::atomic<bool> m_hangUp{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace ov::phone::testing
