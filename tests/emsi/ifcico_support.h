/*
 * Lets a test run a real mailer program without touching the system's own mail folders. An
 * IfcicoSetup comes first, and its Config() path goes on the command line given to Spawn. When the
 * test has closed its socket, Reap collects the process, and only then is Log() complete. The
 * setup must outlive all of this, because its destructor deletes the folder holding the
 * configuration and the log.
 */
#pragma once
// Running Debian's ifcico as a peer on 127.0.0.1: a scratch setup (Debian's config with
// every path moved into a temporary folder, our node's session password, ifcico's own
// address), starting and reaping programs, and loopback sockets.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emsi_test_support.h"

#include "common/free_port.h"

namespace ov::emsi::test {

// Full paths are needed because Spawn uses execv, which does not search PATH.
inline constexpr const char* kIfcico = "/usr/lib/ifmail/ifcico";
inline constexpr const char* kSocat = "/usr/bin/socat";

// The steady clock does not jump when the system time is set, but its values only make sense as
// differences.
inline uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class IfcicoSetup {
public:
    // password: what ifcico holds for our node 2:270/17 ("" for none); address:
    // ifcico's own.
    explicit IfcicoSetup(const std::string& password, const std::string& address = "2:999/999") {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/ov_emsi_ifcico_XXXXXX";
        m_dir = mkdtemp(pattern);
        for (const char* sub : {"ftn/inb", "ftn/outb", "ftn/nl.d", "pub"})
            std::filesystem::create_directories(m_dir / sub);
        std::string config = ReadAll("/etc/ifmail/config");
        // The log folder becomes m_dir itself, which is why Log() looks for iflog directly under
        // it.
        Replace(config, "/var/log/ifmail", m_dir.string());
        Replace(config, "/var/spool/ftn", (m_dir / "ftn").string());
        Replace(config, "/var/spool/uucppublic", (m_dir / "pub").string());
        Replace(config, "/etc/ifmail/passwds", (m_dir / "passwds").string());
        Replace(config, "/etc/ifmail/aliases", (m_dir / "aliases").string());
        Replace(config, "address\t\t\t2:999/999", "address\t\t\t" + address);
        // These streams are temporaries, so each file is flushed and closed at the end of its
        // statement, before ifcico can read it.
        std::ofstream(m_dir / "config") << config;
        std::ofstream(m_dir / "passwds")
            << (password.empty() ? "" : "password 2:270/17 " + password + "\n");
        std::ofstream(m_dir / "aliases") << "";
    }
    ~IfcicoSetup() { std::filesystem::remove_all(m_dir); }
    // A copy would delete the same folder a second time, while the other object still needs it.
    IfcicoSetup(const IfcicoSetup&) = delete;
    IfcicoSetup& operator=(const IfcicoSetup&) = delete;
    std::string Config() const { return (m_dir / "config").string(); }
    std::string Log() const { return ReadAll(m_dir / "iflog"); }
    std::filesystem::path Inbound() const { return m_dir / "ftn/inb"; }
    std::filesystem::path Outbound() const { return m_dir / "ftn/outb"; }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        // The search resumes after the inserted text. With the default address, from and to are
        // equal, and searching again from the same place would loop forever.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }
    std::filesystem::path m_dir;
};

inline pid_t Spawn(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // argv only borrows the strings in args and must end with a null pointer.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves the test's exit handlers and buffered output,
        // copied by fork, alone.
        _exit(127);
    }
    return pid;
}

// Waits up to 5 s for the program to end, then kills it.
inline void Reap(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    // A killed process still has to be waited for, or it stays behind as a zombie.
    waitpid(pid, nullptr, 0);
}

using ov::test::FreePort;

// Connects to 127.0.0.1:port, trying for up to 5 s; -1 when nothing answers.
inline int ConnectLoopback(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
        // Each attempt uses a new socket, since one whose connect failed cannot be relied on for
        // another try. The caller closes the one returned.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace ov::emsi::test
