#include "platform/modem_driver.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/port_map.h"
#include "platform/telnet_link.h"
#include "serial/modem/hayes_modem.h"

namespace ov::platform {

namespace {

constexpr size_t kDteQueueLimit = 65536;  // received bytes held for the DTE
constexpr size_t kNetQueueLimit = 65536;  // bytes held for a slow network
constexpr size_t kReadChunk = 16384;
constexpr size_t kEscapeRoom = 16;  // escape characters taken past a full queue

// The same clock as the timerfd, so deadlines counted in these milliseconds can be set as absolute
// expiry times.
int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marking the descriptor closed makes a second call harmless and keeps a reused number from
    // being closed by mistake.
    fd = -1;
}

addrinfo Hints(int flags) {
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    h.ai_flags = flags;
    return h;
}

// A name lookup for one dial. The job outlives an abandoned dial while a thread is
// looking it up: the thread keeps its share until the lookup returns.
struct ResolveJob {
    std::string host, port;
    int fd = -1;  // eventfd, readable once done
    int rc = 0;
    addrinfo* result = nullptr;
    // Set after rc and result; the atomic store makes both visible to the thread that reads done
    // as true.
    std::atomic<bool> done{false};
    // Runs on whichever thread gives up the last share. The result is still here only if Resolved
    // did not take it over.
    ~ResolveJob() {
        if (result) ::freeaddrinfo(result);
        if (fd >= 0) ::close(fd);
    }
};

// Name lookups on a few threads of their own, so a slow resolver never holds the
// caller. A job abandoned before a thread took it is dropped; one abandoned during its
// lookup ends on its thread, which then takes the next job. However many dials a user
// abandons, no more than kThreads lookups run at once, and a thread ends when no job
// waits, so none stays behind an idle modem.
class ResolverPool {
public:
    static constexpr int kThreads = 4;

    explicit ResolverPool(NetworkModemConfig::Lookup lookup)
        : m_shared(std::make_shared<Shared>()) {
        m_shared->lookup = std::move(lookup);
    }

    // Queues the job. False when no thread could be started to look it up.
    bool Start(const std::shared_ptr<ResolveJob>& job) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->queue.push_back(job);
        if (m_shared->threads >= kThreads) return true;
        try {
            std::thread(Work, m_shared).detach();
            ++m_shared->threads;
        } catch (const std::system_error&) {
            // Out of threads: a running one takes the job later, or the dial fails now.
            if (m_shared->threads == 0) {
                m_shared->queue.pop_back();
                return false;
            }
        }
        return true;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::deque<std::weak_ptr<ResolveJob>> queue;
        int threads = 0;
        NetworkModemConfig::Lookup lookup;
    };

    static void Work(const std::shared_ptr<Shared>& shared) {
        for (;;) {
            std::shared_ptr<ResolveJob> job;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                while (!job && !shared->queue.empty()) {
                    job = shared->queue.front().lock();
                    shared->queue.pop_front();
                }
                if (!job) {
                    --shared->threads;
                    return;
                }
            }
            addrinfo h = Hints(AI_NUMERICSERV | AI_ADDRCONFIG);
            job->rc = shared->lookup
                          ? shared->lookup(job->host.c_str(), job->port.c_str(), &h, &job->result)
                          : ::getaddrinfo(job->host.c_str(), job->port.c_str(), &h, &job->result);
            job->done = true;
            uint64_t one = 1;
            (void)!::write(job->fd, &one, sizeof one);
        }
    }

    std::shared_ptr<Shared> m_shared;
};

class NetworkModemDriver : public SerialDriver, public modem::ModemSink, public TelnetLink::Sink {
public:
    explicit NetworkModemDriver(const NetworkModemConfig& config)
        : m_config(config), m_modem(*this), m_resolver(config.lookup) {
        m_modem.SetIdentity(config.identity);
        m_modem.SetDialTable([this](const std::string& digits) -> std::optional<std::string> {
            auto it = m_config.dial.find(digits);
            if (it == m_config.dial.end()) return std::nullopt;
            return it->second;
        });
        m_modem.SetRate(m_state.baudRate);
    }
    ~NetworkModemDriver() override {
        HangUp();
        CloseFd(m_listen);
        CloseFd(m_timer);
        CloseFd(m_wake);
        CloseFd(m_epoll);
    }

