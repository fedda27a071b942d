/*
 * Joins two programs by a simulated serial line and reports how they ended. Each direction has its
 * own queue: bytes read from one side's output pass through Take, which drops or corrupts them,
 * and Pump later writes them to the other side's input as pace and stall allow. A single thread
 * drives both directions in a poll loop with non-blocking descriptors. The loop runs until the
 * started children have exited, or a time-out, a cut or a hang-up ends it; what still runs is then
 * killed and reaped before the results are filled in.
 */
#include "relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

extern char** environ;

namespace ov::transfer::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPipeSize = 8192;

// pid stays -1 for this process and for a program that could not be started, so neither is waited
// for or signalled. status stays -1 until the child is reaped, which is how the loop knows it is
// still running.
struct Child {
    pid_t pid = -1;
    int in = -1;   // we write its standard input
    int out = -1;  // we read its standard output
    int status = -1;
};

Child Start(const Peer& peer) {
    Child child;
    if (peer.argv.empty()) {
        // This process: it reads the line from its standard input, writes to its output.
        child.in = ::dup(1);
        // Duplicates, so that CloseFd closes these and not descriptors 0 and 1 themselves.
        child.out = ::dup(0);
        ::fcntl(child.in, F_SETFL, O_NONBLOCK);
        ::fcntl(child.out, F_SETFL, O_NONBLOCK);
        return child;
    }
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the second child from inheriting the first one's pipe ends; a stray copy
    // of a write end would keep its reader from ever seeing end of file. The copies made by dup2
    // for the child's 0 and 1 do not carry the flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return child;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::string err = peer.stderrPath.empty() ? "/dev/null" : peer.stderrPath;
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added, so a relative stderrPath is resolved in our folder,
    // before the child changes to its own.
    if (!peer.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, peer.cwd.c_str());
    std::vector<char*> argv;
    for (const auto& a : peer.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A name without a slash is searched for on PATH.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child keeps pid, in and out at -1. The other peer then gets end of file on its input,
    // and RunJoined reports -1 as this one's exit code.
    if (rc != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return child;
    }
    child.pid = pid;
    child.in = toChild[1];
    child.out = fromChild[0];
    ::fcntl(child.in, F_SETFL, O_NONBLOCK);
    ::fcntl(child.out, F_SETFL, O_NONBLOCK);
    // Small pipes, like a serial port's buffers: what a resend throws away stays small.
    ::fcntl(child.in, F_SETPIPE_SZ, kPipeSize);
    ::fcntl(child.out, F_SETPIPE_SZ, kPipeSize);
    return child;
}

// Follows the shell's convention for signals: a child ended by SIGTERM (15) gives 143, by SIGKILL
// (9) gives 137.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// One direction of the line.
class Direction {
public:
    Direction(const LineFaults& faults, uint32_t seed, bool record)
        : m_faults(faults), m_random(seed), m_record(record) {}

    // Bytes read from the source go through the faults into the queue.
    void Take(const uint8_t* bytes, size_t n) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        for (size_t i = 0; i < n; ++i) {
            uint8_t b = bytes[i];
            // A rate of 0 draws no random number, so a line that only corrupts damages the same
            // positions for the same seed and bytes. A dropped byte is not drawn for corruption.
            if (m_faults.dropRate > 0 && chance(m_random) < m_faults.dropRate) continue;
            if (m_faults.corruptRate > 0 && chance(m_random) < m_faults.corruptRate) {
                // The mask is 1 to 255, never 0, so a byte picked for corruption always changes.
                b = static_cast<uint8_t>(b ^ (1 + m_random() % 255));
            }
            m_queue.push_back(b);
        }
    }

    // How many queued bytes may go now (pace and stall).
    size_t Allowed(Clock::time_point now) {
        if (m_stallUntil && now < *m_stallUntil) return 0;
        size_t n = m_queue.size() - m_sent;
        // Lets out just the bytes up to the stall point, then pauses once. With stallAfter
        // 100,000, 96,000 delivered and 8,000 queued, 4,000 may go; the next call finds 0 left and
        // starts the pause. m_stalled keeps it from starting again.
        if (m_faults.stallAfter && !m_stalled && m_delivered + n >= m_faults.stallAfter) {
            n = m_faults.stallAfter > m_delivered ? m_faults.stallAfter - m_delivered : 0;
            if (n == 0) {
                m_stalled = true;
                m_stallUntil = now + std::chrono::milliseconds(m_faults.stallMs);
                return 0;
            }
        }
        if (m_faults.bitsPerSecond > 0) {
            double elapsed = std::chrono::duration<double>(now - m_start).count();
            // Ten bits on the line per byte, as with a start and a stop bit: at 9600 bits per
            // second, 480 bytes are due after half a second. The budget runs from the start of the
            // transfer, so idle time can be caught up afterwards.
            auto budget = static_cast<uint64_t>(elapsed * m_faults.bitsPerSecond / 10.0);
            n = budget > m_delivered ? std::min<uint64_t>(n, budget - m_delivered) : 0;
        }
        return n;
    }

    void Pump(int fd, Clock::time_point now) {
        size_t n = Allowed(now);
        if (n == 0 || fd < 0) return;

        ssize_t w = ::write(fd, m_queue.data() + m_sent, n);
        if (w <= 0) {
            // A full pipe is no error; the bytes stay queued for the next turn. RunJoined ignores
            // SIGPIPE, so a reader that has gone shows up here as EPIPE instead of ending this
            // process.
            if (w < 0 && errno != EAGAIN) m_broken = true;
            return;
        }
        if (m_record)
            m_log.insert(m_log.end(), m_queue.begin() + static_cast<long>(m_sent),
                         m_queue.begin() + static_cast<long>(m_sent + w));
        // A write may take only part of the bytes. m_sent is the position in the present queue and
        // goes back to 0 when it is emptied; m_delivered is the running total that stall, pace and
        // cut are measured against.
        m_sent += static_cast<size_t>(w);
        m_delivered += static_cast<uint64_t>(w);
        if (m_sent == m_queue.size()) {
            m_queue.clear();
            m_sent = 0;
        }
    }

    bool Empty() const { return m_sent == m_queue.size(); }
    // Room left in the line's queue (a modem's buffer, not an endless pipe).
    size_t Room() const {
        size_t queued = m_queue.size() - m_sent;
        // At 0 the loop stops reading from the source, whose pipe then fills and blocks it, as
        // flow control would.
        return queued >= kLineQueue ? 0 : kLineQueue - queued;
    }
    static constexpr size_t kLineQueue = 8192;
    bool Broken() const { return m_broken; }
    uint64_t Delivered() const { return m_delivered; }
    std::vector<uint8_t>& Log() { return m_log; }
    void SetStart(Clock::time_point t) { m_start = t; }

private:
    LineFaults m_faults;
    std::mt19937 m_random;
    bool m_record;
    std::vector<uint8_t> m_queue;
    size_t m_sent = 0;
    uint64_t m_delivered = 0;
    bool m_stalled = false;
    std::optional<Clock::time_point> m_stallUntil;
    Clock::time_point m_start;
    bool m_broken = false;
    std::vector<uint8_t> m_log;
};

