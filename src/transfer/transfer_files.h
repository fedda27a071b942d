#pragma once
// The file side of a transfer, as the protocol cores see it. The cores never touch a
// file system themselves: the engine hands them a store (for receiving) or a source
// (for sending). Names a store is given are plain names inside its directory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::transfer {

struct FileFacts {
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since 1970-01-01 UTC, 0 when unknown
    uint32_t mode = 0;  // st_mode bits (0100644 for a regular rw-r--r-- file), 0 when unknown
};

// Where received files go.
class ReceiveStore {
public:
    virtual ~ReceiveStore() = default;
    // The plain name a name from the peer is stored under: only its last component,
    // no drive, device or control characters. "" when nothing usable remains.
    virtual std::string PlainName(std::string_view received) = 0;
    // The facts of an existing file of that name, nothing when there is none.
    virtual std::optional<FileFacts> Existing(const std::string& name) = 0;
    // The CRC-32 (as sent, inverted) of the first length bytes of an existing file;
    // nothing when it cannot be read or is shorter.
    virtual std::optional<uint32_t> PrefixCrc(const std::string& name, uint64_t length) = 0;
    // Opens the file for writing at offset: a new file when offset is 0 (an existing
    // one is emptied), else the existing file cut to offset. False on failure.
    virtual bool Open(const std::string& name, uint64_t offset) = 0;
    virtual bool Write(std::span<const uint8_t> bytes) = 0;
    // Closes the open file. A complete file gets the announced date (mtime != 0).
    // False when not everything written reached the file (a full disk, a file-size
    // limit): the file is not whole, whatever the protocol said.
    virtual bool Close(bool complete, int64_t mtime) = 0;
    // False when every file in place is kept as it is: a name that exists is refused
    // instead of resumed, replaced or stored under another name.
    virtual bool TakesExisting() const { return true; }
    // Bytes the store still takes; UINT64_MAX when it has no limit.
    virtual uint64_t Room() const { return UINT64_MAX; }
    // True when a file that announced its size may not grow past it: the peer is not
    // trusted to tell the truth, and the room it asked for is all it gets.
    virtual bool HoldsToAnnouncedSize() const { return false; }
};

// Where sent files come from.
class SendSource {
public:
    virtual ~SendSource() = default;
    // Opens a file for reading; its facts and the name to announce (the last path
    // component). False when it cannot be opened.
    virtual bool Open(const std::string& path, FileFacts& facts, std::string& name) = 0;
    virtual bool Seek(uint64_t offset) = 0;
    // Up to buffer.size() bytes from the current position; fewer only at the end;
    // -1 on a read error.
    virtual long Read(std::span<uint8_t> buffer) = 0;
    // CRC-32 (inverted) of the first length bytes; the read position is kept.
    virtual std::optional<uint32_t> PrefixCrc(uint64_t length) = 0;
    virtual void Close() = 0;
};

}  // namespace ov::transfer
