/*
 * Takes an archive through three checks around the run of an external archiver. A ZIP's central
 * directory is listed first, through a read callback so that one parser serves both memory and
 * files; what is not recognised as a ZIP goes on without this check. The archiver then runs in a
 * fresh subdirectory whose contents are measured about every 10 ms, and it is killed once they
 * pass a limit. Last, the names at the top of that subdirectory are examined, and none is renamed
 * into the target before all have passed. Refusals travel as text: an empty string means go on.
 */
#include "qwk/qwk_unpack.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/little_endian.h"
#include "platform/outside_file.h"
#include "platform/spawn.h"
#include "qwk/qwk_files.h"

namespace ov::qwk {

namespace pf = ov::platform;

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;      // end of central directory
constexpr uint32_t kEnd64Locator = 0x07064b50;      // where the ZIP64 end record lies
constexpr uint32_t kEnd64Signature = 0x06064b50;    // ZIP64 end of central directory
constexpr uint32_t kCentralSignature = 0x02014b50;  // a central directory entry
// Sizes of the records' fixed parts. A central entry's name, extra field and comment follow its 46
// bytes, so its full length is known only once they are added.
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxComment = 0xFFFF;
// How often the running archiver's output is measured.
constexpr int kWatchMs = 10;

uint64_t LoadLe64(const uint8_t* p) {
    return uint64_t{pf::LoadLe32(p)} | (uint64_t{pf::LoadLe32(p + 4)} << 32);
}

// Compares before adding, so that a sum of huge listed sizes sticks at the maximum, above any
// limit, instead of wrapping round to a small number.
uint64_t AddSaturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The ZIP64 values of a central entry's extra field, for those of its 32-bit fields
// that hold the 0xFFFFFFFF escape: the uncompressed size comes first.
uint64_t Zip64Size(std::span<const uint8_t> extra, uint64_t size) {
    // Each record is a 16-bit id, a 16-bit length and that many bytes. A length past the end stops
    // the search, and size comes back unchanged: the escape then counts as 4 GiB - 1, which is
    // itself over the unpacked limit.
    while (extra.size() >= 4) {
        uint16_t id = pf::LoadLe16(extra.data());
        uint16_t length = pf::LoadLe16(extra.data() + 2);
        if (length > extra.size() - 4) break;
        if (id == 0x0001 && length >= 8) return LoadLe64(extra.data() + 4);
        extra = extra.subspan(4 + length);
    }
    return size;
}

// The most packed bytes a member of size bytes can take: what stored blocks, a method's
// worst case on data it cannot shrink, and an encryption header add, with room to spare.
uint64_t MostPackedBytes(uint64_t size) { return AddSaturating(size, size / 16 + 4096); }

// A member whose Unix mode (the high half of the external attributes, whichever
// system made the archive) is of another kind than a file or a directory.
bool IsSpecialMode(uint32_t externalAttributes) {
    // A kind of zero is let through because archives made without Unix modes leave the high half
    // empty. For a link, 0xA1FF0000 gives 0xA1FF, and masking leaves 0xA000, which is S_IFLNK.
    mode_t kind = (externalAttributes >> 16) & S_IFMT;
    return kind != 0 && kind != S_IFREG && kind != S_IFDIR;
}

// 4096 as "4,096".
std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: "1048576"
        // gets one at i = 1 (6 left) and at i = 4 (3 left), giving "1,048,576".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Rounds up, so that one byte over 256 MiB reads "257 MiB" and a refusal never says that 256 MiB
// is more than 256 MiB.
std::string MiB(uint64_t bytes) { return Grouped((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

struct Usage {
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// What lies below dir, links not followed.
Usage Measure(const std::string& dir) {
    Usage u;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Directories, links and special files count towards the file limit too; bytes are added
        // for regular files alone. A listing error ends the walk with what was counted so far.
        ++u.files;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            u.bytes = AddSaturating(u.bytes, static_cast<uint64_t>(st.st_size));
    }
    return u;
}

std::string UsageRefusal(const Usage& u) {
    if (u.files > kUnpackedFilesLimit)
        return "it unpacks to more than the " + Grouped(kUnpackedFilesLimit) +
               " files a packet may hold";
    if (u.bytes > kUnpackedBytesLimit)
        return "it unpacks to more than the " + MiB(kUnpackedBytesLimit) + " a packet may hold";
    return {};
}

// Runs the archiver in dir and waits for it, stopping it once what it wrote passes the
// limits. The exit code, or a negative errno; refusal says why it was stopped.
int RunWatched(const std::vector<std::string>& argv, const std::string& dir, std::string& refusal) {
    // A failed start must come back negative, to be told from an exit code; EINVAL stands in when
    // no errno was given, since -0 would read as success.
    pf::SpawnResult started = pf::Spawn(argv, dir);
    if (started.pid < 0) return -(started.error ? started.error : EINVAL);
    int pidfd = pf::OpenPidFd(started.pid);
    std::optional<int> code;
    for (;;) {
        // With a pidfd the poll returns as soon as the child ends; without one it has nothing to
        // watch and is a plain 10 ms sleep.
        pollfd p{.fd = pidfd, .events = POLLIN, .revents = 0};
        ::poll(pidfd >= 0 ? &p : nullptr, pidfd >= 0 ? 1 : 0, kWatchMs);
        // The child is polled before the directory is measured. Once a code is there, the
        // measurement that follows sees all the child wrote; the other way round, a last burst
        // before its exit would go uncounted.
        code = pf::PollChild(started.pid);
        refusal = UsageRefusal(Measure(dir));
        if (!refusal.empty() || code) break;
    }
    if (pidfd >= 0) ::close(pidfd);
    // No code means the loop ended on a refusal with the child still running. A child that already
    // gave its code is not signalled, as its pid may belong to another process by then.
    if (!code) {
        ::kill(started.pid, SIGKILL);
        code = pf::WaitChild(started.pid);
    }
    return *code;
}

// Why the name the archiver made is not taken, or empty for a plain file.
std::string EntryRefusal(const std::string& path, const std::string& name) {
    struct stat st {};
    // lstat examines the name itself. stat would follow a link and report the file it points to,
    // and the link would pass as a plain file.
    if (::lstat(path.c_str(), &st) != 0)
        return "its file " + name + " cannot be examined: " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(path, ec).string();
        return "it holds " + name + ", a symbolic link to " + target +
               "; a packet may hold plain files only";
    }
    if (!S_ISREG(st.st_mode))
        return "it holds " + name + ", which is no plain file; a packet may hold plain files only";
    // A link count above one means the same data has another name, possibly outside the directory,
    // so writing to it would change that file too.
    if (st.st_nlink != 1)
        return "it holds " + name +
               ", a hard link to another file; a packet may hold plain "
               "files only";
    return {};
}

std::string MoveRefusal(const std::string& name, const std::string& directory, int error) {
    return "its file " + name + " cannot be moved into " + directory + ": " + std::strerror(error);
}

}  // namespace

// Finds the end record from the back, takes the directory's place and size from it or from the
// ZIP64 record, then walks the entries. Offsets come from the archive itself, so read has to
// return false for a range that is not there.
std::optional<ZipListing> ListZip(uint64_t size, const ReadAt& read) {
    if (size < kEndSize) return std::nullopt;
    // The end record is within the last 22 + 65,535 bytes (its comment follows it).
    size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kMaxComment));
    std::vector<uint8_t> tail(tailSize);
    uint64_t tailStart = size - tailSize;
    if (!read(tailStart, tailSize, tail.data())) return std::nullopt;
    // The first position tested is the last one where a whole end record fits, then one byte
    // earlier each time. For a 22-byte archive, at starts at 1 and the loop tests 0 alone. The
    // test after the loop tells a find at 0 from no find.
    size_t at = tailSize - kEndSize + 1;
    do {
        --at;
        if (pf::LoadLe32(&tail[at]) == kEndSignature) break;
    } while (at > 0);
    if (pf::LoadLe32(&tail[at]) != kEndSignature) return std::nullopt;
    const uint8_t* end = &tail[at];
    uint64_t endAt = tailStart + at;
    uint64_t entries = pf::LoadLe16(end + 10);
    uint64_t dirSize = pf::LoadLe32(end + 12);
    uint64_t dirAt = pf::LoadLe32(end + 16);
    uint64_t dirEnd = endAt;
    // A field at its largest value says the real one is in the ZIP64 record, whose locator lies
    // directly before the end record. If either fails to read or lacks its signature, the 32-bit
    // values stand.
    if ((entries == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) &&
        endAt >= kEnd64LocatorSize) {
        uint8_t locator[kEnd64LocatorSize];
        uint8_t end64[kEnd64Size];
        if (read(endAt - kEnd64LocatorSize, sizeof locator, locator) &&
            pf::LoadLe32(locator) == kEnd64Locator) {
            uint64_t end64At = LoadLe64(locator + 8);
            if (end64At <= size - kEnd64Size && read(end64At, sizeof end64, end64) &&
                pf::LoadLe32(end64) == kEnd64Signature) {
                entries = LoadLe64(end64 + 32);
                dirSize = LoadLe64(end64 + 40);
                dirAt = LoadLe64(end64 + 48);
                // The ZIP64 record comes between the directory and the end record, so the
                // directory now ends where that record starts.
                dirEnd = end64At;
            }
        }
    }
    // Keeps dirEnd - dirSize below from wrapping.
    if (dirSize > dirEnd) return std::nullopt;
    // Bytes before the archive (a self-extractor) move the directory from where its
    // offset says to just before the end record.
    uint8_t entry[kCentralSize];
    // Example: a 92-byte directory listed at 500 but ending at 1,592, behind a 1,000-byte program.
    // No entry signature is found at 500, so 1,592 - 92 = 1,500 is used.
    if (dirAt > dirEnd - dirSize || !read(dirAt, 4, entry) ||
        pf::LoadLe32(entry) != kCentralSignature)
        dirAt = dirEnd - dirSize;

