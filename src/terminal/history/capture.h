#pragma once
// The capture file: everything received, raw, appended to a file in the capture
// directory. The serial channel fills the 1,025-byte capture block and writes it to the
// descriptor this object holds (CaptureDescriptor); this object opens and closes that
// file and keeps the status line's counters. The record's capture-handle word
// (fld::kCaptureHandle) still says whether a file is open (-1 when closed), as stored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::terminal {

inline constexpr const char* kDefaultCaptureName = "ORV.CAP";
inline constexpr size_t kCaptureNameLength = 12;

struct CaptureCounters {
    uint32_t kilobytesWritten = 0;  // this time: each block write adds its length / 1,024
    uint32_t kilobytesPresent = 0;  // size at opening / 1,024 when it held more than 1,024
    uint64_t sizeAtOpening = 0;
};

// The capture file's state: one per program, owned by it and installed
// (platform::Installed<CaptureFile>); the free functions below act on that one.
struct CaptureFile {
    static constexpr const char* kInstanceName = "capture file";

    CaptureCounters counters;
    std::string path;
    int fd = -1;                  // the open capture file, -1 when none
    std::function<void()> flush;  // writes out and empties the channel's capture block
};

// Opens the capture file when none is open, closes it otherwise, and returns the
// capture handle afterwards (-1 when closed).
//
// Opening: name (reduced to its last path component, then its first 12 characters)
// becomes the capture file name and the file capture directory + name is opened for
// reading and writing, or created. When that fails, or no usable name was given, the
// same is tried with "ORV.CAP" (and the name becomes "ORV.CAP"). The file is positioned
// at its end. Only regular files are opened (not a symbolic link, FIFO or device).
// When nothing could be opened the handle stays -1. The record's handle word follows
// (the descriptor, -1 when closed).
// Closing: the capture block is written out first (see SetCaptureBlockFlush), then the
// file is closed, the handle set to -1 and the name set back to "ORV.CAP".
// The counters are reset either way.
int ToggleCapture(std::optional<std::string_view> name = std::nullopt);

// True while a capture file is open.
bool CaptureOpen();

// The open capture file's descriptor, -1 when none is open (what the channel writes
// its capture block to).
int CaptureDescriptor();

// The channel calls this after each block it wrote to the capture file.
void NoteCaptureWrite(size_t bytes);

const CaptureCounters& CaptureStatus();

// The capture pane's text while a file is open: "%dK Append %s %dK" (kilobytes present
// at opening, name, kilobytes written) when the file was not empty at opening, else
// "%s = %dK" (name, kilobytes written). Empty when no file is open.
std::string CapturePaneText();

// The path of the open capture file (empty when none is open).
const std::string& CapturePath();

// What writes out and empties the channel's capture block (its FlushCaptureBlock);
// installed by the program when it creates the channel. Until then closing skips it.
void SetCaptureBlockFlush(std::function<void()> flush);

}  // namespace ov::terminal
