// ovxfer: sends or receives files with the suite's protocols over standard input and
// output, the way sz and rz do, so they can be used from a shell, over ssh or from
// another terminal program. Progress goes to standard error. The exit code is 0 only
// when every file arrived whole.
//
//   ovxfer send --protocol P [--overwrite] [--block 1024|8192] [--line-delay MS] FILE...
//   ovxfer receive --protocol P [--dir DIR] [--checksum] [NAME]
//
// P is zmodem, ymodem-g, ymodem, xmodem-1k, xmodem or ascii; XMODEM and ASCII
// receives store under NAME in DIR.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outside_file.h"
#include "stdio_line.h"
#include "transfer/files/posix_files.h"
#include "transfer/protocol_start.h"
#include "transfer/protocols.h"
#include "transfer/transfer_engine.h"
#include "transfer/zmodem_frame.h"

namespace {

using ov::transfer::FileOutcome;
using ov::transfer::FileReport;
using ov::transfer::Millis;

// Printed to standard output with exit code 0 for --help, and to standard error with exit code 2
// when the command line is refused, since standard output otherwise carries the transfer itself.
constexpr const char* kUsage =
    "usage: ovxfer send --protocol P [--overwrite] [--block N] [--line-delay MS] FILE...\n"
    "       ovxfer receive --protocol P [--dir DIR] [--checksum] [NAME]\n"
    "Protocols: zmodem, ymodem-g, ymodem, xmodem-1k, xmodem, ascii. XMODEM and ASCII\n"
    "receives need the NAME to store the file under. Progress goes to standard error;\n"
    "the exit code is 0 only when every file arrived whole.\n";

// Steady clock rather than wall clock, so setting the system time cannot stretch or cut short a
// timeout. Only differences between two values mean anything; the engine's deadlines are compared
// with this same clock in Run.
Millis Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Progress on standard error: a line per file and per status text, and while a
// file runs a rewritten progress line when standard error is a terminal.
class Reporter final : public ov::transfer::TransferObserver {
public:
    Reporter(bool quiet, bool trace) : m_quiet(quiet), m_trace(trace), m_tty(::isatty(2) != 0) {}

    // Traced even under --quiet, which silences only the other reports. The precision in %.*s is
    // needed because a string_view need not end in a null byte.
    void StepLabel(std::string_view text) override {
        if (m_trace) {
            std::fprintf(stderr, "%lld %.*s\n", static_cast<long long>(Now() - m_start),
                         static_cast<int>(text.size()), text.data());
        }
    }
    void StatusMessage(std::string_view text) override {
        if (!m_quiet)
            std::fprintf(stderr, "ovxfer: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    // The size is stored before the quiet check because Progress prints it as the total; clearing
    // m_lastShown drops the throttle left by the previous file.
    void FileStarted(const FileReport& file) override {
        m_size = file.size;
        m_lastShown = 0;
        if (m_quiet) return;
        if (file.offset) {
            std::fprintf(stderr, "ovxfer: %s: %llu bytes, resuming at %llu\n", file.name.c_str(),
                         static_cast<unsigned long long>(file.size),
                         static_cast<unsigned long long>(file.offset));
        } else {
            std::fprintf(stderr, "ovxfer: %s: %llu bytes\n", file.name.c_str(),
                         static_cast<unsigned long long>(file.size));
        }
    }
    // Redraws in place with a carriage return, at most once every 250 ms: after a line shown at
    // 1000, a call at 1249 is dropped and one at 1250 is shown.
    void Progress(uint64_t position, uint64_t) override {
        if (m_quiet || !m_tty) return;
        Millis now = Now();
        if (now - m_lastShown < 250) return;
        m_lastShown = now;
        std::fprintf(stderr, "\r%llu/%llu", static_cast<unsigned long long>(position),
                     static_cast<unsigned long long>(m_size));
    }
    void FileEnded(const FileReport& file, FileOutcome outcome) override {
        if (m_quiet) return;
        // Indexed by the numeric value of FileOutcome without a bounds check, so the words must
        // stay in the order of its enumerators, and a new outcome needs a word here.
        static constexpr const char* kWords[] = {"complete", "skipped", "FAILED"};
        std::fprintf(stderr, "%sovxfer: %s: %s at %llu\n", m_tty ? "\r" : "", file.name.c_str(),
                     kWords[static_cast<int>(outcome)],
                     static_cast<unsigned long long>(file.position));
    }

private:
    bool m_quiet;
    bool m_trace;
    bool m_tty;
    // Zero point of the trace times, taken when the reporter is built.
    Millis m_start = Now();
    uint64_t m_size = 0;
    Millis m_lastShown = 0;
};

struct Options {
    std::string command;
    std::string protocol = "zmodem";
    std::string dir = ".";
    bool overwrite = false;
    bool checksum = false;
    long lineDelay = 0;
    bool quiet = false;
    bool trace = false;
    size_t block = ov::transfer::zmodem::kMaxSubpacket;
    // For send, the paths to send; for receive, at most one entry, the name to store under.
    std::vector<std::string> files;
};

// Options and bare words may be mixed in any order: the first bare word is the command, later ones
// are files. A false return makes main print the usage, while --help leaves the process from
// inside the loop. Success guarantees a known, built protocol, which main relies on.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Advances i past the value so the loop does not read it again as an argument. The next
        // word is taken whatever it looks like: "--dir -q" sets the directory to "-q".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--protocol" || arg == "-p") {
            if (!value(options.protocol)) return false;
        } else if (arg == "--dir" || arg == "-d") {
            if (!value(options.dir)) return false;
        } else if (arg == "--block") {
            std::string text;
            if (!value(text)) return false;
            // Text with no leading number converts to 0, which the lower bound of 64 then refuses.
            // Sizes between the two named in the usage, such as 2048, are accepted too.
            options.block = std::strtoul(text.c_str(), nullptr, 10);
            if (options.block < 64 || options.block > ov::transfer::zmodem::kMaxSubpacket)
                return false;
        } else if (arg == "--line-delay") {
            std::string text;
            if (!value(text)) return false;
            options.lineDelay = std::strtol(text.c_str(), nullptr, 10);
            if (options.lineDelay < 0 || options.lineDelay > 60000) return false;
        } else if (arg == "--checksum") {
            options.checksum = true;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg.starts_with("-")) {
            // A lone "-" ends up here as well; it does not stand for standard input.
            std::fprintf(stderr, "ovxfer: unknown option %s\n", argv[i]);
            return false;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.files.emplace_back(arg);
        }
    }
    // Checked after the loop, so that the default is covered too and, when --protocol is repeated,
    // only the last one counts.
    const ov::transfer::ProtocolInfo* protocol = ov::transfer::ProtocolByName(options.protocol);
    if (!protocol || !protocol->built) {
        std::fprintf(stderr, "ovxfer: %s protocol %s\n",
                     protocol ? "not yet available:" : "unknown", options.protocol.c_str());
        return false;
    }
    // A missing or misspelt command fails the comparison with "receive" below and is refused like
    // any other bad command line.
    if (options.command == "send") return !options.files.empty();
    return options.command == "receive" && options.files.size() <= 1;
}