    // Entry by entry, so a directory takes no more memory than one entry's fields, and
    // only until the count is past the limit.
    ZipListing listing;
    uint64_t walked = 0;
    uint64_t p = 0;
    std::vector<uint8_t> fields;
    // p never passes dirSize, because an entry longer than the rest ends the loop; the subtraction
    // therefore cannot wrap. The walk can reach 4,097 entries, one past the limit, which is enough
    // for a refusal.
    while (walked <= kUnpackedFilesLimit && dirSize - p >= kCentralSize &&
           read(dirAt + p, kCentralSize, entry) && pf::LoadLe32(entry) == kCentralSignature) {
        uint16_t nameLength = pf::LoadLe16(entry + 28);
        uint16_t extraLength = pf::LoadLe16(entry + 30);
        uint16_t commentLength = pf::LoadLe16(entry + 32);
        uint64_t whole = uint64_t{kCentralSize} + nameLength + extraLength + commentLength;
        if (whole > dirSize - p) break;
        // The name and the extra field lie side by side, so one read fetches both; the name is the
        // first nameLength bytes. The vector is reused from entry to entry.
        fields.resize(size_t{nameLength} + extraLength);
        if (!fields.empty() && !read(dirAt + p + kCentralSize, fields.size(), fields.data())) break;
        uint64_t unpacked = pf::LoadLe32(entry + 24);
        if (unpacked == 0xFFFFFFFF)
            unpacked = Zip64Size(std::span<const uint8_t>(fields).subspan(nameLength), unpacked);
        listing.unpackedBytes = AddSaturating(listing.unpackedBytes, unpacked);
        // A packed size at the escape value is not a real size and is not compared. A member
        // listed as 0 bytes may have up to 4,096 packed bytes; one with 5,000 is recorded.
        if (uint64_t packed = pf::LoadLe32(entry + 20); packed != 0xFFFFFFFF &&
                                                        packed > MostPackedBytes(unpacked) &&
                                                        listing.understated.empty())
            listing.understated.assign(fields.begin(), fields.begin() + nameLength);
        if (IsSpecialMode(pf::LoadLe32(entry + 38)))
            listing.special.emplace_back(fields.begin(), fields.begin() + nameLength);
        ++walked;
        p += whole;
    }
    // The end record's count and the walk can disagree; the larger is taken, so neither a low
    // count in the record nor a walk cut short hides members.
    listing.members = std::max(entries, walked);
    return listing;
}