    bool Init(std::string* detail) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_epoll < 0 || m_timer < 0 || m_wake < 0) {
            if (detail) *detail = std::strerror(errno);
            return false;
        }
        Watch(m_timer, EPOLLIN);
        Watch(m_wake, EPOLLIN);
        if (m_config.autoAnswerRings > 0)
            m_modem.SetProfileRegister(
                0, static_cast<uint8_t>(std::min(m_config.autoAnswerRings, 255)));
        OpenListener();
        Pump();
        return true;
    }

    CommError SetState(const DeviceControl& dc) override {
        // A rejected setting returns before anything is stored, so the old state and rate stay in
        // force.
        CommError rc = ValidateDeviceControl(dc);
        if (rc != CommError::kNone) return rc;
        m_state = dc;
        m_modem.SetRate(dc.baudRate);
        return CommError::kNone;
    }
    DeviceControl GetState() const override { return m_state; }

    int Read(uint8_t* buffer, int size) override {
        Pump();
        size_t n = std::min(static_cast<size_t>(size > 0 ? size : 0), m_toDte.size() - m_dteOff);
        std::memcpy(buffer, m_toDte.data() + m_dteOff, n);
        m_dteOff += n;
        DropDelivered();
        if (n > 0) Pump();  // room again: the socket may be read on
        return static_cast<int>(n);
    }

    int Write(const uint8_t* bytes, int count) override {
        if (count <= 0) return 0;
        // Brings the mode and the queue up to date first, since both decide how much is accepted.
        Pump();
        if (m_modem.Mode() == modem::ModemMode::kOnline) {
            // Only online data is limited; in other modes the whole count is taken. With 65000
            // bytes queued and 1000 offered, 536 are accepted, and the caller has to offer the
            // rest again.
            const size_t queued = m_toNet.size() + (m_telnet ? m_telnet->HeldCount() : 0);
            if (queued < kNetQueueLimit) {
                m_escapesPastLimit = 0;
                count =
                    static_cast<int>(std::min(static_cast<size_t>(count), kNetQueueLimit - queued));
            } else if (m_escapesPastLimit < kEscapeRoom && bytes[0] == m_modem.Register(2)) {
                // A far end that stopped reading holds data back, but never the escape:
                // its characters are taken one at a time past the limit, so "+++" and a
                // hang-up still work.
                ++m_escapesPastLimit;
                count = 1;
            } else {
                return 0;
            }
        }
        m_modem.DteBytes(
            std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)),
            NowMs());
        // Carries out what the bytes set off, such as a dial that failed at once, and sends queued
        // data without waiting for the next call.
        Pump();
        return count;
    }

    CommStatus Status() override {
        Pump();
        CommStatus s;
        s.receiveCount = static_cast<int>(m_toDte.size() - m_dteOff);
        s.transmitCount = static_cast<int>(m_toNet.size());
        return s;
    }

    void FlushReceive() override {
        m_toDte.clear();
        m_dteOff = 0;
        Pump();
    }
    void FlushTransmit() override {}  // telnet commands may sit in the queue
    void SetDtr(bool on) override {
        m_modem.SetDtr(on, NowMs());
        Pump();
    }
    void SetRts(bool) override {}

    int ModemStatus() override {
        Pump();
        bool carrier = m_modem.Carrier();
        bool ring = m_modem.Ringing();
        int msr = kMsrCts | kMsrDsr | (carrier ? kMsrCarrier : 0) | (ring ? kMsrRing : 0);
        // The change is measured against the previous ModemStatus call, so a carrier that came and
        // went in between is not reported. A ring's end is kept until one call has reported it.
        if (carrier != m_lastCarrier) msr |= kMsrDeltaCarrier;
        if (m_ringEdge) msr |= kMsrTrailingRing;
        m_ringEdge = false;
        m_lastCarrier = carrier;
        return msr;
    }

    int PollDescriptor() const override { return m_epoll; }

