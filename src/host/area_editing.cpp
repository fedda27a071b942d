/*
 * Builds the texts for the operator's lists and changes host records by compare and write. An edit
 * gets the position of a list item and the record as listed, whose image holds the raw bytes, and
 * goes ahead only if the file still has those bytes there. File and area records go through
 * RewriteChecked, which compares and writes under one lock. Removals then pack the file, so
 * positions taken from an older list may no longer fit.
 */
#include "host/area_editing.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <vector>

#include "host/file_base.h"
#include "host/message_base.h"
#include "host/user_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "ui/text_util.h"

namespace ov::host {

namespace {

using platform::DosAccess;
using platform::DosFile;

std::tm LocalTime(uint32_t seconds) {
    auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The bytes of the record of size bytes at index, or none past the last whole record.
std::optional<std::vector<uint8_t>> RecordAt(const std::string& path, long index, size_t size) {
    DosFile file = DosFile::Open(path, DosAccess::Read);
    // With 100-byte records index 2 starts at byte 200; in a 250-byte file only 50 bytes follow,
    // so the short read gives none.
    long at = index * static_cast<long>(size);
    std::vector<uint8_t> bytes(size);
    if (index < 0 || !file.IsOpen() || file.Seek(at) != at ||
        ReadFully(file, bytes) != static_cast<long>(size))
        return std::nullopt;
    return bytes;
}

template <size_t N>
bool Holds(const std::vector<uint8_t>& bytes, const std::array<uint8_t, N>& image) {
    return bytes.size() == N && std::equal(image.begin(), image.end(), bytes.begin());
}

// Writes image at index of the host file name when the record there is still listed,
// under the file's lock, so no other line changes it between the look and the write.
template <size_t N>
EditResult RewriteChecked(const HostFiles& files, std::string_view name, long index,
                          const std::array<uint8_t, N>& listed,
                          const std::array<uint8_t, N>& image) {
    platform::FileLock lock;
    if (!files.Lock(name, lock)) return EditResult::Failed;
    const std::string path = files.PathOf(name);
    std::optional<std::vector<uint8_t>> now = RecordAt(path, index, N);
    if (!now) return EditResult::Stale;
    if (!Holds(*now, listed)) return EditResult::Stale;
    return WriteRecordAt(path, index, image) ? EditResult::Written : EditResult::Failed;
}

std::string Printf(const char* format, auto... args) {
    std::array<char, 512> buffer{};
    int n = std::snprintf(buffer.data(), buffer.size(), format, args...);
    if (n < 0) return {};
    // snprintf returns the length the text wanted, not what it wrote: 600 wanted gives min(600,
    // 511) = 511 characters, the part that is in the buffer.
    return {buffer.data(), std::min(static_cast<size_t>(n), buffer.size() - 1)};
}

}  // namespace

std::string AreaListText(std::string_view label, int number, std::string_view name) {
    return std::string(label) + " " + std::to_string(number) + ", " + std::string(name);
}

std::string FileSizeDateText(const FileRecord& record) {
    // tm_year counts from 1900 and is printed as it is: 2,048 bytes dated 5 March 2026 read "2048
    // 03-05-126".
    std::tm tm = LocalTime(record.date);
    return std::to_string(record.size) +
           Printf("  %02d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year);
}

std::string MessageListText(const MessageHeader& header) {
    std::tm tm = LocalTime(header.time);
    std::string line =
        Printf("From: %-16s T0: %-16s Subj:%-18s Date: %02d/%02d/%02d", header.from.c_str(),
               header.to.c_str(), header.subject.c_str(), tm.tm_mon + 1, tm.tm_mday, tm.tm_year);
    // The fields take at least 82 characters, 83 with a three-digit year, and are padded to 96. A
    // longer line is left whole.
    if (line.size() < kMessageLineWidth) line.resize(kMessageLineWidth, ' ');
    return line;
}

// Width and precision are both 36, so a 40-character name is cut and a 10-character one gets 26
// blanks.
std::string UserListText(const UserRecord& user) { return Printf("%-36.36s", user.name.c_str()); }

std::string UserCountText(size_t count) { return std::to_string(count) + " User Records"; }

std::string StoredFileName(std::string_view text) {
    std::string name = ui::StrUpper(platform::PlainFileName(text));
    // A long name is refused, not cut, since a cut one would no longer name the file:
    // "longname1.text" has 14 characters and gives an empty string.
    if (name.size() > kFileNameLimit) return {};
    return name;
}

std::string ImportedDescription(std::string_view fileBytes) {
    // The limit applies before the filter, so 449 bytes with ten CR LF pairs give 429 characters.
    std::string_view head =
        fileBytes.substr(0, std::min(fileBytes.size(), kImportDescriptionBytes));
    std::string out;
    for (char c : head)
        if (c != '\r' && c != '\n' && c != '\x1A') out += c;
    return out;
}

std::string MessageBodyFromEditor(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The test below looks back in the input, not in out: CR LF LF becomes two CRs, while a
        // test on out would take the second LF for part of the first line end.
        if (text[i] == '\n') {
            // A LF after a CR belongs to that line end.
            if (i == 0 || text[i - 1] != '\r') out += '\r';
            continue;
        }
        out += text[i];
    }
    return out;
}

std::optional<AddFilePlan> PlanAddFile(std::string_view filesPath, const std::string& source) {
    std::string dir = platform::ResolveDosPath(filesPath);
    std::string name = StoredFileName(ui::FileNamePart(source));
    if (dir.empty() || name.empty()) return std::nullopt;
    AddFilePlan plan;
    plan.name = name;
    plan.destination = platform::MatchExistingCase(platform::PathInside(dir, name));
    if (plan.destination.empty()) return std::nullopt;
    // Copying a file onto itself could empty it before it is read, so SameFile catches a source
    // that reaches the destination by another path, such as a link.
    plan.copy = plan.destination != source && !SameFile(source, plan.destination);
    return plan;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // An inode number is unique only within its device, so both are compared. stat fails for a
    // missing file, which makes a new destination count as different.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileRecord NewFileRecord(std::string_view name, const std::string& path) {
    FileRecord record;
    record.name = ui::StrUpper(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The size is capped, not wrapped: a file of 3,000,000,000 bytes is recorded as
        // 2,147,483,647.
        record.size = static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
        record.date = static_cast<uint32_t>(st.st_mtime);
    }
    return record;
}

EditResult RewriteFileRecord(const HostFiles& files, long index, const FileRecord& listed,
                             const FileRecord& updated) {
    std::array<uint8_t, kFileRecordSize> image{};
    EncodeFile(updated, image);
    return RewriteChecked(files, kFileBase, index, listed.image, image);
}

// Blanking and packing are two steps, and RewriteChecked's lock does not span both. Failed can
// therefore mean that the record is already blank and only the pack failed.
EditResult RemoveListedFile(const HostFiles& files, long index, const FileRecord& listed,
                            std::string_view downloadDir) {
    std::array<uint8_t, kFileRecordSize> zero{};
    EditResult r = RewriteChecked(files, kFileBase, index, listed.image, zero);
    if (r != EditResult::Written) return r;
    return PackFiles(files, downloadDir) ? EditResult::Written : EditResult::Failed;
}

EditResult RewriteFileArea(const HostFiles& files, long index, const FileAreaRecord& listed,
                           const FileAreaRecord& updated) {
    std::array<uint8_t, kFileAreaRecordSize> image{};
    EncodeFileArea(updated, image);
    return RewriteChecked(files, kFileAreas, index, listed.image, image);
}

EditResult RewriteMessageArea(const HostFiles& files, long index, const MessageAreaRecord& listed,
                              const MessageAreaRecord& updated) {
    std::array<uint8_t, kMessageAreaRecordSize> image{};
    EncodeMessageArea(updated, image);
    return RewriteChecked(files, kMessageAreas, index, listed.image, image);
}

EditResult DeleteListedMessage(const HostFiles& files, long offset, const MessageHeader& listed) {
    std::optional<StoredMessage> now = ReadMessage(files, offset);
    if (!now || now->header.image != listed.image) return EditResult::Stale;
    // No lock is held here between the read and the mark, so the listed bytes go along for a
    // second check.
    if (!MarkMessageDeleted(files, offset, &listed.image)) return EditResult::Stale;
    return PackMessages(files) ? EditResult::Written : EditResult::Failed;
}

EditResult RemoveListedUser(const HostFiles& files, long index, const UserRecord& listed) {
    std::optional<std::vector<uint8_t>> now =
        RecordAt(files.PathOf(kUserFile), index, kUserRecordSize);
    if (!now || !Holds(*now, listed.image)) return EditResult::Stale;
    if (RemoveUser(files, index, &listed.image)) return EditResult::Written;
    // RemoveUser's false does not say why, so the record is read again: if the listed bytes are
    // still there the removal failed, otherwise the item was stale.
    now = RecordAt(files.PathOf(kUserFile), index, kUserRecordSize);
    return now && Holds(*now, listed.image) ? EditResult::Failed : EditResult::Stale;
}

MessageHeader OperatorMessageHeader(std::string_view from, std::string_view to,
                                    std::string_view subject, std::time_t now) {
    MessageHeader header;
    header.from = std::string(from);
    header.to = std::string(to);
    header.subject = std::string(subject);
    header.time = static_cast<uint32_t>(now);
    header.flags = 0;
    return header;
}

}  // namespace ov::host
