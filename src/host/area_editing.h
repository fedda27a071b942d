#pragma once
// What the operator's area and user editors do to the host files, without a window: the
// texts their lists show, and edits that re-read the record a list item stands for
// before writing, so an item that no longer matches the file (a pack moved the
// records, or something else rewrote them) is never written over.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_files.h"
#include "host/host_records.h"

namespace ov::host {

// --- List texts -----------------------------------------------------------------------

inline constexpr std::string_view kFileAreaLabel = "File Area";
inline constexpr std::string_view kMessageAreaLabel = "Message Area ";
// The lists hold at most this many areas.
inline constexpr size_t kAreaListLimit = 254;

// "%s %d, %s": the label, the area's number counted from 1 and its name.
std::string AreaListText(std::string_view label, int number, std::string_view name);

// The size in decimal and "  %02d-%02d-%02d" (month, day, year - 1900 of the date, in
// local time).
std::string FileSizeDateText(const FileRecord& record);

// "From: %-16s T0: %-16s Subj:%-18s Date: %02d/%02d/%02d" (month, day, year - 1900 of
// the time, in local time), padded with blanks to kMessageLineWidth.
std::string MessageListText(const MessageHeader& header);
inline constexpr size_t kMessageLineWidth = 96;

// "%-36.36s" of the name, and "%d User Records".
std::string UserListText(const UserRecord& user);
std::string UserCountText(size_t count);

// --- Names and texts put into records -------------------------------------------------

// A file name as the database stores it: the last component of text only (no
// directory, drive or ".."), upper case. Empty when nothing usable remains or the name
// is longer than a record holds (12 characters).
std::string StoredFileName(std::string_view text);

// The description a text file gives: its first kImportDescriptionBytes bytes without
// CR, LF and Ctrl-Z.
std::string ImportedDescription(std::string_view fileBytes);
inline constexpr size_t kImportDescriptionBytes = 449;

// The message body of an editor's text: CR LF and a lone LF both end a line with one
// CR, as the message base stores lines.
std::string MessageBodyFromEditor(std::string_view text);
// The most of MSG.TMP a message takes.
inline constexpr size_t kEditorTextLimit = 30720;

// --- Adding a file --------------------------------------------------------------------

struct AddFilePlan {
    std::string name;         // as stored (upper case, at most 12 characters)
    std::string destination;  // host path inside the area's files directory
    bool copy = false;        // the picked file is not already the destination
};

// Where a picked file goes in an area whose files path text is filesPath: that
// directory and the picked file's own name, upper case. None when the name does not
// fit a record or the files path is empty.
std::optional<AddFilePlan> PlanAddFile(std::string_view filesPath, const std::string& source);

// True when both paths name one existing file (the same inode, through a link too).
bool SameFile(const std::string& a, const std::string& b);

// A new record for name, with the size and modification time of the file at path when
// it can be read.
FileRecord NewFileRecord(std::string_view name, const std::string& path);

// --- Edits that verify the record first -----------------------------------------------

enum class EditResult {
    Written,  // the record was the one listed and is written
    Stale,    // the file no longer holds the listed record there; nothing written
    Failed,   // the file could not be read or written
};

// Writes updated at index when the record there still holds the bytes of listed.
EditResult RewriteFileRecord(const HostFiles& files, long index, const FileRecord& listed,
                             const FileRecord& updated);
// Blanks the record at index, when it is still listed, and packs the database.
EditResult RemoveListedFile(const HostFiles& files, long index, const FileRecord& listed,
                            std::string_view downloadDir);
EditResult RewriteFileArea(const HostFiles& files, long index, const FileAreaRecord& listed,
                           const FileAreaRecord& updated);
EditResult RewriteMessageArea(const HostFiles& files, long index, const MessageAreaRecord& listed,
                              const MessageAreaRecord& updated);
// Marks the message whose header lies at offset deleted, when that header still holds
// the listed bytes and the index lists it, and packs the message base.
EditResult DeleteListedMessage(const HostFiles& files, long offset, const MessageHeader& listed);
// Blanks the user record at index, when it is still the listed one, and packs the
// user file.
EditResult RemoveListedUser(const HostFiles& files, long index, const UserRecord& listed);

// The header of a message the operator writes: from, to and subject as given, saved
// at now, flags 0.
MessageHeader OperatorMessageHeader(std::string_view from, std::string_view to,
                                    std::string_view subject, std::time_t now);

}  // namespace ov::host
