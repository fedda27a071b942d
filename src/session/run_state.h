#pragma once
// Run-state values of the program: one instance for the whole run, read and written by
// the main loop and by the activities it drives. The program owns it and installs it
// (platform::Installed<RunState>); State() is that instance.

#include <cstddef>
#include <string>

namespace ov::session {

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
    bool pendingKeyStringSet = false;
    std::string pendingKeyString;
    std::string statusText;
    bool running = false;
    int exitCode = 0;
};

// The installed run state.
RunState& State();

}  // namespace ov::session
