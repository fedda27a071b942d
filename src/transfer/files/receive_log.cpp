/*
 * Appends a two-line entry, name and file information, to a text log for each file that was
 * received completely. FileEnded filters by outcome and AppendReceiveLog builds the entry in
 * memory before writing it.
 */
#include "transfer/files/receive_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/write_guard.h"

namespace ov::transfer {

bool AppendReceiveLog(const std::string& logPath, std::string_view name, std::string_view info) {
    std::string entry = "\r\nFILENAME: ";
    // The cast matters: toupper is undefined for negative values, which bytes above 0x7F may be as
    // char.
    for (char c : name) entry += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry += "\r\nFILESIZE: ";
    entry += info;
    // Checked before open, because O_CREAT would already create the log.
    if (platform::WriteRefused(logPath)) return false;
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = entry.data();
    size_t left = entry.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

void ReceiveLogWriter::FileEnded(const FileReport& file, FileOutcome outcome) {
    if (outcome != FileOutcome::kComplete) return;
    // The result is dropped, so a failed log write leaves the transfer's outcome unchanged.
    AppendReceiveLog(m_path, file.name, FileInfoText(file.size, file.mtime));
}

}  // namespace ov::transfer
