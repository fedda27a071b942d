#pragma once
// Free TCP ports on 127.0.0.1 for tests that put a listener or a caller there.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace ov::test {

// A port on 127.0.0.1 that nothing listens on. listener keeps it bound (with
// SO_REUSEADDR) until the caller closes it, so no other test takes it meanwhile.
inline uint16_t FreePort(int& listener) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// The same port, let go at once.
inline int FreePort() {
    int fd = -1;
    const uint16_t port = FreePort(fd);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace ov::test
