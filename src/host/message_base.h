#pragma once
// The message base: BBSMSGS.DAT (a 128-byte header, then its body, for each message)
// and its index MAREA.NDX (the header offsets, in file order).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_files.h"
#include "host/host_records.h"

namespace ov::host {

struct StoredMessage {
    long offset = 0;  // of the header
    MessageHeader header;
    std::string body;
};

// Appends header and body (at most 30,719 bytes; only printable bytes and CR kept;
// header.length is set from what is stored) to BBSMSGS.DAT and the header's offset to
// MAREA.NDX, creating either when missing. A short write is undone. The header's
// offset, or none on failure.
std::optional<long> AppendMessage(const HostFiles& files, MessageHeader header,
                                  std::string_view body);

// The offsets MAREA.NDX lists (a partial entry at the end is ignored).
std::vector<int32_t> ReadMessageIndex(const HostFiles& files);

// The message whose header lies at offset, or none when the file is missing or holds
// no whole header there; the body is cut where the file ends.
std::optional<StoredMessage> ReadMessage(const HostFiles& files, long offset);

// Marks the message at offset deleted (flags 0xFFFF, subject "* DELETED *"). Only an
// offset that MAREA.NDX lists and that holds a whole header is written to; false
// otherwise.
bool MarkMessageDeleted(const HostFiles& files, long offset,
                        const std::array<uint8_t, kMessageHeaderSize>* listed = nullptr);

// Copies every message not marked deleted to bbsmsgs.tmp, writes the new offsets to a
// new index, and renames both over BBSMSGS.DAT and MAREA.NDX (every write checked,
// flushed, the originals kept on any failure). A missing BBSMSGS.DAT leaves an empty
// index. A header whose body runs past the end of the file ends the copy.
bool PackMessages(const HostFiles& files);

}  // namespace ov::host
