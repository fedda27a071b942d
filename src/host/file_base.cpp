/*
 * Keeps file records, file areas and message areas on disk as fixed-size records, turning structs
 * into byte images and back at each read and write. An upload import runs from the transfer log
 * through ParseReceiveLog, FindFile and UploadDescription to AppendFileRecord, which adds one
 * record per new name. Writing, appending, removing and packing file records all happen under the
 * lock of the file base. Records are addressed by their position, and a pack closes the gaps left
 * by removed ones, so an index found earlier must not be used after a pack.
 */
#include "host/file_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "ui/text_util.h"

namespace ov::host {

namespace {

using platform::DosAccess;
using platform::DosFile;
using Image = std::array<uint8_t, kFileRecordSize>;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Works on a DosFile for a single record and on a BlockReader for a scan, through the matching
// ReadFully overload.
template <typename Source>
bool ReadRecord(Source& file, Image& image) {
    // End of file, a partial last record and a read error all miss the full count, so a loop on
    // this call ends on each of them.
    return ReadFully(file, image) == static_cast<long>(kFileRecordSize);
}

}  // namespace

bool EnsureFileAreas(const HostFiles& files, std::string_view downloadDir) {
    std::string path = files.PathOf(kFileAreas);
    // A file that exists is left alone whatever it holds, even when it is empty; FirstFileArea
    // then finds no whole record in it and returns none.
    if (Exists(path)) return true;
    FileAreaRecord area;
    area.name = "File Area # 1";
    area.filesPath = std::string(downloadDir);
    area.uploadPath = std::string(downloadDir);
    std::array<uint8_t, kFileAreaRecordSize> image{};
    EncodeFileArea(area, image);
    return platform::WriteFileAtomically(path, image.data(), image.size());
}

std::optional<FileAreaRecord> FirstFileArea(const HostFiles& files, std::string_view downloadDir) {
    if (!EnsureFileAreas(files, downloadDir)) return std::nullopt;
    DosFile file = DosFile::Open(files.PathOf(kFileAreas), DosAccess::Read);
    std::array<uint8_t, kFileAreaRecordSize> image{};
    if (!file.IsOpen() || ReadFully(file, image) != static_cast<long>(image.size()))
        return std::nullopt;
    return DecodeFileArea(image);
}

namespace {

// The same directory by name, or by inode when both exist (a link to the other, a
// bind mount).
bool SameDirectory(const std::string& a, const std::string& b) {
    std::error_code ea;
    std::error_code eb;
    // weakly_canonical resolves the part of a path that exists and accepts a missing rest, so an
    // upload folder not yet created can still be compared.
    std::filesystem::path pa = std::filesystem::weakly_canonical(a, ea);
    std::filesystem::path pb = std::filesystem::weakly_canonical(b, eb);
    // Appending "" gives both paths a closing slash, so "/bbs/files" and "/bbs/files/" compare
    // equal.
    if (!ea && !eb && (pa / "").lexically_normal() == (pb / "").lexically_normal()) return true;
    struct stat sa {};
    struct stat sb {};
    // An inode number is unique only within one device, so both numbers have to match.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::string UploadDirectory(const HostFiles& files, std::string_view downloadDir) {
    std::optional<FileAreaRecord> area = FirstFileArea(files, downloadDir);
    std::string uploads = area ? platform::ResolveDosPath(area->uploadPath) : std::string();
    std::string offered = area ? platform::ResolveDosPath(area->filesPath) : std::string();
    // An area that could not be read leaves uploads empty as well, so that case also ends in the
    // upload folder of the host directory.
    if (uploads.empty() || SameDirectory(uploads, offered))
        return files.Directory() + "/" + std::string(kUploadFolder);
    return uploads;
}

std::string FilePathOf(const HostFiles& files, const FileRecord& record,
                       std::string_view downloadDir) {
    std::string dir;
    if (record.place == FilePlace::Uploads) {
        dir = UploadDirectory(files, downloadDir);
    } else if (std::optional<FileAreaRecord> area = FirstFileArea(files, downloadDir)) {
        dir = platform::ResolveDosPath(area->filesPath);
    }
    // An unreadable area leaves dir empty for a record outside the uploads; stopping here keeps
    // the name from being joined to an empty directory.
    if (dir.empty()) return {};
    std::string path = platform::PathInside(dir, record.name);
    return path.empty() ? path : platform::MatchExistingCase(path);
}

bool EnsureMessageAreas(const HostFiles& files) {
    std::string path = files.PathOf(kMessageAreas);
    if (Exists(path)) return true;
    MessageAreaRecord area;
    area.name = "Coments to SysOp";
    std::array<uint8_t, kMessageAreaRecordSize> image{};
    EncodeMessageArea(area, image);
    return platform::WriteFileAtomically(path, image.data(), image.size());
}

// Scans from the front and compares upper-cased names. The index counts every slot, skipped ones
// too, so it can be passed straight to ReadFileRecord or WriteFileRecord.
std::optional<FoundFile> FindFile(const HostFiles& files, std::string_view name) {
    std::string wanted = ui::StrUpper(name);
    if (wanted.empty()) return std::nullopt;
    DosFile file = DosFile::Open(files.PathOf(kFileBase), DosAccess::Read);
    if (!file.IsOpen()) return std::nullopt;
    Image image{};
    BlockReader records(file);
    for (long index = 0; ReadRecord(records, image); ++index) {
        std::string stored = GetText(image, file_field::kName);
        // An empty name is what RemoveFileRecord's zeroed image leaves behind; a leading blank
        // marks a slot to pass over too. Testing the raw name first saves decoding such records.
        if (stored.empty() || stored.front() == ' ') continue;
        if (ui::StrUpper(stored) == wanted) return FoundFile{index, DecodeFile(image)};
    }
    return std::nullopt;
}

std::vector<FileRecord> ReadFileRecords(const HostFiles& files) {
    std::vector<FileRecord> out;
    // ReadWholeRecords returns vectors of exactly the size asked for, which the fixed-size span
    // below requires.
    for (const auto& bytes : ReadWholeRecords(files.PathOf(kFileBase), kFileRecordSize))
        out.push_back(
            DecodeFile(std::span<const uint8_t, kFileRecordSize>(bytes.data(), bytes.size())));
    return out;
}

std::optional<FileRecord> ReadFileRecord(const HostFiles& files, long index) {
    DosFile file = DosFile::Open(files.PathOf(kFileBase), DosAccess::Read);
    long at = index * static_cast<long>(kFileRecordSize);
    Image image{};
    // An index past the end is caught at the latest by ReadRecord, which then gets less than a
    // whole record.
    if (index < 0 || !file.IsOpen() || file.Seek(at) != at || !ReadRecord(file, image))
        return std::nullopt;
    return DecodeFile(image);
}

bool WriteFileRecord(const HostFiles& files, long index, const FileRecord& record) {
    Image image{};
    EncodeFile(record, image);
    // Declared outside the return expression so that it lives until the write is done.
    platform::FileLock lock;
    return files.Lock(kFileBase, lock) && WriteRecordAt(files.PathOf(kFileBase), index, image);
}

namespace {

// PackFiles for a caller that holds the file base's lock.
bool PackLockedFiles(const HostFiles& files, std::string_view downloadDir) {
    // The result is not used: packing the file base goes on even when the area file could not be
    // made.
    EnsureFileAreas(files, downloadDir);
    std::string target = files.PathOf(kFileBase);
    auto copy = [](BlockReader& in, PackWriter& out) {
        Image image{};
        while (ReadRecord(in, image)) {
            FileRecord record = DecodeFile(image);
            // Leaving a record out of the copy is what deletes it; the records after it move up by
            // one place.
            if (record.Removed()) continue;
            record.name = ui::StrUpper(record.name);
            if (record.description.empty()) record.description = "No description";
            EncodeFile(record, image);
            // Returning false makes ReplaceThroughTemp drop the temporary file and keep the old
            // database.
            if (!out.Write(image)) return false;
        }
        return true;
    };
    // SourceMissing counts as success, since without a database there is nothing to pack.
    return ReplaceThroughTemp(target, files.PathOf(kFileTemp), target, copy) !=
           ReplaceResult::Failed;
}

}  // namespace

// Holds one lock over both the blanking and the pack. If the pack fails the result is false, but
// the record stays blanked and FindFile already skips it.
bool RemoveFileRecord(const HostFiles& files, long index, std::string_view downloadDir) {
    Image zero{};
    platform::FileLock lock;
    // The record is read first because WriteRecordAt also accepts the index just past the last
    // record, where it would append a blank one. PackLockedFiles is used since the lock is already
    // held.
    return files.Lock(kFileBase, lock) && ReadFileRecord(files, index) &&
           WriteRecordAt(files.PathOf(kFileBase), index, zero) &&
           PackLockedFiles(files, downloadDir);
}

std::vector<FileAreaRecord> ReadFileAreas(const HostFiles& files) {
    std::vector<FileAreaRecord> out;
    for (const auto& bytes : ReadWholeRecords(files.PathOf(kFileAreas), kFileAreaRecordSize))
        out.push_back(DecodeFileArea(
            std::span<const uint8_t, kFileAreaRecordSize>(bytes.data(), bytes.size())));
    return out;
}

// An index equal to the number of areas appends one: with two areas, index 2 adds a third and
// index 3 is refused.
bool WriteFileArea(const HostFiles& files, long index, const FileAreaRecord& area) {
    std::array<uint8_t, kFileAreaRecordSize> image{};
    EncodeFileArea(area, image);
    return WriteRecordAt(files.PathOf(kFileAreas), index, image);
}

std::vector<MessageAreaRecord> ReadMessageAreas(const HostFiles& files) {
    std::vector<MessageAreaRecord> out;
    for (const auto& bytes : ReadWholeRecords(files.PathOf(kMessageAreas), kMessageAreaRecordSize))
        out.push_back(DecodeMessageArea(
            std::span<const uint8_t, kMessageAreaRecordSize>(bytes.data(), bytes.size())));
    return out;
}

bool WriteMessageArea(const HostFiles& files, long index, const MessageAreaRecord& area) {
    std::array<uint8_t, kMessageAreaRecordSize> image{};
    EncodeMessageArea(area, image);
    return WriteRecordAt(files.PathOf(kMessageAreas), index, image);
}

bool AppendFileRecord(const HostFiles& files, const FileRecord& record) {
    platform::FileLock lock;
    if (!files.Lock(kFileBase, lock)) return false;
    std::string path = files.PathOf(kFileBase);
    DosFile file = DosFile::Open(path, DosAccess::ReadWrite);
    if (!file.IsOpen()) file = DosFile::Create(path);
    if (!file.IsOpen()) return false;
    // With 512-byte records, a size of 1300 is two whole records and 276 stray bytes; the file is
    // cut to 1024 and the new record gets index 2.
    long size = file.Size();
    if (size < 0) return false;
    // A partial record at the end would put every later record off its place.
    if (size % static_cast<long>(kFileRecordSize) != 0 &&
        ::ftruncate(file.Handle(), size - size % static_cast<long>(kFileRecordSize)) != 0)
        return false;
    Image image{};
    EncodeFile(record, image);
    // AppendChecked returns the offset written to, and 0 is a valid one for the first record of a
    // new file.
    return AppendChecked(file, image) >= 0;
}

bool PackFiles(const HostFiles& files, std::string_view downloadDir) {
    platform::FileLock lock;
    return files.Lock(kFileBase, lock) && PackLockedFiles(files, downloadDir);
}

std::vector<ReceivedFile> ParseReceiveLog(std::string_view log) {
    std::vector<ReceivedFile> out;
    constexpr std::string_view kName = "FILENAME:";
    constexpr std::string_view kSize = "FILESIZE:";
    size_t pos = 0;
    for (;;) {
        size_t n = log.find(kName, pos);
        if (n == std::string_view::npos) break;
        n += kName.size();
        if (n < log.size() && log[n] == ' ') ++n;
        size_t cr = log.find('\r', n);
        if (cr == std::string_view::npos) cr = log.size();
        std::string_view rawName = log.substr(n, cr - n);
        // The search starts at the end of the name, so a size label inside the name itself is not
        // taken.
        size_t s = log.find(kSize, cr);
        if (s == std::string_view::npos) break;
        s += kSize.size();
        if (s < log.size() && log[s] == ' ') ++s;
        size_t blank = log.find_first_not_of("0123456789", s);
        if (blank == std::string_view::npos) blank = log.size();
        uint64_t size = 0;
        // from_chars leaves size at 0 when there are no digits or the number does not fit 64 bits.
        std::from_chars(log.data() + s, log.data() + blank, size);
        // Moved on before the name is checked, so that an entry skipped below is not found again
        // forever.
        pos = blank;

        std::string name = ui::StrUpper(platform::PlainFileName(rawName));
        // A name that is too long is dropped, not shortened.
        if (name.empty() || name.size() > kFileNameLimit) continue;
        // Larger sizes are capped: 3000000000 is kept as 2147483647.
        out.push_back({name, static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX))});
    }
    return out;
}

