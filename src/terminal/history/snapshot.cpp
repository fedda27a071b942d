/*
 * Saves text lines to a file the user picks. WriteMarkedLines trims its list and hands it to
 * WriteAllLines, which asks the dialog with the request from SnapshotRequest, joins the lines with
 * SnapshotBytes and replaces the file. The snapshot name in the parameter record links one call to
 * the next: a written file stores its resolved path there, a failed write puts the default back,
 * and an empty list or a cancelled dialog leaves it as it was.
 */
#include "terminal/history/snapshot.h"

#include "config/parameter_record.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "terminal/scrollback_list.h"

namespace ov::terminal {

namespace fld = ov::config::fld;

std::string SnapshotBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    size_t total = 0;
    // Two more bytes per line for the CR LF: "AB" and an empty line take 4 + 2 = 6 bytes.
    for (const auto& l : lines) total += l.size() + 2;
    bytes.reserve(total);
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    return bytes;
}

ov::platform::FileDialogRequest SnapshotRequest() {
    auto& prm = ov::config::Prm();
    ov::platform::FileDialogRequest r;
    // The snapshot name is the whole path of the last snapshot; the dialog gets its
    // file name, since the first characters of a path are no name at all.
    r.proposedName = ov::platform::PlainFileName(prm.Text(fld::kSnapshotName));
    if (r.proposedName.empty()) r.proposedName = kDefaultSnapshotName;
    r.startDirectory = ov::platform::ResolveDosPath(prm.Text(fld::kScreensDirectory));
    r.filters = {{"(*.*)", "*.*"},
                 {"(*.CAP)", "*.CAP"},
                 {"(*.FON)", "*.FON"},
                 {"(*.SCR)", "*.SCR"},
                 {"(*.)", "*.ZIP"}};
    r.save = true;
    return r;
}

SnapshotResult WriteAllLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return SnapshotResult::kNothingToWrite;
    ov::platform::FileDialogResult chosen = ov::platform::FileDialogs().Choose(SnapshotRequest());
    if (chosen.empty() || chosen.front().empty()) return SnapshotResult::kCancelled;
    std::string path = ov::platform::ResolveDosPath(chosen.front());
    auto& prm = ov::config::Prm();
    std::string bytes = SnapshotBytes(lines);
    if (!ov::platform::WriteFileAtomically(path, bytes.data(), bytes.size())) {
        prm.SetText(fld::kSnapshotName, kDefaultSnapshotName);
        return SnapshotResult::kFailed;
    }
    prm.SetText(fld::kSnapshotName, path);
    return SnapshotResult::kWritten;
}

SnapshotResult WriteMarkedLines(const std::vector<std::string>& lines) {
    if (lines.size() <= kMaxMarkedLines) return WriteAllLines(lines);
    // Only a list longer than the limit gets here, so begin() + kMaxMarkedLines can't pass its
    // end.
    return WriteAllLines(std::vector<std::string>(lines.begin(), lines.begin() + kMaxMarkedLines));
}

}  // namespace ov::terminal
