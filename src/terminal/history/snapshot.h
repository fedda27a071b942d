#pragma once
// Screen snapshots: scroll-back lines written to a file the user picks in the save
// dialog (ov::platform::FileDialogs()), proposed in the Screens directory
// (fld::kScreensDirectory) under the last snapshot's name (fld::kSnapshotName,
// "SCREEN.SNA" at first).

#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace ov::terminal {

inline constexpr const char* kDefaultSnapshotName = "SCREEN.SNA";

enum class SnapshotResult { kNothingToWrite, kCancelled, kWritten, kFailed };

// The file's bytes: each line followed by "\r\n".
std::string SnapshotBytes(const std::vector<std::string>& lines);

// The save-dialog request: the file name of the last snapshot, the Screens directory,
// and the program's file filters.
ov::platform::FileDialogRequest SnapshotRequest();

// Asks the save dialog for a path and writes the lines there, replacing an existing
// file (atomically: a failed write leaves the old file as it was). When several paths
// come back the first is used. On success the path becomes the snapshot name; when the
// file cannot be written nothing is written and the snapshot name goes back to
// "SCREEN.SNA". With no line the dialog is not offered.
SnapshotResult WriteAllLines(const std::vector<std::string>& lines);

// As WriteAllLines, for the marked lines: only the first 1,024 are written.
SnapshotResult WriteMarkedLines(const std::vector<std::string>& lines);

}  // namespace ov::terminal
