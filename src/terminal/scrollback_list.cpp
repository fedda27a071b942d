#include "terminal/scrollback_list.h"

#include <algorithm>
#include <cstdio>

namespace ov::terminal {

std::string LineCounterText(size_t total, size_t current) {
    char text[64];
    std::snprintf(text, sizeof text, "   Total %u / Current %u   ", static_cast<unsigned>(total),
                  static_cast<unsigned>(current));
    return text;
}

void SendLines(const std::vector<std::string>& lines, bool quoted,
               const std::function<void(std::string_view)>& send) {
    if (lines.empty() || !send) return;
    if (quoted) send("  <<Begin Quote>>\r\n");
    size_t n = std::min(lines.size(), kMaxMarkedLines);
    for (size_t i = 0; i < n; ++i) {
        // One call per line, so the sender sees the line end with its text and the
        // pauses inside a line happen where the user wrote them.
        std::string line = lines[i];
        line += "\r\n";
        send(line);
    }
    if (quoted) send("  <<End Quote>>\r\n");
}

}  // namespace ov::terminal