private:
    enum class Line : uint8_t { kIdle, kResolving, kConnecting, kConnected };

    // --- modem::ModemSink --------------------------------------------------------
    void ToDte(std::string_view bytes) override {
        DropDelivered();
        m_toDte.append(bytes);
    }
    // Frees what the DTE has read. A reader that takes part of the queue while the far
    // end keeps it topped up never empties it, so the read part goes once it is as large
    // as the queue's limit: the queue stays within twice its limit, and each byte is
    // moved at most once.
    void DropDelivered() {
        if (m_dteOff == 0) return;
        if (m_dteOff == m_toDte.size()) {
            m_toDte.clear();
            m_dteOff = 0;
        } else if (m_dteOff >= kDteQueueLimit) {
            m_toDte.erase(0, m_dteOff);
            m_dteOff = 0;
        }
    }
    void ToLine(std::string_view bytes) override {
        if (m_line != Line::kConnected) return;
        if (m_telnet)
            m_telnet->SendData(bytes);
        else
            Send(bytes);
    }
    void Dial(const modem::DialTarget& target) override {
        HangUp();
        m_protocol = target.protocol;
        std::string port = std::to_string(target.port);
        addrinfo hints = Hints(AI_NUMERICHOST | AI_NUMERICSERV);
        addrinfo* numeric = nullptr;
        if (::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &numeric) == 0) {
            m_addresses = numeric;
            m_next = numeric;
            ConnectNext();
            return;
        }
        auto job = std::make_shared<ResolveJob>();
        job->host = target.host;
        job->port = port;
        job->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (job->fd < 0) {
            m_failPending = true;
            return;
        }
        if (!m_resolver.Start(job)) {
            m_failPending = true;
            return;
        }
        Watch(job->fd, EPOLLIN);
        m_resolve = job;
        m_line = Line::kResolving;
    }
    void Answer() override {
        if (m_caller < 0) return;
        m_sock = m_caller;
        m_caller = -1;
        Unwatch(m_sock);
        Watch(m_sock, EPOLLIN);
        m_line = Line::kConnected;
        m_telnet = std::make_unique<TelnetLink>(static_cast<TelnetLink::Sink&>(*this),
                                                modem::LineProtocol::kAuto, true, NowMs());
    }
    void HangUp() override {
        if (m_resolve) {
            Unwatch(m_resolve->fd);
            m_resolve.reset();
        }
        if (m_addresses) ::freeaddrinfo(m_addresses);
        m_addresses = nullptr;
        m_next = nullptr;
        if (m_sock >= 0) Unwatch(m_sock);
        CloseFd(m_sock);
        if (m_caller >= 0) Unwatch(m_caller);
        CloseFd(m_caller);
        m_telnet.reset();
        m_toNet.clear();
        m_line = Line::kIdle;
        m_failPending = false;
    }

    // The line is reachable while the modem exists, as a modem's telephone line is:
    // callers ring whatever S0 says.
    void OpenListener() {
        std::string host, port;
        if (!SplitHostPort(m_config.listen, host, port)) return;
        // Numeric addresses only, so listening never waits on a resolver.
        if (host == "localhost") host = "127.0.0.1";
        addrinfo hints = Hints(AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST);
        addrinfo* ai = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &ai) != 0) return;
        int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int yes = 1;
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Another program on the address leaves this modem unable to answer, nothing worse.
        if (fd >= 0 && (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 4) != 0))
            CloseFd(fd);
        ::freeaddrinfo(ai);
        m_listen = fd;
        if (fd >= 0) Watch(fd, EPOLLIN);
    }

    // --- TelnetLink::Sink --------------------------------------------------------
    void Received(std::string_view data) override { m_modem.LineBytes(data, NowMs()); }
    // Only queues the bytes; FlushNetwork sends them when Pump reaches it.
    void Send(std::string_view bytes) override { m_toNet.append(bytes); }

    // --- The work loop -------------------------------------------------------------
    void Watch(int fd, uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        // Changing an entry fails for a descriptor not yet in the set, and then it is added, so
        // callers need not know which case applies.
        if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) != 0)
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    void Unwatch(int fd) {
        if (fd >= 0) ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    }

    // One pass over all pending work. The order lets a step feed the next: a finished lookup
    // starts a connection, which may be checked and then read in the same pass.
    void Pump() {
        if (m_pumping) return;  // a modem call made from inside the loop
        m_pumping = true;
        uint64_t count = 0;
        // Reading clears the expiry, and m_armed goes to 0 with it so that Rearm sets the timer
        // again even for an unchanged deadline.
        if (::read(m_timer, &count, sizeof count) == sizeof count) m_armed = 0;  // it fired
        int64_t now = NowMs();
        if (m_failPending) {
            m_failPending = false;
            m_modem.DialFailed(modem::Result::kNoCarrier, now);
        }
        if (m_line == Line::kResolving && m_resolve && m_resolve->done) Resolved(now);
        if (m_line == Line::kConnecting) CheckConnect(now);
        if (m_line == Line::kConnected) ReadNetwork(now);
        if (m_listen >= 0) AcceptCallers(now);
        if (m_caller >= 0) CheckCaller(now);
        // Taken before the ticks so that a ring ending during them can be recognised as a trailing
        // edge.
        bool ringing = m_modem.Ringing();
        if (m_telnet) m_telnet->Tick(now);
        m_modem.Tick(now);
        if (ringing && !m_modem.Ringing()) m_ringEdge = true;
        // After the ticks, so what they queued leaves in this pass; Rearm comes last because it
        // needs the final state.
        FlushNetwork();
        Rearm();
        m_pumping = false;
    }

    void Resolved(int64_t now) {
        std::shared_ptr<ResolveJob> job = std::move(m_resolve);
        Unwatch(job->fd);
        if (job->rc != 0 || !job->result) {
            m_line = Line::kIdle;
            m_modem.DialFailed(modem::Result::kNoCarrier, now);
            return;
        }
        m_addresses = job->result;
        // The list now belongs to the driver; without this the job's destructor would free it as
        // well.
        job->result = nullptr;
        m_next = m_addresses;
        ConnectNext();
        // Reported straight away when no address could even be tried, instead of waiting for
        // another pass.
        if (m_failPending) {
            m_failPending = false;
            m_modem.DialFailed(modem::Result::kNoCarrier, now);
        }
    }

    // Starts a connection to the next address; with none left the dial has failed.
    void ConnectNext() {
        if (m_sock >= 0) Unwatch(m_sock);
        CloseFd(m_sock);
        // m_next moves on before each attempt, so an address is tried once. If the first of two is
        // refused, CheckConnect calls back here and the second gets its turn.
        while (m_next) {
            addrinfo* ai = m_next;
            m_next = m_next->ai_next;
            int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) continue;
            // A connection made at once takes the same path as one in progress; CheckConnect finds
            // it writable.
            if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 || errno == EINPROGRESS) {
                m_sock = fd;
                m_line = Line::kConnecting;
                Watch(fd, EPOLLOUT);
                return;
            }
            ::close(fd);
        }
        m_line = Line::kIdle;
        // The address list is kept here and released by the next HangUp.
        m_failPending = true;
    }

    void CheckConnect(int64_t now) {
        pollfd p{m_sock, POLLOUT, 0};
        // Zero timeout: an undecided connection is simply left for a later pass.
        if (::poll(&p, 1, 0) <= 0) return;
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &err, &len);
        // Writable only means the attempt has ended; the socket's error value tells whether it
        // succeeded.
        if (err != 0) {
            ConnectNext();
            if (m_failPending) {
                m_failPending = false;
                m_modem.DialFailed(modem::Result::kNoCarrier, now);
            }
            return;
        }
        if (m_addresses) ::freeaddrinfo(m_addresses);
        m_addresses = nullptr;
        m_next = nullptr;
        int yes = 1;
        ::setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        m_line = Line::kConnected;
        m_telnet = std::make_unique<TelnetLink>(static_cast<TelnetLink::Sink&>(*this), m_protocol,
                                                false, now);
        // Comes after the link and the line state are set, so anything the modem sends in response
        // reaches the connection.
        m_modem.Connected(now);
    }

    void ReadNetwork(int64_t now) {
        char buffer[kReadChunk];
        // Only in data state, while the DTE keeps up and while the far end takes our
        // telnet replies: the rest waits in the socket. A far end that floods option
        // negotiation and never reads fills no queue without bound.
        while (m_sock >= 0 && m_modem.WantsLineData() &&
               m_toDte.size() - m_dteOff < kDteQueueLimit && m_toNet.size() < kNetQueueLimit) {
            ssize_t n = ::recv(m_sock, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                Closed(now);
                return;
            }
            m_telnet->FromNetwork(std::string_view(buffer, static_cast<size_t>(n)), now);
        }
        // Not reading: a far end that closed is still noticed.
        if (m_sock >= 0 && !m_modem.WantsLineData()) {
            char c;
            ssize_t n = ::recv(m_sock, &c, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                Closed(now);
        }
    }

    void Closed(int64_t now) {
        // Last chance for queued bytes, since hanging up empties the queue.
        FlushNetwork();
        m_modem.RemoteClosed(now);  // hangs up through the sink
        if (m_sock >= 0) HangUp();
    }

    void FlushNetwork() {
        while (m_sock >= 0 && m_line == Line::kConnected && !m_toNet.empty()) {
            ssize_t n = ::send(m_sock, m_toNet.data(), m_toNet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;  // EAGAIN waits for room; a broken line shows on reading
            // A send may take only part of the queue; the remainder stays at the front for the
            // next round.
            m_toNet.erase(0, static_cast<size_t>(n));
        }
    }

    void AcceptCallers(int64_t now) {
        // At most eight per pass, so a burst of callers cannot hold up the rest of the work; the
        // others stay in the listen queue.
        for (int i = 0; i < 8; ++i) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (m_caller >= 0 || m_sock >= 0 || m_line != Line::kIdle) {
                ::close(fd);  // one call at a time
                continue;
            }
            m_caller = fd;
            // Only a hang-up is watched for. Data from a caller not yet answered would otherwise
            // keep the epoll descriptor readable.
            Watch(fd, EPOLLRDHUP);
            // If the caller was answered or dropped inside IncomingCall, m_caller no longer holds
            // this descriptor and it must not be closed here.
            if (!m_modem.IncomingCall(now) && m_caller == fd) {
                Unwatch(fd);
                CloseFd(m_caller);
            }
        }
    }

    void CheckCaller(int64_t now) {
        char c;
        ssize_t n = ::recv(m_caller, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Unwatch(m_caller);
            // Closed before the modem hears of it, so m_caller is already free when CallerGone
            // runs.
            CloseFd(m_caller);
            m_modem.CallerGone(now);
        }
    }

    // The epoll descriptor shows readable exactly while there is work: the socket
    // watched for what is wanted of it, the timer set to the next deadline, the wake
    // descriptor set while the DTE has bytes to read.
    void Rearm() {
        if (m_sock >= 0) {
            uint32_t ev = EPOLLRDHUP;
            if (m_line == Line::kConnecting) ev |= EPOLLOUT;
            if (m_line == Line::kConnected) {
                if (m_modem.WantsLineData() && m_toDte.size() - m_dteOff < kDteQueueLimit)
                    ev |= EPOLLIN;
                // Watched only while bytes wait, because an idle socket is nearly always writable
                // and would wake the loop endlessly.
                if (!m_toNet.empty()) ev |= EPOLLOUT;
            }
            // A closed far end keeps EPOLLRDHUP up; while it is not read (command state),
            // the peek above has already ended the call, so this cannot spin.
            if (ev != m_sockEvents || m_sock != m_watchedSock) Watch(m_sock, ev);
            m_sockEvents = ev;
            m_watchedSock = m_sock;
        }
        const bool wake = m_dteOff < m_toDte.size() || m_failPending;
        // The descriptor is touched only on a change: one write makes it readable and one read
        // clears it, with m_wakeSet remembering which state it is in.
        if (wake != m_wakeSet) {
            uint64_t value = 1;
            if (wake)
                (void)!::write(m_wake, &value, sizeof value);
            else
                (void)!::read(m_wake, &value, sizeof value);
            m_wakeSet = wake;
        }
        std::optional<int64_t> next = m_modem.NextDeadline();
        if (m_telnet) {
            std::optional<int64_t> t = m_telnet->NextDeadline();
            // One timer serves both, so the earlier deadline of the modem and the telnet link
            // wins.
            if (t && (!next || *t < *next)) next = t;
        }
        // 0 stands for a disarmed timer, so a deadline of 0 or less is raised to 1, a moment
        // already past that fires at once.
        const int64_t armed = next ? std::max<int64_t>(*next, 1) : 0;
        if (armed == m_armed) return;
        m_armed = armed;
        itimerspec expiry{};
        if (next) {
            int64_t at = std::max<int64_t>(*next, 1);
            // 12345 ms becomes 12 s and 345000000 ns. With no deadline both fields stay zero,
            // which disarms the timer.
            expiry.it_value.tv_sec = at / 1000;
            expiry.it_value.tv_nsec = (at % 1000) * 1000000;
        }
        ::timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &expiry, nullptr);
    }

    NetworkModemConfig m_config;
    modem::HayesModem m_modem;
    DeviceControl m_state;
    int m_epoll = -1, m_timer = -1, m_wake = -1;
    int m_listen = -1, m_caller = -1, m_sock = -1;
    Line m_line = Line::kIdle;
    modem::LineProtocol m_protocol = modem::LineProtocol::kAuto;
    std::shared_ptr<ResolveJob> m_resolve;
    ResolverPool m_resolver;
    // Head of the list, kept for freeing; m_next walks along it and owns nothing.
    addrinfo* m_addresses = nullptr;
    addrinfo* m_next = nullptr;
    std::unique_ptr<TelnetLink> m_telnet;
    std::string m_toDte;
    size_t m_dteOff = 0;
    std::string m_toNet;
    bool m_pumping = false;
    uint32_t m_sockEvents = 0;  // what the socket is watched for
    int m_watchedSock = -1;
    int64_t m_armed = 0;            // the timer's expiry, 0 when disarmed
    bool m_wakeSet = false;         // the wake descriptor is readable
    size_t m_escapesPastLimit = 0;  // escape characters taken past a full queue
    bool m_failPending = false;
    bool m_lastCarrier = false;
    bool m_ringEdge = false;
};

}  // namespace