std::optional<ZipListing> ListZip(std::span<const uint8_t> bytes) {
    return ListZip(bytes.size(), [&](uint64_t offset, size_t count, uint8_t* out) {
        // Written as a subtraction because offset + count could overflow for an offset taken from
        // the archive.
        if (offset > bytes.size() || count > bytes.size() - offset) return false;
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset), count, out);
        return true;
    });
}

// A file that cannot be opened, is empty or is no ZIP gives nothing, which UnpackArchive does not
// treat as a refusal: the archiver may know the format.
std::optional<ZipListing> ListZipFile(const std::string& path) {
    int fd = pf::OpenOutsideFile(path, O_RDONLY, pf::LinkRule::Follow);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<ZipListing> listing;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        listing = ListZip(
            static_cast<uint64_t>(st.st_size), [fd](uint64_t offset, size_t count, uint8_t* out) {
                // pread may deliver less than asked or be interrupted by a signal, so it is
                // repeated until count bytes are in; end of file before that is a failure.
                size_t done = 0;
                while (done < count) {
                    ssize_t n =
                        ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return false;
                    done += static_cast<size_t>(n);
                }
                return true;
            });
    }
    ::close(fd);
    return listing;
}

// Limits are inclusive: exactly 4,096 members or 256 MiB pass. When several reasons apply, the
// first in this order is reported.
std::string ListingRefusal(const ZipListing& listing) {
    if (!listing.special.empty())
        return "it holds " + listing.special.front() +
               ", a symbolic link or special file; a packet may hold plain files only";
    if (!listing.understated.empty())
        return "it lists " + listing.understated +
               " as smaller than its packed data, which no archiver does; its sizes are false";
    if (listing.members > kUnpackedFilesLimit)
        return "it holds " + Grouped(listing.members) + " files, more than the " +
               Grouped(kUnpackedFilesLimit) + " files a packet may hold";
    if (listing.unpackedBytes > kUnpackedBytesLimit)
        return "it would unpack to " + MiB(listing.unpackedBytes) + ", more than the " +
               MiB(kUnpackedBytesLimit) + " a packet may hold";
    return {};
}