// Alternates one engine step with one wait until Step returns false. Stepping comes first, so the
// deadline and pending output examined afterwards are current.
int Run(ov::transfer::TransferEngine& engine, ov::xfer::StdioLine& line) {
    while (engine.Step(line, Now())) {
        Millis wait = engine.NextDeadline() - Now();
        if (engine.HasWork()) wait = 0;
        // An overdue deadline gives a negative wait, which becomes 0; one 5000 ms ahead is cut to
        // 1000, so the engine is stepped again after about a second even on a silent line.
        int timeout = static_cast<int>(std::clamp<Millis>(wait, 0, 1000));
        auto* session = engine.Session();
        // Room for output is waited for only when the session has bytes to send; otherwise a
        // writable output would end each wait at once and the loop would spin.
        bool output = session && session->Out().Size() > 0;
        // A full line queue drains without poll noticing: look again shortly.
        if (output && line.Queued() >= ov::transfer::TransferEngine::kLineAhead) {
            line.Wait(false, 1);
        } else {
            line.Wait(output, timeout);
        }
    }
    return engine.LastSucceeded() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes the write fail and the file end FAILED, as a full disk.
    ov::platform::IgnoreFileSizeSignal();
    Reporter reporter(options.quiet, options.trace);
    ov::transfer::TransferEngine engine;
    ov::transfer::DirectoryStore store(options.dir);
    ov::transfer::PathSource source;
    // Dereferenced without a null check because ParseOptions has already refused unknown names.
    int protocol = ov::transfer::ProtocolByName(options.protocol)->number;
    std::unique_ptr<ov::transfer::ProtocolSession> session;
    if (options.command == "send") {
        ov::transfer::SendSettings settings;
        settings.overwrite = options.overwrite;
        // Only settings of the chosen direction are passed on: --checksum is accepted with send
        // but has no effect there, as --block has none with receive.
        settings.zmodemBlock = options.block;
        settings.lineDelay = options.lineDelay;
        session =
            ov::transfer::MakeSendSession(protocol, source, reporter, options.files, settings);
    } else {
        ov::transfer::ReceiveSettings settings;
        if (!options.files.empty()) settings.name = options.files.front();
        settings.checksum = options.checksum;
        session = ov::transfer::MakeReceiveSession(protocol, store, reporter, settings);
    }
    // Tested before the line is created, so the usage is printed while the terminal is still in
    // its normal mode.
    if (!session) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Descriptors 0 and 1 are standard input and output. The line's destructor restores them when
    // main returns, so leaving through exit() after this point would skip that.
    ov::xfer::StdioLine line(0, 1);
    // Hands the session over to the engine, leaving the local pointer null, and must come before
    // Run, which only steps what has begun.
    engine.Begin(std::move(session), Now());
    return Run(engine, line);
}
