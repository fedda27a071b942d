#pragma once
// Helpers for the network modem's tests: programs run as peers with pipes to them,
// and a modem driver driven the way the main loop drives it.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/serial_driver.h"

extern char** environ;

#include "common/free_port.h"

namespace ov::platform::test {

// A program with its standard input and output on pipes (stderr to a pipe too).
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& argv, const std::string& cwd = {}) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &fa, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }
    ~PeerProcess() {
        CloseInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            Wait();
        }
        if (m_out >= 0) ::close(m_out);
        if (m_err >= 0) ::close(m_err);
    }
    bool Running() const { return m_pid > 0; }
    int In() const { return m_in; }
    int Out() const { return m_out; }
    void CloseInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }
    // Gives the pipe ends away (to another program); the caller closes them.
    int TakeIn() {
        int fd = m_in;
        m_in = -1;
        return fd;
    }
    int TakeOut() {
        int fd = m_out;
        m_out = -1;
        return fd;
    }
    // The first line of output (a peer's port), "" after timeoutMs.
    std::string ReadLine(int timeoutMs = 5000) {
        std::string line;
        char c;
        while (true) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(m_out, &c, 1) != 1) return line;
            if (c == '\n') return line;
            line += c;
        }
    }
    // Everything the program wrote to stderr; reads to the end, so call it after Wait.
    std::string Stderr() {
        std::string text;
        char b[512];
        ssize_t n;
        while ((n = ::read(m_err, b, sizeof b)) > 0) text.append(b, static_cast<size_t>(n));
        return text;
    }
    // Waits for the program to end; its exit code (-1 after a signal).
    int Wait() {
        if (m_pid <= 0) return m_code;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    int m_code = -1;
};

using ov::test::FreePort;

// A driver as the main loop sees it: wait on its descriptor, read what it has.
class DriverLine {
public:
    explicit DriverLine(SerialDriver& d) : m_d(d) {}
    void Send(const std::string& text) {
        size_t done = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done < text.size() && std::chrono::steady_clock::now() < end) {
            int n = m_d.Write(reinterpret_cast<const uint8_t*>(text.data() + done),
                              static_cast<int>(text.size() - done));
            done += static_cast<size_t>(n);
            if (n == 0) Collect(10);
        }
    }
    // Reads for up to ms milliseconds, waiting on the descriptor.
    void Collect(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{m_d.PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1,
                   static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 50))));
            ReadAvailable();
        } while (std::chrono::steady_clock::now() < end);
    }
    // Reads until text arrived (true) or timeoutMs passed; the text and everything
    // before it leave the buffer.
    bool WaitFor(const std::string& text, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            size_t at = m_got.find(text);
            if (at != std::string::npos) {
                m_got.erase(0, at + text.size());
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{m_d.PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
            ReadAvailable();
        }
    }
    // Reads until n bytes are held or timeoutMs passed; whether they are.
    bool Await(size_t n, int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{m_d.PollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
            ReadAvailable();
        }
        return m_got.size() >= n;
    }
    std::string& Got() { return m_got; }
    // Keeps only the last max bytes received (a flood's whole would fill the memory);
    // Total() still counts every byte.
    void KeepOnly(size_t max) { m_keep = max; }
    // Reads at most n bytes each time it looks, as a terminal that draws a block a turn.
    void ReadAtMost(size_t n) { m_perTurn = n; }
    size_t Total() const { return m_total; }

private:
    SerialDriver& m_d;
    void ReadAvailable() {
        uint8_t b[4096];
        const int size = static_cast<int>(std::min(sizeof b, m_perTurn));
        int n;
        size_t taken = 0;
        while (taken < m_perTurn && (n = m_d.Read(b, size)) > 0) {
            m_got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
            m_total += static_cast<size_t>(n);
            taken += static_cast<size_t>(n);
            if (m_got.size() > 2 * m_keep) m_got.erase(0, m_got.size() - m_keep);
        }
    }
    std::string m_got;
    size_t m_keep = SIZE_MAX / 2;
    size_t m_total = 0;
    size_t m_perTurn = SIZE_MAX;
};

}  // namespace ov::platform::test
