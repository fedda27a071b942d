// A telnet server for tests, on libtelnet: listens on 127.0.0.1 (port 0 unless given),
// prints its port, takes one connection, asks for binary mode both ways and
// suppress-go-ahead, and then either echoes every data byte (--echo) or relays the
// data to and from a command (--exec CMD, under /bin/sh -c). At the end it writes what
// it saw of the negotiation to stderr ("binary-in binary-out"). --raw echoes without
// any telnet, for comparison.
#include <arpa/inet.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

struct Peer {
    int sock = -1;
    // Write end of the command's standard input; it stays -1 without --exec, and OnEvent goes by
    // that.
    int toChild = -1;
    bool echo = false;
    bool raw = false;
    // Seen from this server: what the client sends, and what is sent to the client.
    bool binaryIn = false, binaryOut = false;
    std::string pendingOut;
};

// Each row names an option, the answer for this side and the answer for the client's side; -1 ends
// the table. Echo is agreed to for this side only.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// Goes on after partial writes and gives up quietly on an error; the caller learns of a lost
// connection from its next read.
void WriteAll(int fd, const char* b, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, b, n);
        if (w <= 0) return;
        b += w;
        n -= static_cast<size_t>(w);
    }
}

// libtelnet calls this from inside telnet_recv, telnet_send and telnet_negotiate; user is the Peer
// given to telnet_init. SEND carries encoded bytes for the socket, DATA carries decoded bytes from
// the client.
void OnEvent(telnet_t* t, telnet_event_t* ev, void* user) {
    Peer& p = *static_cast<Peer*>(user);
    switch (ev->type) {
        case TELNET_EV_SEND:
            WriteAll(p.sock, ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_DATA:
            // telnet_send doubles any 0xFF again, and the result comes back here as a nested SEND
            // event.
            if (p.echo) telnet_send(t, ev->data.buffer, ev->data.size);
            if (p.toChild >= 0) WriteAll(p.toChild, ev->data.buffer, ev->data.size);
            break;
        // WILL from the client means that it sends binary, and DO that it accepts binary from
        // here. Each direction is agreed on separately, hence two flags.
        case TELNET_EV_WILL:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) p.binaryIn = true;
            break;
        case TELNET_EV_DO:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) p.binaryOut = true;
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Peer p;
    std::string command;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--echo")
            p.echo = true;
        else if (a == "--raw")
            p.echo = p.raw = true;
        else if (a == "--exec" && i + 1 < argc)
            command = argv[++i];
        else if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
    }
    // A write to a command or client that has gone then fails in WriteAll instead of killing the
    // peer before it reports the negotiation.
    std::signal(SIGPIPE, SIG_IGN);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname overwrites addr with the bound address, so a request for port 0 ends with the
    // number the kernel chose.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 1;
    std::printf("%d\n", ntohs(addr.sin_port));
    // Standard output is fully buffered on a pipe; without the flush the test would wait for a
    // port that never arrives. It is printed after listen, so a reader can connect at once.
    std::fflush(stdout);
    p.sock = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (p.sock < 0) return 1;
    ::setsockopt(p.sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    int fromChild = -1;
    pid_t child = -1;
    if (!command.empty()) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return 1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // These pipes aren't close-on-exec. If the command kept the write end of its own input it
        // would never see the end of that input, and a copy of the socket would hold the
        // connection open.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, p.sock);
        const char* args[] = {"sh", "-c", command.c_str(), nullptr};
        int spawned =
            posix_spawn(&child, "/bin/sh", &fa, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) return 1;
        ::close(in[0]);
        ::close(out[1]);
        p.toChild = in[1];
        fromChild = out[0];
    }

    if (p.raw) {
        char b[65536];
        ssize_t n;
        while ((n = ::read(p.sock, b, sizeof b)) > 0) WriteAll(p.sock, b, static_cast<size_t>(n));
        ::close(p.sock);
        return 0;
    }
    telnet_t* t = telnet_init(kOptions, OnEvent, 0, &p);
    // Asks for both directions of both options: WILL offers this side, DO requests the client's.
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_SGA);
    // What libtelnet produced goes out in one write, not one per piece.
    auto flush = [&p] {
        WriteAll(p.sock, p.pendingOut.data(), p.pendingOut.size());
        p.pendingOut.clear();
    };
    flush();
    char buffer[65536];
    while (true) {
        pollfd fds[2] = {{p.sock, POLLIN, 0}, {fromChild, POLLIN, 0}};
        // Without a command only the socket is polled. A minute of silence ends the session.
        if (::poll(fds, fromChild >= 0 ? 2 : 1, 60000) <= 0) break;
        // Any event counts, a hangup too: the read then returns 0 or fails, and the loop ends.
        if (fds[0].revents) {
            ssize_t n = ::read(p.sock, buffer, sizeof buffer);
            if (n <= 0) break;
            telnet_recv(t, buffer, static_cast<size_t>(n));
            flush();
        }
        if (fromChild >= 0 && fds[1].revents) {
            ssize_t n = ::read(fromChild, buffer, sizeof buffer);
            if (n <= 0) break;  // the command ended
            telnet_send(t, buffer, static_cast<size_t>(n));
            flush();
        }
    }
    std::fprintf(stderr, "%s %s\n", p.binaryIn ? "binary-in" : "text-in",
                 p.binaryOut ? "binary-out" : "text-out");
    telnet_free(t);
    ::shutdown(p.sock, SHUT_WR);
    ::close(p.sock);
    // Must come before waitpid: a command that reads to the end of its input would otherwise never
    // finish.
    if (p.toChild >= 0) ::close(p.toChild);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    // The command's exit code becomes the peer's, which lets a test check the far program through
    // Wait; echo mode gives 0.
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}
