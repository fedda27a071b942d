// What waiting for a program costs: RunProgram on "sleep N" inside the windowed
// program's event loop (offscreen) and on poll() alone, with the CPU time this process
// used during each wait.
//
// usage: runner_wait_bench [seconds]
#include <sys/resource.h>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/program_runner.h"
#include "ui/view/qt_runner_waiter.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void Measure(const char* name, ov::ui::ProgramRunner& runner, const std::string& seconds) {
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const int rc = runner.RunProgram({"sleep", seconds});
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
    const double cpu = CpuSeconds() - cpu0;
    std::printf("%-22s sleep %s: result %d, %.3f s wall, %.2f ms CPU (%.4f %% of a core)\n", name,
                seconds.c_str(), rc, wall.count(), cpu * 1e3, 100 * cpu / wall.count());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string seconds = argc > 1 ? argv[1] : "5";
    ov::ui::ProgramRunner polled;
    Measure("poll() waiter", polled, seconds);
    auto windowed = ov::ui::MakeWindowedRunner();
    Measure("Qt event-loop waiter", *windowed, seconds);
    return 0;
}