// Splits at the last colon: "host:2323" gives "host" and "2323", while "2323" alone or ":2323"
// means the loopback address. Brackets around an IPv6 host are removed. Both outputs may have been
// written even when the result is false.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    size_t colon = t.rfind(':');
    if (colon == std::string::npos) {
        host = "127.0.0.1";
        port = t;
    } else {
        host = t.substr(0, colon);
        port = t.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host.empty()) host = "127.0.0.1";
    }
    // Five digits at most keep the sum small; a value such as 70000 passes here and is refused by
    // the range test at the end.
    if (port.empty() || port.size() > 5) return false;
    long p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        p = p * 10 + (c - '0');
    }
    return p <= 65535;
}

std::unique_ptr<SerialDriver> OpenNetworkModem(const NetworkModemConfig& config, CommError& error,
                                               std::string* detail) {
    error = CommError::kNone;
    auto d = std::make_unique<NetworkModemDriver>(config);
    // On failure the half-built driver is destroyed on return, and the caller gets null with
    // kHardware.
    if (!d->Init(detail)) {
        error = CommError::kHardware;
        return nullptr;
    }
    return d;
}

void RegisterNetworkModem(std::function<std::string()> mapFile) {
    // The map is read again at every open, so an edited file counts from the next open on, while a
    // modem already open keeps its copy.
    RegisterModemDriver([mapFile = std::move(mapFile)](const std::string&, CommError& error) {
        PortMap map;
        if (mapFile) map.Load(mapFile());
        NetworkModemConfig config;
        config.listen = map.ListenAddress();
        for (const auto& [number, address] : map.DialTable()) config.dial[number] = address;
        return OpenNetworkModem(config, error);
    });
}

}  // namespace ov::platform
