#pragma once
// What the scroll-back list does with its lines, without the window: the status pane's
// line counter and sending lines back to the line, plain or quoted.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::terminal {

// The most lines that marked-line commands (write marked, send) take at a time.
inline constexpr size_t kMaxMarkedLines = 1024;

// "   Total %u / Current %u   " for the status line's capture pane; current counts
// from 1.
std::string LineCounterText(size_t total, size_t current);

// Sends the lines in order, each followed by "\r\n", through send (the modem-string
// sender, which acts on "^" letters and the "~" and grave-accent pauses in the text).
// Quoted sending wraps them in "  <<Begin Quote>>\r\n" ... "  <<End Quote>>\r\n".
// Only the first kMaxMarkedLines lines are sent. With no line nothing is sent.
void SendLines(const std::vector<std::string>& lines, bool quoted,
               const std::function<void(std::string_view)>& send);

}  // namespace ov::terminal
