#pragma once
// A board on 127.0.0.1 for dialling tests: it greets every caller and keeps the call
// until the test hangs it up (or the hold time runs out, for a caller the test cannot
// reach), so how long the dialer takes to count a connection never decides a test.
// It counts its callers (a dialer that called twice shows), notes when it took the
// first one, and keeps what its callers sent with the moment each part arrived.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/free_port.h"

namespace ov::phone::testing {

class LoopbackBoard {
public:
    using Clock = std::chrono::steady_clock;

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

    // What the board sends a caller the moment it takes the call (before the first).
    void SetGreeting(std::string greeting) {
        const std::lock_guard lock(m_mutex);
        m_greeting = std::move(greeting);
    }
    // When the first caller was taken.
    std::optional<Clock::time_point> Accepted() const {
        const std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    // Everything the callers sent, in order.
    std::string Received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }
    // When what the callers sent first held text, or nothing yet.
    std::optional<Clock::time_point> ReceivedAt(std::string_view text) const {
        const std::lock_guard lock(m_mutex);
        const size_t at = m_received.find(text);
        if (at == std::string::npos) return std::nullopt;
        for (const auto& [size, when] : m_arrivals)
            if (size >= at + text.size()) return when;
        return std::nullopt;
    }

private:
    void Serve() {
        int caller = -1;
        Clock::time_point until{};
        while (!m_stop) {
            pollfd p[2] = {{m_socket, POLLIN, 0}, {caller, POLLIN, 0}};
            if (::poll(p, caller >= 0 ? 2 : 1, 20) <= 0) {
                // Nothing arrived; the hold time and a hang-up are looked at below.
            } else if (p[0].revents & POLLIN) {
                const int fd = ::accept(m_socket, nullptr, nullptr);
                if (fd >= 0) {
                    ++m_callers;
                    if (caller >= 0) ::close(caller);
                    caller = fd;
                    until = Clock::now() + m_hold;
                    std::string greeting;
                    {
                        const std::lock_guard lock(m_mutex);
                        if (!m_accepted) m_accepted = Clock::now();
                        greeting = m_greeting;
                    }
                    ::send(caller, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                }
            } else if (caller >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                char buffer[512];
                const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
                if (n > 0) {
                    const std::lock_guard lock(m_mutex);
                    m_received.append(buffer, static_cast<size_t>(n));
                    m_arrivals.emplace_back(m_received.size(), Clock::now());
                } else {
                    ::close(caller);
                    caller = -1;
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
    mutable std::mutex m_mutex;
    std::string m_greeting = "Welcome\r\n";
    std::optional<Clock::time_point> m_accepted;
    std::string m_received;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals;  // size after, time
};

}  // namespace ov::phone::testing