// Setting -1 makes a second call harmless and also tells the loop that this end is closed.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RelayResult RunJoined(const Peer& a, const Peer& b, const LineFaults& faults, int timeoutMs,
                      bool record) {
    RelayResult result;
    ::signal(SIGPIPE, SIG_IGN);
    Child ca = Start(a);
    Child cb = Start(b);
    auto start = Clock::now();
    // The way back has its own seed, so the two directions do not repeat one error pattern: seed 1
    // gives 1 and 7920.
    Direction ab(faults, faults.seed, record), ba(faults, faults.seed * 7919 + 1, record);
    ab.SetStart(start);
    ba.SetStart(start);
    std::vector<uint8_t> buffer(65536);
    auto deadline = start + std::chrono::milliseconds(timeoutMs);
    Clock::time_point hangUp{};
    while ((ca.pid > 0 && ca.status < 0) || (cb.pid > 0 && cb.status < 0)) {
        auto now = Clock::now();
        if (now > deadline) {
            result.timedOut = true;
            break;
        }
        ab.Pump(cb.in, now);
        ba.Pump(ca.in, now);
        // Only bytes from a to b count, so answers going back do not bring the cut nearer.
        if (faults.cutAfter && ab.Delivered() >= faults.cutAfter) {
            // The line breaks: both ends go away as on a hang-up.
            for (Child* child : {&ca, &cb}) {
                if (child->pid > 0 && child->status < 0) ::kill(child->pid, SIGTERM);
            }
            break;
        }
        // The grace period starts on the first turn that finds either child ended; whoever still
        // runs when it is over gets SIGTERM.
        if (faults.hangUpMs > 0 && (ca.status >= 0 || cb.status >= 0)) {
            if (hangUp == Clock::time_point{}) {
                hangUp = now + std::chrono::milliseconds(faults.hangUpMs);
            } else if (now > hangUp) {
                for (Child* child : {&ca, &cb}) {
                    if (child->pid > 0 && child->status < 0) ::kill(child->pid, SIGTERM);
                }
                break;
            }
        }
        // A source that ended and whose bytes are all delivered closes the other's input.
        if (ca.out < 0 && ab.Empty()) CloseFd(cb.in);
        if (cb.out < 0 && ba.Empty()) CloseFd(ca.in);
        struct pollfd fds[4];
        int count = 0;
        // A source is polled only while its queue has room. Otherwise its waiting bytes would make
        // poll return at once, turn after turn, with nothing that could be read.
        if (ca.out >= 0 && ab.Room() > 0) fds[count++] = {ca.out, POLLIN, 0};
        if (cb.out >= 0 && ba.Room() > 0) fds[count++] = {cb.out, POLLIN, 0};
        if (!ab.Empty() && cb.in >= 0) fds[count++] = {cb.in, POLLOUT, 0};
        if (!ba.Empty() && ca.in >= 0) fds[count++] = {ca.in, POLLOUT, 0};
        // poll wakes neither for a child's exit nor for the end of a stall, so the wait is kept
        // short, and shorter still when pace or stall depends on the clock.
        bool paced = faults.bitsPerSecond > 0 || faults.stallMs > 0;
        ::poll(fds, static_cast<nfds_t>(count), paced ? 2 : 20);
        for (auto [child, dir] : {std::pair{&ca, &ab}, std::pair{&cb, &ba}}) {
            if (child->out < 0) continue;
            size_t room = dir->Room();
            if (room == 0) continue;
            // Tried for both sides without looking at revents, since a non-blocking read with
            // nothing there just gives EAGAIN. Reading no more than room keeps the queue within
            // kLineQueue.
            ssize_t n = ::read(child->out, buffer.data(), std::min(room, buffer.size()));
            if (n > 0) dir->Take(buffer.data(), static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN)) CloseFd(child->out);
        }
        for (Child* child : {&ca, &cb}) {
            int status = 0;
            // The status check keeps a child that was already reaped from being waited for again.
            if (child->pid > 0 && child->status < 0 &&
                ::waitpid(child->pid, &status, WNOHANG) > 0) {
                child->status = ExitCode(status);
            }
        }
    }
    // Leaves no child running and no zombie behind, whichever way the loop ended.
    for (Child* child : {&ca, &cb}) {
        if (child->pid > 0 && child->status < 0) {
            ::kill(child->pid, SIGKILL);
            int status = 0;
            ::waitpid(child->pid, &status, 0);
            child->status = ExitCode(status);
        }
        CloseFd(child->in);
        CloseFd(child->out);
    }
    result.exitA = ca.pid > 0 ? ca.status : -1;
    result.exitB = cb.pid > 0 ? cb.status : -1;
    // Counted after the faults: dropped bytes are missing here, corrupted ones are included.
    result.bytesAtoB = ab.Delivered();
    result.bytesBtoA = ba.Delivered();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (record) {
        result.recordAtoB = std::move(ab.Log());
        result.recordBtoA = std::move(ba.Log());
    }
    return result;
}

}  // namespace ov::transfer::test
