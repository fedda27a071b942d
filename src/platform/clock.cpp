#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace ov::platform {

namespace {

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

// Ticks since local midnight at the moment the clock was first read; from then on
// the steady clock advances it, so changes of the wall clock do not disturb waits.
struct TickOrigin {
    std::chrono::steady_clock::time_point steady;
    double ticksAtOrigin;
    TickOrigin() : steady(std::chrono::steady_clock::now()) {
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        double secs = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                      std::chrono::duration<double>(now.time_since_epoch()).count() -
                      static_cast<double>(t);
        ticksAtOrigin = secs * kTicksPerDay / 86400.0;
    }
};

}  // namespace

uint32_t TickCount() {
    static const TickOrigin origin;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin.steady).count();
    double ticks = origin.ticksAtOrigin + secs * kTicksPerDay / 86400.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) % kTicksPerDay);
}

void TickDelay(int n) {
    if (n <= 0) return;
    uint32_t last = TickCount();
    int changes = 0;
    while (changes < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        uint32_t now = TickCount();
        if (now != last) {
            ++changes;
            last = now;
        }
    }
}

void PumpMessages() {
    if (Pump()) Pump()();
}

void SetMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

}  // namespace ov::platform
