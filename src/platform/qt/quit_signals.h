#pragma once
// SIGTERM, SIGINT and SIGHUP as an event of the program's loop: a self-pipe written by the
// signal handler and watched by a QSocketNotifier.

#include <functional>

namespace ov::platform {

// Holds the quit signals back until the program can turn them into an orderly exit
// (call first thing in main); a signal that arrives meanwhile waits. Unblock once the
// handlers are installed, so that programs started later inherit no blocked mask.
void BlockQuitSignals();
void UnblockQuitSignals();

// Installs handlers for SIGTERM, SIGINT and SIGHUP; onQuit(signal number) then runs inside the
// event loop (also while a modal dialog's loop runs), never in the handler. Needs a
// QCoreApplication. Installing again replaces the callback. Returns false when the
// pipe could not be made.
bool InstallQuitSignals(std::function<void(int)> onQuit);
// A quit signal has arrived that onQuit has not been called for yet (the event loop
// has not run since). Cheap: one poll of the pipe.
bool QuitSignalPending();
// Calls onQuit now for every signal that arrived, outside the event loop (a start-up
// step that waits on nothing else).
void DeliverPendingQuitSignals();
// Puts the default handlers back and drops the callback.
void RemoveQuitSignals();

}  // namespace ov::platform