UnpackResult UnpackArchive(std::string_view unarcTemplate, const std::string& archive,
                           const std::string& directory) {
    UnpackResult result;
    if (std::optional<ZipListing> listing = ListZipFile(archive)) {
        result.refusal = ListingRefusal(*listing);
        if (!result.refusal.empty()) return result;
    }
    // Made inside the target directory, so that the renames below stay within one file system;
    // rename cannot cross to another.
    ScratchDirectory fresh(directory, "UNPXXXXXX");
    if (fresh.Path().empty()) {
        result.refusal = "no directory to unpack it into can be made in " + directory + ": " +
                         std::strerror(errno);
        return result;
    }
    std::vector<std::string> argv = UnarcCommand(unarcTemplate, archive, fresh.Path());
    result.command = CommandLineText(argv);
    result.code = RunWatched(argv, fresh.Path(), result.refusal);
    if (!result.refusal.empty() || result.code != 0) return result;

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.Path(), ec)) {
        std::string name = entry.path().filename().string();
        std::error_code kind;
        // is_directory follows links, so a link to a directory would be skipped here without the
        // is_symlink test; with it, the link goes on to EntryRefusal.
        if (entry.is_directory(kind) && !entry.is_symlink(kind)) continue;  // never read
        result.refusal = EntryRefusal(entry.path().string(), name);
        if (!result.refusal.empty()) return result;
        names.push_back(name);
    }
    if (ec) {
        result.refusal = "what it unpacked cannot be listed: " + ec.message();
        return result;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::string from = JoinPath(fresh.Path(), names[i]);
        if (::rename(from.c_str(), JoinPath(directory, names[i]).c_str()) == 0) continue;
        // The message is made before the clean-up, because unlink may change errno.
        result.refusal = MoveRefusal(names[i], directory, errno);
        // Takes back the files already moved: a failure at i = 2 removes names 0 and 1, so a
        // refused archive does not leave part of itself behind.
        for (size_t moved = 0; moved < i; ++moved)
            ::unlink(JoinPath(directory, names[moved]).c_str());
        return result;
    }
    return result;
}

}  // namespace ov::qwk
