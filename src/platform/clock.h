#pragma once
// The tick clock: a monotonic clock scaled to the PC time-of-day counter, 18.2 ticks
// a second counted from local midnight, so every time-out of the system keeps its
// historical length (18 ticks ~ 1 s, 91 ~ 5 s, 1,093 ~ 1 min).

#include <cstdint>
#include <functional>

namespace ov::platform {

constexpr uint32_t kTicksPerDay = 0x1800B0;  // what the PC counter reaches at midnight
constexpr uint32_t kTicksPerSecond = 18;     // the rounded values all waits are counted in
constexpr uint32_t kTicksPerMinute = 1093;

// Ticks since local midnight (monotonic within a run; wraps at midnight).
uint32_t TickCount();

// The real time a span of ticks lasts, in milliseconds (a tick is about 54.9 ms).
constexpr int64_t TicksToMillis(int64_t ticks) { return ticks * 86400000 / kTicksPerDay; }

// Waits until the tick count has changed n times (n = 0 returns at once). Sleeps in
// short slices instead of spinning. Between slices it calls the wait handler, which
// lets the program keep its windows painted and answering the desktop while taking no
// input and running none of its own work; without one it only sleeps.
void TickDelay(int n);
// TickDelay that ends early once done returns true (asked before the wait and after
// every slice; an empty done never ends it). Returns whether done ended it.
bool TickDelayUntil(int n, const std::function<bool()>& done);
void SetTickWaitHandler(std::function<void()> handler);
// While cut holds, TickDelay returns at once: the program is about to end and its
// waits are no longer worth their time.
void SetTickWaitCut(std::function<bool()> cut);

struct ElapsedRecord {
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
};

// Elapsed time from start to end ticks (end < start: midnight passed once; the span
// then runs through the real day length) as a record and as "HH:MM:SS" in out (at
// least 9 bytes, NUL-terminated). Hours count 65,536 ticks, minutes 1,093 ticks;
// seconds come out 0..59 (a remainder worth a full minute carries). When the span is
// 100 hours or more, out is left unchanged and previous is returned.
ElapsedRecord ElapsedText(uint32_t start, uint32_t end, char* out, ElapsedRecord previous = {});

// Lets the program's windows run while an activity waits inside one step. The
// program installs the real pump; until then it does nothing.
void PumpMessages();
void SetMessagePump(std::function<void()> pump);

}  // namespace ov::platform
