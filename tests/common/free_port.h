#pragma once
// Free TCP ports on 127.0.0.1 for tests that put a listener or a caller there.
//
// A port the kernel hands out for bind(0) lies in the ephemeral range, where every
// outgoing connection of every other test also takes its local port: one freed here
// and bound again by a peer a moment later may be taken in between. These ports come
// from below the ephemeral range instead, which only an explicit bind uses, and each
// process walks its own stretch of it, so parallel tests do not pick the same one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace ov::test {

// The first port of the kernel's ephemeral range (32768 when it cannot be read).
inline int EphemeralPortsStart() {
    int low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
        std::fclose(f);
    }
    return low;
}

// A socket bound to port on 127.0.0.1, or -1. Without SO_REUSEADDR: a port that
// another test holds, or that still has a closed connection waiting, is refused.
inline int BindLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port on 127.0.0.1 that nothing uses. listener keeps it bound until the caller
// closes it, so no other test takes it meanwhile.
inline uint16_t FreePort(int& listener) {
    constexpr int kFirst = 10000;
    static std::atomic<unsigned> turn{0};
    const int span = EphemeralPortsStart() - kFirst;
    if (span > 1000) {
        const unsigned start = static_cast<unsigned>(::getpid()) * 977u + turn++ * 7u;
        for (int i = 0; i < span; ++i) {
            const auto port = static_cast<uint16_t>(kFirst + (start + i) % span);
            listener = BindLoopback(port);
            if (listener >= 0) return port;
        }
    }
    // No room below the ephemeral range: take what the kernel gives.
    listener = BindLoopback(0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (listener < 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Whether a socket listens on port of 127.0.0.1 (or of every address), as the
// kernel's table of TCP sockets shows it.
inline bool IsListening(uint16_t port) {
    FILE* f = std::fopen("/proc/net/tcp", "r");
    if (!f) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        unsigned address = 0, localPort = 0, state = 0;
        if (std::sscanf(line, " %*d: %8X:%4X %*8X:%*4X %2X", &address, &localPort, &state) != 3)
            continue;
        constexpr unsigned kListen = 0x0A;
        found = state == kListen && localPort == port &&
                (address == htonl(INADDR_LOOPBACK) || address == INADDR_ANY);
    }
    std::fclose(f);
    return found;
}

// The same port, let go at once.
inline int FreePort() {
    int fd = -1;
    const uint16_t port = FreePort(fd);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace ov::test
