#include "terminal/history/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "config/parameter_record.h"
#include "platform/dos_path.h"
#include "platform/installed.h"
#include "platform/outside_file.h"

namespace ov::terminal {

namespace {

namespace fld = ov::config::fld;

CaptureFile& C() { return ov::platform::Installed<CaptureFile>::Get(); }

// The record's handle word says whether a file is open; the descriptor itself lives in
// the capture object, so one past the word's range is shown as the largest it holds.
int16_t HandleWord(int fd) { return static_cast<int16_t>(fd > INT16_MAX ? INT16_MAX : fd); }

// Opens path for reading and writing, creating it when missing. Only a regular file
// is taken, and a symbolic link under the name is refused, so the capture never lands
// outside its directory.
int OpenCaptureFile(const std::string& path) {
    return ov::platform::OpenOutsideFile(path, O_RDWR | O_CREAT, ov::platform::LinkRule::Refuse);
}

int OpenNamed(const std::string& plainName) {
    std::string dir = ov::platform::ResolveDosPath(ov::config::Prm().Text(fld::kCaptureDirectory));
    std::string path = ov::platform::MatchExistingCase(ov::platform::PathInside(dir, plainName));
    int fd = OpenCaptureFile(path);
    if (fd >= 0) C().path = path;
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
    CaptureCounters& counters = C().counters;
    off_t end = ::lseek(fd, 0, SEEK_END);
    counters.sizeAtOpening = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (counters.sizeAtOpening > 1024)
        counters.kilobytesPresent = static_cast<uint32_t>(counters.sizeAtOpening / 1024);
    prm.SetWord(fld::kCaptureHandle, HandleWord(fd));
    C().fd = fd;
    return fd;
}

void Close() {
    auto& prm = ov::config::Prm();
    CaptureFile& c = C();
    // The pending block goes out while the descriptor is still open.
    if (c.flush) c.flush();
    ::close(c.fd);
    c.fd = -1;
    prm.SetWord(fld::kCaptureHandle, -1);
    prm.SetText(fld::kCaptureFileName, kDefaultCaptureName);
    c.path.clear();
}

}  // namespace

int ToggleCapture(std::optional<std::string_view> name) {
    C().counters = {};
    if (CaptureOpen()) {
        Close();
        return -1;
    }
    C().path.clear();
    return Open(name);
}

bool CaptureOpen() { return C().fd >= 0; }

int CaptureDescriptor() { return C().fd; }

void NoteCaptureWrite(size_t bytes) {
    C().counters.kilobytesWritten += static_cast<uint32_t>(bytes / 1024);
}

const CaptureCounters& CaptureStatus() { return C().counters; }

std::string CapturePaneText() {
    if (!CaptureOpen()) return {};
    const CaptureCounters& counters = C().counters;
    std::string name = ov::config::Prm().Text(fld::kCaptureFileName);
    char text[96];
    if (counters.sizeAtOpening > 0)
        std::snprintf(text, sizeof text, "%uK Append %s %uK", counters.kilobytesPresent,
                      name.c_str(), counters.kilobytesWritten);
    else
        std::snprintf(text, sizeof text, "%s = %uK", name.c_str(), counters.kilobytesWritten);
    return text;
}

const std::string& CapturePath() { return C().path; }

void SetCaptureBlockFlush(std::function<void()> flush) { C().flush = std::move(flush); }

}  // namespace ov::terminal
