/*
 * Turns the outbound files of a set of nodes into a list of paths to send, and applies the outcome
 * of each one to the disk. Prepare locks each node that has something due and fills m_items; the
 * position of a path in the returned list is the index FileEnded expects. Finish gives unsent
 * packets their names back, removes completed flow files and then drops the locks. The flow files
 * on disk hold the progress, so each mark is written out as it happens.
 */
#include "emsi/files/outbound_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"

namespace ov::emsi {

namespace {

namespace fs = std::filesystem;

// A flow file larger than this is not one (its lines are read into memory).
constexpr std::uintmax_t kMaxFlowFile = 1 << 20;
// Names tried for one packet before it is left for the next session.
constexpr uint32_t kPacketNameTries = 4096;

// A folder that cannot be opened gives an empty list, so PrepareNode finds nothing due and makes
// no lock. Directories are listed too; IsPlainFile sorts them out later.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

bool ReadText(const std::string& path, std::string& text) {
    std::error_code ec;
    // On an error file_size returns the largest value of its type, which exceeds the limit, so
    // that case is refused as well.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxFlowFile) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The kernel tests for the target and renames in one step, so no other program can create it in
// between. On failure errno stays set for AddPacket to read.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

OutboundDirectory::OutboundDirectory(OutboundSetup setup, std::vector<FidoAddress> nodes)
    : m_setup(std::move(setup)), m_nodes(std::move(nodes)) {}

OutboundDirectory::~OutboundDirectory() { Finish(); }

std::vector<std::string> OutboundDirectory::Prepare() {
    for (const FidoAddress& node : m_nodes) PrepareNode(node);
    std::vector<std::string> paths;
    for (const Item& item : m_items) paths.push_back(item.path);
    return paths;
}

namespace {

// The folder of a node's files and their base name.
std::pair<std::string, NodeFiles> NodeFolder(const std::string& directory, uint32_t ourZone,
                                             const FidoAddress& node) {
    fs::path outbound = fs::path(directory).lexically_normal();
    // A trailing slash leaves the last component empty: "/home/ov/OUTBOUND/" becomes
    // "/home/ov/OUTBOUND", so the filename handed to NodeFilesFor is "OUTBOUND".
    if (outbound.filename().empty()) outbound = outbound.parent_path();
    NodeFiles files = NodeFilesFor(outbound.filename().string(), ourZone, node);
    return {(outbound.parent_path() / files.folder).string(), files};
}

}  // namespace

bool NodeBusy(const std::string& directory, uint32_t ourZone, const FidoAddress& node) {
    auto [folder, files] = NodeFolder(directory, ourZone, node);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as a lock, just as it
    // makes the O_EXCL open in PrepareNode fail.
    return fs::exists(fs::symlink_status(folder + "/" + files.Busy(), ec));
}

void OutboundDirectory::PrepareNode(const FidoAddress& node) {
    auto [folder, files] = NodeFolder(m_setup.directory, m_setup.ourZone, node);
    std::vector<std::string> listing = Listing(folder);
    // This first look only decides whether a lock is worth making; its names are not used for
    // sending.
    std::vector<OutboundFile> due = FilesToSend(listing, files.base, m_setup.holdToo);
    if (due.empty()) return;
    // The lock comes first: another mailer that holds it owns the node's files now.
    std::string lock = folder + "/" + files.Busy();
    int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        m_busy.push_back(node);
        return;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    (void)!write(fd, pid.data(), pid.size());
    close(fd);
    // Recorded only after the open succeeded, so Finish removes no lock that another mailer made.
    m_locks.push_back(lock);
    // Listed again under the lock: the node's files may have changed meanwhile.
    for (const OutboundFile& file : FilesToSend(Listing(folder), files.base, m_setup.holdToo)) {
        std::string path = folder + "/" + file.name;
        if (!IsPlainFile(path)) continue;
        switch (file.kind) {
            case OutboundKind::Packet:
                AddPacket(folder, file.name);
                break;
            case OutboundKind::Request:
                m_items.push_back({.kind = OutboundKind::Request, .path = path});
                break;
            case OutboundKind::Flow:
                AddFlow(folder, file.name);
                break;
        }
    }
}

void OutboundDirectory::AddPacket(const std::string& folder, const std::string& name) {
    std::string from = folder + "/" + name;
    const std::tm& d = m_setup.date;
    for (uint32_t attempt = 0; attempt < kPacketNameTries; ++attempt) {
        std::string to =
            folder + "/" + PacketSendName(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, attempt);
        if (RenameNoReplace(from, to)) {
            m_items.push_back({.kind = OutboundKind::Packet, .path = to, .original = from});
            return;
        }
        // Only a taken name is worth another attempt. For any other error the packet stays under
        // its old name and is not queued.
        if (errno != EEXIST) return;
    }
}

void OutboundDirectory::AddFlow(const std::string& folder, const std::string& name) {
    std::string flowFile = folder + "/" + name;
    std::string text;
    if (!ReadText(flowFile, text)) return;
    // Noted even when no line gets queued, so Finish can remove a flow file whose lines are all
    // done.
    m_flowFiles.push_back(flowFile);
    for (const FlowEntry& entry : ReadFlowFile(text)) {
        std::string path = FlowEntryPath(folder, entry.path);
        if (path.empty() || !IsPlainFile(path)) {
            MarkLine(flowFile, entry.lineStart);
            continue;
        }
        // lineStart refers to the text as read here, while the line is marked later, perhaps after
        // others. Marking must therefore leave the starts of the other lines where they are.
        m_items.push_back({.kind = OutboundKind::Flow,
                           .path = path,
                           .flowFile = flowFile,
                           .lineStart = entry.lineStart,
                           .action = entry.action});
    }
}

void OutboundDirectory::MarkLine(const std::string& flowFile, std::size_t lineStart) {
    std::string text;
    // The file is read afresh for each mark, so marks made earlier in the session are kept.
    if (!ReadText(flowFile, text)) return;
    text = MarkFlowLineSent(std::move(text), lineStart);
    platform::WriteFileAtomically(flowFile, text.data(), text.size());
}

void OutboundDirectory::FileEnded(std::size_t index, bool sent) {
    // A failed file needs no work now: its flow line stays unmarked for a later session, and a
    // packet is renamed back in Finish.
    if (index >= m_items.size() || !sent) return;
    Item& item = m_items[index];
    item.sent = true;
    switch (item.kind) {
        case OutboundKind::Packet:
        case OutboundKind::Request:
            unlink(item.path.c_str());
            return;
        case OutboundKind::Flow:
            // The file is dealt with before its line is marked. If the program stops after a
            // delete but before the mark, the next AddFlow finds the path gone and marks the line
            // then.
            if (item.action == FlowAction::Truncate) truncate(item.path.c_str(), 0);
            if (item.action == FlowAction::Delete) unlink(item.path.c_str());
            MarkLine(item.flowFile, item.lineStart);
            return;
    }
}

void OutboundDirectory::Finish() {
    if (m_finished) return;
    // Set first, because the session calls Finish and the destructor calls it again; the second
    // call must not repeat the renames and deletions.
    m_finished = true;
    for (const Item& item : m_items)
        if (item.kind == OutboundKind::Packet && !item.sent)
            RenameNoReplace(item.path, item.original);
    for (const std::string& flowFile : m_flowFiles) {
        std::string text;
        if (ReadText(flowFile, text) && FlowFileDone(text)) unlink(flowFile.c_str());
    }
    // Locks go last, since the renames and flow file checks above rely on owning the node's files.
    for (const std::string& lock : m_locks) unlink(lock.c_str());
    m_locks.clear();
}

}  // namespace ov::emsi
