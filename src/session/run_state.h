#pragma once
// Run-state values of the program: one instance for the whole run, read and written by
// the main loop and by the activities it drives. The program owns it and installs it
// (platform::Installed<RunState>); State() is that instance.

#include <cstddef>
#include <deque>
#include <string>

namespace ov::session {

// What one key sends, waiting for the main loop: a key table text (in the modem-command
// notation: "^" letters and "~" pauses are acted on when it goes out) or the bytes of a
// typed key as they stand.
struct QueuedKey {
    std::string text;
    bool commandText = false;
    friend bool operator==(const QueuedKey&, const QueuedKey&) = default;
};

struct RunState {
    static constexpr const char* kInstanceName = "run state";

    void* mainWindow = nullptr;      // the main terminal window (opaque to the logic)
    bool mainWindowActive = true;    // activeWindow is the main window (not the scroll-back list)
    void* modelessDialog = nullptr;  // the running activity's dialog, offered messages first
    bool dialerActive = false;
    bool transferActive = false;
    bool mailSessionActive = false;
    bool macroRunning = false;
    bool scriptRunning = false;
    // Every key typed since the loop last sent them, in the order typed: one loop turn
    // may handle many key presses (several arrive at once, or pile up while the program
    // is busy), and none may be lost or overtaken.
    std::deque<QueuedKey> keyQueue;
    std::string statusText;
    bool running = false;
    int exitCode = 0;
};

// The installed run state.
RunState& State();

}  // namespace ov::session
