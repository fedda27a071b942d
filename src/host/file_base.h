#pragma once
// The file database BBSFILES.DAT (512-byte records, not tied to an area), the file
// areas BBSFAREA.DAT, the message areas BBSMAREA.DAT, and the import of uploads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_files.h"
#include "host/host_records.h"

namespace ov::host {

// Creates BBSFAREA.DAT with the one area "File Area # 1" whose files and upload paths
// are downloadDir, when the file does not exist. True when it exists afterwards.
bool EnsureFileAreas(const HostFiles& files, std::string_view downloadDir);
// The first file area (after EnsureFileAreas), or none when it cannot be read.
std::optional<FileAreaRecord> FirstFileArea(const HostFiles& files, std::string_view downloadDir);

// Creates BBSMAREA.DAT with the one area "Coments to SysOp" when it does not exist.
bool EnsureMessageAreas(const HostFiles& files);

// Every whole area record, and the record at index written back in place.
std::vector<FileAreaRecord> ReadFileAreas(const HostFiles& files);
bool WriteFileArea(const HostFiles& files, long index, const FileAreaRecord& area);
std::vector<MessageAreaRecord> ReadMessageAreas(const HostFiles& files);
bool WriteMessageArea(const HostFiles& files, long index, const MessageAreaRecord& area);

// Where uploads go: the first area's upload path, or the folder kUploadFolder of the
// host files when that path is empty or is the area's files path itself (the same
// directory, through a link too): an upload never lands among the files on offer.
std::string UploadDirectory(const HostFiles& files, std::string_view downloadDir);
inline constexpr std::string_view kUploadFolder = "UPLOADS";

// Where the file of record lies, as its place says: in the first area's files path or
// in UploadDirectory, spelled as it exists there; "" when its name reduces to nothing
// or there is no area.
std::string FilePathOf(const HostFiles& files, const FileRecord& record,
                       std::string_view downloadDir);

struct FoundFile {
    long index = 0;
    FileRecord record;
};

// The first record that is not removed whose name, upper-cased, equals name
// upper-cased; none when there is none or the file is missing.
std::optional<FoundFile> FindFile(const HostFiles& files, std::string_view name);

// Every whole record of BBSFILES.DAT in file order, removed ones included.
std::vector<FileRecord> ReadFileRecords(const HostFiles& files);
// The record at index; none past the end.
std::optional<FileRecord> ReadFileRecord(const HostFiles& files, long index);
// Writes the record at index (inside the file, or just past its last whole record).
bool WriteFileRecord(const HostFiles& files, long index, const FileRecord& record);
// Blanks the record at index and packs the database (PackFiles).
bool RemoveFileRecord(const HostFiles& files, long index, std::string_view downloadDir);
// Appends a record (BBSFILES.DAT is created when missing).
bool AppendFileRecord(const HostFiles& files, const FileRecord& record);

// Copies every record that is not removed to BBSFILES.TMP, its name upper-cased and
// "No description" in an empty description, and renames the copy over BBSFILES.DAT
// (every write checked, flushed, the original kept on any failure). Calls
// EnsureFileAreas first. True when packed or when BBSFILES.DAT is missing.
bool PackFiles(const HostFiles& files, std::string_view downloadDir);

// The files an upload brought: for each entry of recv.log ("FILENAME: " name CR ...
// "FILESIZE: " size), a record with that name and size, the description that udesc.tmp
// gives after the FILENAME entry of exactly that name, and the size and date of the
// received file in UploadDirectory when it is there; its place is the upload
// directory, so a download finds it where it was received. Names already in
// the database are skipped. Both texts are read whole (up to kImportTextLimit). Returns
// the number of records appended; 0 when either file is missing.
int ImportUploads(const HostFiles& files, std::string_view downloadDir);

inline constexpr size_t kImportTextLimit = 1 << 20;

// The sizes of every file recv.log lists, added up; 0 when it is missing.
int64_t ReceivedBytes(const HostFiles& files);

// One received file as recv.log lists it.
struct ReceivedFile {
    std::string name;  // upper case, a plain name of at most 12 characters
    int32_t size = 0;
};
// The entries of a recv.log text, in order; stops at the first entry without both
// labels.
std::vector<ReceivedFile> ParseReceiveLog(std::string_view log);
// The description udesc.tmp gives for name (matched exactly, upper-cased), or "" when
// the text has no FILENAME entry of that name or none follows it.
std::string UploadDescription(std::string_view udesc, std::string_view name);

}  // namespace ov::host
