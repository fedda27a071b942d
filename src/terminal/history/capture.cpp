#include "terminal/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "config/parameter_record.h"
#include "platform/dos_path.h"

namespace ov::terminal {

namespace {

namespace fld = ov::config::fld;

CaptureCounters g_counters;
std::string g_path;
int g_fd = -1;  // the descriptor this module opened
std::function<void()> g_flush;

// Opens path for reading and writing, creating it when missing. O_NONBLOCK keeps a FIFO
// or device that someone left under the capture name from hanging the program; such
// files are refused, and the flag is cleared again for the regular file. A symbolic
// link under the name is refused too, so the capture never lands outside its directory.
int OpenCaptureFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    // The handle lives in a 16-bit record field.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd > INT16_MAX) {
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OpenNamed(const std::string& plainName) {
    std::string dir = ov::platform::ResolveDosPath(ov::config::Prm().Text(fld::kCaptureDirectory));
    std::string path = ov::platform::MatchExistingCase(ov::platform::PathInside(dir, plainName));
    int fd = OpenCaptureFile(path);
    if (fd >= 0) g_path = path;
    return fd;
}

int Open(std::optional<std::string_view> name) {
    auto& prm = ov::config::Prm();
    int fd = -1;
    if (name) {
        // Reduced first, so a path keeps its file name rather than its first letters.
        std::string plain = ov::platform::PlainFileName(*name).substr(0, kCaptureNameLength);
        while (!plain.empty() && (plain.back() == ' ' || plain.back() == '.')) plain.pop_back();
        if (!plain.empty()) {
            prm.SetText(fld::kCaptureFileName, plain);
            fd = OpenNamed(plain);
        }
    }
    if (fd < 0) {
        // The pane shows the name, so it must name the file actually written.
        prm.SetText(fld::kCaptureFileName, kDefaultCaptureName);
        fd = OpenNamed(kDefaultCaptureName);
    }
    if (fd < 0) {
        prm.SetWord(fld::kCaptureHandle, -1);
        return -1;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    g_counters.sizeAtOpening = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (g_counters.sizeAtOpening > 1024)
        g_counters.kilobytesPresent = static_cast<uint32_t>(g_counters.sizeAtOpening / 1024);
    prm.SetWord(fld::kCaptureHandle, fd);
    g_fd = fd;
    return fd;
}

void Close() {
    auto& prm = ov::config::Prm();
    // Only a descriptor opened here is written to and closed: a record whose handle
    // field was never initialised (0 in a zeroed record) must not send the pending block
    // to standard input or close it; the block is then discarded.
    int fd = prm.Word(fld::kCaptureHandle);
    bool ours = fd >= 0 && fd == g_fd;
    if (!ours) prm.SetWord(fld::kCaptureHandle, -1);
    if (g_flush) g_flush();
    if (ours) ::close(fd);
    g_fd = -1;
    prm.SetWord(fld::kCaptureHandle, -1);
    prm.SetText(fld::kCaptureFileName, kDefaultCaptureName);
    g_path.clear();
}

}  // namespace

int ToggleCapture(std::optional<std::string_view> name) {
    g_counters = {};
    if (CaptureOpen()) {
        Close();
        return -1;
    }
    g_path.clear();
    return Open(name);
}

bool CaptureOpen() { return ov::config::Prm().Word(fld::kCaptureHandle) >= 0; }

void NoteCaptureWrite(size_t bytes) {
    g_counters.kilobytesWritten += static_cast<uint32_t>(bytes / 1024);
}

const CaptureCounters& CaptureStatus() { return g_counters; }

std::string CapturePaneText() {
    if (!CaptureOpen()) return {};
    std::string name = ov::config::Prm().Text(fld::kCaptureFileName);
    char text[96];
    if (g_counters.sizeAtOpening > 0)
        std::snprintf(text, sizeof text, "%uK Append %s %uK", g_counters.kilobytesPresent,
                      name.c_str(), g_counters.kilobytesWritten);
    else
        std::snprintf(text, sizeof text, "%s = %uK", name.c_str(), g_counters.kilobytesWritten);
    return text;
}

const std::string& CapturePath() { return g_path; }

void SetCaptureBlockFlush(std::function<void()> flush) { g_flush = std::move(flush); }

}  // namespace ov::terminal