std::string UploadDescription(std::string_view udesc, std::string_view name) {
    // Both labels include the CR LF before them, so they match only at the start of a line.
    constexpr std::string_view kName = "\r\nFILENAME: ";
    constexpr std::string_view kDesc = "\r\nFILEDESC: ";
    std::string wanted = ui::StrUpper(name);
    size_t pos = 0;
    while ((pos = udesc.find(kName, pos)) != std::string_view::npos) {
        size_t start = pos + kName.size();
        size_t end = udesc.find("\r\n", start);
        if (end == std::string_view::npos) end = udesc.size();
        // Stays on the line break, because the next label starts with that same CR LF and would be
        // missed if it were passed over.
        pos = end;
        if (ui::StrUpper(udesc.substr(start, end - start)) != wanted) continue;
        // The description belongs to this entry only when it follows it directly.
        if (udesc.substr(end, kDesc.size()) != kDesc) return {};
        size_t text = end + kDesc.size();
        // The text runs to a 0x01 byte or to the end, so it may span several lines; PrintableText
        // then drops the line breaks.
        size_t stop = udesc.find('\x01', text);
        if (stop == std::string_view::npos) stop = udesc.size();
        std::string_view desc = udesc.substr(text, stop - text);
        // The cut comes before the filter, so dropped bytes count towards the limit and the result
        // can be shorter.
        return PrintableText(desc.substr(0, std::min(desc.size(), kDescriptionLimit)));
    }
    return {};
}

