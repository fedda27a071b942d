#pragma once
// Unpacking a packet, or a reply packet, with the configured archiver so that what the
// archive holds can neither reach outside the directory it goes into nor fill the disk.
//
// The archiver restores what the archive says: the system's unzip makes symbolic links
// of link members, and inflates whatever the data holds, whatever sizes the headers
// list. So a packet is unpacked into a fresh directory of its own, checked there, and
// only its plain files are moved to where the reader works:
//  - a ZIP archive whose central directory lists a link or special member, more than
//    kUnpackedFilesLimit members, more than kUnpackedBytesLimit bytes or a member
//    smaller than its packed data is refused before the archiver runs (nothing is
//    written);
//  - while the archiver runs, what it has written is measured, and it is stopped once
//    that passes the limits (archives that understate their sizes, other formats);
//  - afterwards every name it made must be a plain file with no other name: a link, a
//    FIFO, a device or a second name of a file refuses the whole archive.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::qwk {

// A QWK packet is text: 256 MiB holds about two million message blocks, many times a
// large board's mail, and is what the reply file may take too. The files are a
// control file, the messages, an index per conference (at most 2,001) and a few
// screens and bulletins.
constexpr uint64_t kUnpackedBytesLimit = uint64_t{256} << 20;
constexpr uint64_t kUnpackedFilesLimit = 4096;

// What the central directory of a ZIP archive lists.
struct ZipListing {
    uint64_t members = 0;
    uint64_t unpackedBytes = 0;        // the listed sizes added up (saturating)
    std::vector<std::string> special;  // members whose mode is a link, FIFO, device, socket
    // The first member listed as smaller than its packed data, by more than any packing
    // method adds to data it cannot shrink: sizes written to hide what the data
    // inflates to.
    std::string understated;
};

// Reads count bytes at offset into out; false when they are not there.
using ReadAt = std::function<bool(uint64_t offset, size_t count, uint8_t* out)>;

// The listing of an archive of size bytes, or nothing when it is no ZIP archive (no
// end record) or its directory cannot be found. The entries are read one at a time,
// and only until there are more than kUnpackedFilesLimit of them.
std::optional<ZipListing> ListZip(uint64_t size, const ReadAt& read);
std::optional<ZipListing> ListZip(std::span<const uint8_t> bytes);
std::optional<ZipListing> ListZipFile(const std::string& path);

// Why a listing is refused, or empty when it is within the limits.
std::string ListingRefusal(const ZipListing& listing);

struct UnpackResult {
    std::string command;  // the archiver's command line
    int code = 0;         // its exit code (0 .. 255); a negative errno when it did not start
    std::string refusal;  // why the archive's files are not used; empty when they are
    bool Ok() const { return code == 0 && refusal.empty(); }
};

// Unpacks archive into directory (the work directory or a scratch directory in it)
// with the unarc template, as described at the top of this file. On success the
// archive's plain files are in directory; otherwise nothing of it is.
UnpackResult UnpackArchive(std::string_view unarcTemplate, const std::string& archive,
                           const std::string& directory);

}  // namespace ov::qwk
