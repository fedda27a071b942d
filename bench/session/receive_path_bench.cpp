// The received-data path end to end: a 10 MB stream of real ANSI screens from a peer
// on a pseudo-terminal, through the channel's fan-out, the emulator and the view of the
// whole program (offscreen), until its last line is on the screen. Reports wall
// seconds, CPU seconds and MB/s.
//
// usage: receive_path_bench [megabytes]
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/shared_corpus.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "session/ui/ov_program.h"
#include "session/ui/terminal_session.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks the directory recursively, joins the screens it finds into one corpus and repeats that
// until the stream is long enough. The result is the requested size plus a 30-byte closing marker.
std::string MakeStream(const fs::path& screens, size_t bytes) {
    std::string corpus;
    for (const auto& e : fs::recursive_directory_iterator(screens)) {
        std::string ext = e.path().extension().string();
        if (ext != ".ans" && ext != ".ANS") continue;
        std::string art = ReadFile(e.path());
        // Without a 0x1A byte find returns npos, and substr then keeps the whole file.
        art = art.substr(0, art.find('\x1a'));  // the SAUCE record is not for the screen
        corpus += art + "\x1b[0m\r\n";
    }
    std::string stream;
    while (stream.size() < bytes) stream += corpus;
    // The cut can fall anywhere, even inside an escape sequence or a coloured run.
    stream.resize(bytes);
    // Clearing the screen and homing the cursor puts the marker at row 0, column 0, the only place
    // ScreenStartsWith looks.
    stream += "\x1b[0m\x1b[2J\x1b[Hend of the stream\r\n";
    return stream;
}

// User plus system time of this process and all its threads. RUSAGE_SELF leaves out child
// processes, so the shell and cat that play the peer do not count.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

bool ScreenStartsWith(const ov::terminal::TerminalScreen& screen, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (screen.At(static_cast<int>(i), 0).ch != static_cast<uint8_t>(text[i])) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 10;
    const fs::path screens = ov::test::SharedPath("corpus/ansi");
    if (screens.empty()) {
        std::printf("%s\n", ov::test::SharedMissing("corpus/ansi").c_str());
        return 77;
    }
    // Qt picks its platform when the QApplication is constructed, so this has to come first; a
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ov::session::BlockQuitSignals();
    QApplication app(argc, argv);

    fs::path dir = fs::temp_directory_path() / ("ov-receive-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The names below (stream.ans, PORTS.INI) are relative, and so is the one the peer's cat
    // opens.
    fs::current_path(dir);
    std::string stream = MakeStream(screens, megabytes * 1000 * 1000);
    std::ofstream("stream.ans", std::ios::binary) << stream;

    using ov::config::Prm;
    namespace fld = ov::config::fld;
    if (ov::config::LoadParameterFile() != ov::config::kLoadOk) return 1;
    // Port 0 is COM1, the entry that PORTS.INI below ties to the peer.
    Prm().SetWord(fld::kPortNumber, 0);
    Prm().SetWord(fld::kFirstRun, 1);
    ov::config::SaveParameterFile();
    Prm().Clear();
    // The peer waits until the program is up.
    std::ofstream("PORTS.INI") << "COM1=exec:sleep 0.5; cat stream.ans; exec sleep 600\n";

    ov::session::OvProgram program;
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    double wall = 0, cpu = 0;
    bool done = false, started = false;
    QTimer probe;
    // Runs inside program.Run() on every 5 ms tick, so the start and the end are each noticed up
    // to a tick late, or later when the event loop is busy.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!program.Terminal()) return;
        const auto& screen = program.Terminal()->Display().Screen();
        if (!started) {
            // The clock starts when the first bytes reach the screen.
            if (screen.CursorColumn() == 0 && screen.CursorRow() == 0) return;
            started = true;
            wall0 = std::chrono::steady_clock::now();
            cpu0 = CpuSeconds();
        }
        if (ScreenStartsWith(program.Terminal()->Display().Screen(), "end of the stream")) {
            // Flushes the view before the clocks are read, so that pending screen updates count
            // towards the result.
            program.Terminal()->View().FlushChanges();
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            cpu = CpuSeconds() - cpu0;
            done = true;
            // Stopped before the signal, so that no later tick measures a second time during the
            // shutdown.
            probe.stop();
            ::raise(SIGTERM);
        }
    });
    probe.start(5);
    program.Run();
    // Steps out of the scratch directory before deleting it.
    fs::current_path("/");
    fs::remove_all(dir);
    if (!done) {
        std::fprintf(stderr, "the end of the stream never showed\n");
        return 1;
    }
    // Decimal megabytes, marker included: the default run is 10,000,030 bytes, shown as 10.0 MB.
    double mb = stream.size() / 1e6;
    std::printf(
        "received-data path: %.1f MB in %.2f s wall, %.2f s CPU (from the first byte "
        "shown to the last), %.1f MB/s\n",
        mb, wall, cpu, mb / wall);
    return 0;
}