int64_t ReceivedBytes(const HostFiles& files) {
    std::optional<std::string> log = ReadFileHead(files.PathOf(kReceiveLog), kImportTextLimit);
    // Added up in 64 bits, since two files of the capped size already exceed 32 bits.
    int64_t total = 0;
    if (log)
        for (const ReceivedFile& received : ParseReceiveLog(*log)) total += received.size;
    return total;
}

int ImportUploads(const HostFiles& files, std::string_view downloadDir) {
    std::optional<std::string> udesc =
        ReadFileHead(files.PathOf(kUploadDescriptions), kImportTextLimit);
    std::optional<std::string> log = ReadFileHead(files.PathOf(kReceiveLog), kImportTextLimit);
    if (!udesc || !log) return 0;
    const std::string uploadDir = UploadDirectory(files, downloadDir);
    int imported = 0;
    for (const ReceivedFile& received : ParseReceiveLog(*log)) {
        // The database is searched afresh for each entry, so a name listed twice in the log is
        // appended once.
        if (FindFile(files, received.name)) continue;
        FileRecord record;
        record.place = FilePlace::Uploads;
        record.name = received.name;
        record.size = received.size;
        record.description = UploadDescription(*udesc, received.name);
        std::string path = platform::PathInside(uploadDir, received.name);
        path = platform::MatchExistingCase(path);
        struct stat st {};
        // The size and date on disk replace the logged size only for a regular file; otherwise the
        // logged size stays.
        if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            record.size = static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
            record.date = static_cast<uint32_t>(st.st_mtime);
        }
        // Stops at the first failure; the records already appended stay and are counted, and a
        // later import skips their names.
        if (!AppendFileRecord(files, record)) break;
        ++imported;
    }
    return imported;
}

}  // namespace ov::host
