#pragma once
// SIGTERM and SIGINT as an event of the program's loop: a self-pipe written by the
// signal handler and watched by a QSocketNotifier.

#include <functional>

namespace ov::platform {

// Installs handlers for SIGTERM and SIGINT; onQuit(signal number) then runs inside the
// event loop (also while a modal dialog's loop runs), never in the handler. Needs a
// QCoreApplication. Installing again replaces the callback. Returns false when the
// pipe could not be made.
bool InstallQuitSignals(std::function<void(int)> onQuit);
// Puts the default handlers back and drops the callback.
void RemoveQuitSignals();

}  // namespace ov::platform
