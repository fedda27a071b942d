#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace ov::platform {

namespace {

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

std::function<void()>& WaitHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<bool()>& WaitCut() {
    static std::function<bool()> cut;
    return cut;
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
    double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - origin.steady).count();
    double ticks = origin.ticksAtOrigin + secs * kTicksPerDay / 86400.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) % kTicksPerDay);
}

void TickDelay(int n) { TickDelayUntil(n, {}); }

bool TickDelayUntil(int n, const std::function<bool()>& done) {
    if (done && done()) return true;
    if (n <= 0) return false;
    uint32_t last = TickCount();
    int changes = 0;
    while (changes < n) {
        if (WaitCut() && WaitCut()()) return false;
        if (WaitHandler()) WaitHandler()();
        // A tick lasts about 55 ms; 5 ms slices keep the wait within a few per cent
        // of its length while the process stays idle.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done && done()) return true;
        uint32_t now = TickCount();
        if (now != last) {
            ++changes;
            last = now;
        }
    }
    return false;
}

ElapsedRecord ElapsedText(uint32_t start, uint32_t end, char* out, ElapsedRecord previous) {
    // The wrap runs through the real day length: the counter reads 0x1800AF last before
    // midnight, so 0x17FFFF arithmetic would lose up to ten seconds of the span and give
    // a negative one for starts in the last ten seconds of the day.
    uint32_t elapsed =
        end >= start ? end - start : (start < kTicksPerDay ? kTicksPerDay - start : 0) + end;
    uint32_t hours = elapsed >> 16;
    if (hours >= 100) return previous;
    uint32_t minutes = (elapsed & 0xFFFF) / kTicksPerMinute;
    uint32_t r = (elapsed & 0xFFFF) % kTicksPerMinute;
    uint32_t seconds = 0;
    // The historical step method: 546 ticks ~ 30 s, 273 ~ 15 s, 91 ~ 5 s, 18 ~ 1 s.
    if (r >= 546) {
        seconds += 30;
        r -= 546;
    }
    if (r >= 273) {
        seconds += 15;
        r -= 273;
    }
    while (r >= 91) {
        seconds += 5;
        r -= 91;
    }
    while (r >= 18) {
        seconds += 1;
        r -= 18;
    }
    // A remainder just below a full minute sums to 60 seconds: carry it.
    if (seconds >= 60) {
        seconds -= 60;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++hours;
    }
    if (hours >= 100) return previous;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
    std::memcpy(out, text, 9);  // hours < 100: always eight characters and the NUL
    return ElapsedRecord{static_cast<int16_t>(hours), static_cast<int16_t>(minutes),
                         static_cast<int16_t>(seconds)};
}

void PumpMessages() {
    if (Pump()) Pump()();
}

void SetMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

void SetTickWaitHandler(std::function<void()> handler) { WaitHandler() = std::move(handler); }
void SetTickWaitCut(std::function<bool()> cut) { WaitCut() = std::move(cut); }

}  // namespace ov::platform
