#pragma once
// Reading and writing a document's bytes, with the editor's size limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::editor {

// The largest document the editor takes: far beyond the classic 32 KB edit-control
// buffer, still small enough for the text widget to load and lay out quickly.
inline constexpr size_t kMaxDocumentBytes = size_t{8} << 20;

enum class LoadStatus { Ok, OpenFailed, TooLarge, ReadFailed };

struct LoadResult {
    LoadStatus status = LoadStatus::OpenFailed;
    std::string bytes;  // the whole file when Ok, empty otherwise
};

// Reads a regular file whole. Anything larger than limit is refused (never truncated);
// a directory, device or FIFO is OpenFailed.
LoadResult ReadDocumentFile(const std::string& path, size_t limit = kMaxDocumentBytes);

enum class SaveStatus { Ok, CreateFailed, WriteFailed };

// Saves through a temporary file and a rename, so a failed save leaves the old file as
// it was. CreateFailed when the file cannot be made at all (no such directory, no
// permission, a directory of that name), WriteFailed when writing the bytes failed.
SaveStatus WriteDocumentFile(const std::string& path, std::string_view bytes,
                             std::string* reason = nullptr);

// The edits of a document that could not be asked about (the program was ended by a
// signal) go to a new file, never over an existing one: "<path>.recovered" beside the
// document, or "<path>.recovered-2" and so on when that name is taken; when the
// document's folder takes no new file, the same name in fallbackDir. Created 0600 and
// synced. Returns the path written, empty when none could be.
std::string WriteRecoveryFile(const std::string& documentPath, std::string_view bytes,
                              const std::string& fallbackDir);

// The string number of the message for a failed load or save (6 to 10), 0 for Ok.
int MessageFor(LoadStatus status);
int MessageFor(SaveStatus status);

}  // namespace ov::editor
