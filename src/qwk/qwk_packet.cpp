/*
 * Opens a QWK packet for a reader session and puts replies and last-read positions back when it is
 * closed. LoadPacket first stores what an earlier packet left in the work directory, then empties
 * it, unpacks the new packet and parses it. ClosePacket writes the last-read positions and hands
 * over to ExportReplies, which may build a reply packet for upload and then updates the packet
 * itself. The packet path in the session, backed by a note file in the work directory, tells which
 * packet the unpacked files belong to, so path and directory contents have to change together.
 */
#include "qwk/qwk_packet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/parameter_record.h"
#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"

namespace ov::qwk {

namespace pf = ov::platform;

namespace {

// 256 MiB, the most that is loaded of either reply file when two are merged.
constexpr size_t kReplyFileLimit = 256u << 20;
// Names the packet the work directory was unpacked from, for a later run.
constexpr const char* kPacketNote = "OVPACKET.PTH";

// Also receives the negative codes RunArchiver gives for a program that did not start.
void ShowReturnCode(const std::vector<std::string>& argv, int code) {
    pf::ShowMessageBox("Return Code Non-Zero",
                       CommandLineText(argv) + " returned " + std::to_string(code),
                       pf::BoxIcon::Stop);
}

// Runs an archiver step; a non-zero result is shown.
bool Archive(const std::vector<std::string>& argv, const std::string& cwd) {
    int code = RunArchiver(argv, cwd);
    if (code != 0) ShowReturnCode(argv, code);
    return code == 0;
}

// Why packet cannot be read, or empty when it can.
std::string UnreadableBecause(const std::string& packet) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(packet, ec);
    if (ec) return ec.message();
    if (std::filesystem::is_directory(st)) return "it is a directory";
    if (!std::filesystem::is_regular_file(st)) return "it is not a file";
    // Opened only to find out whether this user may read it, which the file type does not tell.
    std::FILE* f = std::fopen(packet.c_str(), "rb");
    if (!f) return std::strerror(errno);
    std::fclose(f);
    return {};
}

// The file stays in place with length 0, so a later check for its existence still succeeds.
bool MakeEmpty(const std::string& path) { return pf::WriteFileAtomically(path, "", 0, 0600); }

// A scratch directory inside the work directory, removed with its contents.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& parent) {
        std::string tmpl = JoinPath(parent, "REPXXXXXX");
        // mkdtemp writes the final name over the X characters, hence the writable copy. On failure
        // Path() stays empty, which FileForReplyPacket checks before it uses the directory.
        if (::mkdtemp(tmpl.data())) m_path = tmpl;
    }
    ~ScratchDirectory() {
        // Taking the error in ec keeps remove_all from throwing out of the destructor.
        // EmptyWorkDirectory leaves directories alone, so this is where the scratch directory goes
        // away.
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The reply file to put into the reply packet: the reader's own, or, when a reply
// packet that was not uploaded is still there, its replies followed by ours. Empty
// when the old packet cannot be read (said in a box).
std::string FileForReplyPacket(QwkSession& s, const std::string& rep, ScratchDirectory& scratch) {
    QwkReader& r = s.reader;
    // With no packet waiting there is nothing to merge, and the reader's own file is packed
    // directly.
    if (!pf::DosFileExists(rep)) return r.ReplyFilePath();
    // Each refusal returns an empty path, on which ExportToReplyPacket stops without touching the
    // waiting packet or the new replies.
    auto refuse = [&](const std::string& why) {
        pf::ShowMessageBox("- New Messages Found -",
                           "The reply packet " + rep + " that is still waiting for upload " +
                               "cannot be read, so the new replies are not added to it: " + why,
                           pf::BoxIcon::Stop);
        return std::string();
    };
    if (scratch.Path().empty()) return refuse("no scratch directory.");
    std::vector<std::string> unarc = UnarcCommand(s.settings.unarcTemplate, rep, scratch.Path());
    int code = RunArchiver(unarc, scratch.Path());
    if (code != 0) return refuse(CommandLineText(unarc) + " returned " + std::to_string(code));
    std::string oldMsg = FileInDirectory(scratch.Path(), r.Control().bbsid + ".MSG");
    std::optional<std::vector<uint8_t>> oldBytes = ReadFileBytes(oldMsg, kReplyFileLimit);
    if (!oldBytes) return refuse("it holds no " + r.Control().bbsid + ".MSG.");
    ReplyFileResult old = ParseReplyFile(*oldBytes);
    if (!old.file) return refuse(old.error);
    std::optional<std::vector<uint8_t>> newBytes =
        ReadFileBytes(r.ReplyFilePath(), kReplyFileLimit);
    ReplyFileResult ours = newBytes ? ParseReplyFile(*newBytes) : ReplyFileResult{};
    if (!ours.file) return refuse("our reply file cannot be read: " + ours.error);
    // Waiting replies keep their place at the front: two old and three new ones give five, the old
    // two first.
    std::vector<ReplyMessage> all = std::move(old.file->messages);
    for (ReplyMessage& m : ours.file->messages) all.push_back(std::move(m));
    std::vector<uint8_t> merged = BuildReplyFile(r.Control().bbsid, all);
    pf::DosDelete(oldMsg);
    // The default zip command stores a file under its base name, so the merged file needs the
    // BBSID name that the next merge will look for.
    std::string mergedPath = JoinPath(scratch.Path(), r.Control().bbsid + ".MSG");
    if (!pf::WriteFileAtomically(mergedPath, merged.data(), merged.size(), 0600))
        return refuse("the merged replies cannot be written.");
    return mergedPath;
}

// Packs the replies into the reply packet; on success the reply files become empty.
void ExportToReplyPacket(QwkSession& s) {
    QwkReader& r = s.reader;
    std::string rep = ReplyPacketPath(s);
    std::error_code ec;
    std::filesystem::create_directories(s.settings.uploadDirectory, ec);
    // Lives in this function because the merged file may lie inside it and has to exist until the
    // archiver has finished.
    ScratchDirectory scratch(r.WorkDirectory());
    std::string file = FileForReplyPacket(s, rep, scratch);
    if (file.empty()) return;
    std::vector<std::string> argv = ArcCommand(s.settings.arcTemplate, rep, file);
    int code = RunArchiver(argv, r.WorkDirectory());
    // Returning here leaves the reply files as they are, so a failed export loses no replies.
    if (code != 0) {
        ShowReturnCode(argv, code);
        return;
    }
    pf::ShowMessageBox("Exporting Message(s)", CommandLineText(argv), pf::BoxIcon::Information);
    // Emptied only after the archiver returned 0. ExportReplies then still finds the file and
    // stores the empty one in the packet.
    MakeEmpty(r.ReplyFilePath());
    MakeEmpty(r.ReplyIndexPath());
    r.ForgetReplies();
}

}  // namespace

QwkSettings SettingsFromRecord() {
    namespace fld = ov::config::fld;
    const ov::config::ParameterRecord& prm = ov::config::Prm();
    QwkSettings s;
    std::string temp = pf::ResolveDosPath(prm.Text(fld::kWorkFolder));
    if (temp.empty()) temp = JoinPath(pf::ProgramDirectory(), "TEMP");
    // The QWK subdirectory is added to a configured folder as well, so emptying the work directory
    // does not hit other files in that folder: "/data/tmp" gives "/data/tmp/QWK".
    s.workDirectory = JoinPath(temp, "QWK");
    s.uploadDirectory = pf::ResolveDosPath(prm.Text(fld::kUploadFolder));
    s.unarcTemplate = prm.Text(fld::kQwkUnarcProgram);
    s.arcTemplate = prm.Text(fld::kQwkArcProgram);
    s.userName = prm.Text(fld::kUserName);
    return s;
}

// The name comes from the BBSID, DEMO giving DEMO.REP, so CONTROL.DAT has to be parsed before this
// is called.
std::string ReplyPacketPath(const QwkSession& s) {
    return FileInDirectory(s.settings.uploadDirectory, s.reader.Control().bbsid + ".REP");
}

bool LoadPacket(QwkSession& s, const std::string& packet) {
    s.loaded = false;
    // Checked before the work directory is touched, so a mistyped path does not disturb the files
    // of the previous packet.
    if (std::string why = UnreadableBecause(packet); !why.empty()) {
        pf::ShowMessageBox("", "The QWK packet " + packet + " cannot be opened: " + why + ".",
                           pf::BoxIcon::Stop);
        return false;
    }
    std::string error;
    std::optional<std::string> work = PrepareWorkDirectory(s.settings.workDirectory, &error);
    if (!work) {
        pf::ShowMessageBox("", error, pf::BoxIcon::Stop);
        return false;
    }
    if (s.reader.WorkDirectory() != *work) s.reader.SetWorkDirectory(*work);
    // A closing sequence that failed, or a run that ended without one, left a packet's
    // replies here: store them into that packet first.
    if (s.packetPath.empty()) {
        // The note is read only when the session knows no packet, as in a fresh run.
        std::optional<std::vector<uint8_t>> noted =
            ReadFileBytes(JoinPath(*work, kPacketNote), 4096);
        if (noted) s.packetPath.assign(noted->begin(), noted->end());
    }
    // Both are needed: the path says where to store, and CONTROL.DAT shows that an unpacked packet
    // is really there.
    if (!s.packetPath.empty() && pf::DosFileExists(FileInDirectory(*work, "CONTROL.DAT"))) {
        // Has to stop here on failure, since the next step would delete replies that are stored
        // nowhere else.
        if (!ExportReplies(s)) return false;
    }
    EmptyWorkDirectory(*work);
    s.reader.Reset();

    std::error_code ec;
    // The archiver runs inside the work directory, where a relative path such as "in/demo.qwk"
    // would point somewhere else.
    std::string absolute = std::filesystem::absolute(packet, ec).string();
    s.packetPath = absolute;
    std::vector<std::string> argv = UnarcCommand(s.settings.unarcTemplate, absolute, *work);
    // On failure the partly unpacked files and the path are both dropped, or the next load would
    // take them for a packet whose replies need storing.
    if (!Archive(argv, *work)) {
        EmptyWorkDirectory(*work);
        s.packetPath.clear();
        return false;
    }
    if (!s.reader.ParseControlDat()) {
        pf::ShowMessageBox("", s.reader.Error(), pf::BoxIcon::Stop);
        EmptyWorkDirectory(*work);
        s.packetPath.clear();
        return false;
    }
    // Written after unpacking, so no file of the packet can take its place.
    pf::WriteFileAtomically(JoinPath(*work, kPacketNote), absolute.data(), absolute.size(), 0600);
    s.reader.ClearLastRead();
    s.reader.LoadLastRead();
    // Set last, so the session counts as loaded only after unpacking and parsing have succeeded.
    s.loaded = true;
    return true;
}

bool ExportReplies(QwkSession& s) {
    QwkReader& r = s.reader;
    const std::string& work = r.WorkDirectory();
    if (!r.ParseControlDat()) {
        s.loaded = false;
        return EmptyWorkDirectory(work);
    }
    // Taken before the question, because the replies go back into the packet whatever the answer
    // is; NO only skips the reply packet for upload.
    bool replies = pf::DosFileExists(r.ReplyFilePath());
    if (replies) {
        int answer = pf::ShowMessageBox("- New Messages Found -",
                                        "YES, export messages now.   NO, maybe next time.",
                                        pf::BoxIcon::Question, pf::BoxButtons::YesNo);
        if (answer == pf::kIdYes) ExportToReplyPacket(s);
    }
    bool stored = true;
    if (replies) {
        stored = Archive(ArcCommand(s.settings.arcTemplate, s.packetPath, r.ReplyFilePath()), work);
        // The flag is carried through the steps below, so the first failure keeps the later
        // archiver calls from running.
        if (stored && pf::DosFileExists(r.ReplyIndexPath()))
            stored =
                Archive(ArcCommand(s.settings.arcTemplate, s.packetPath, r.ReplyIndexPath()), work);
    }
    std::string lastRead = FileInDirectory(work, "LASTREAD.NDX");
    // Written now if it is missing, so that the archiver call below has a file to add.
    if (stored && !pf::DosFileExists(lastRead)) stored = r.WriteLastRead();
    if (stored) stored = Archive(ArcCommand(s.settings.arcTemplate, s.packetPath, lastRead), work);
    // The directory and packetPath are left alone here; that is what lets the next LoadPacket try
    // the same packet again.
    if (!stored) {
        pf::ShowMessageBox("",
                           "The replies and last-read positions could not be stored in " +
                               s.packetPath + "; they are kept in " + work +
                               " until the next packet is loaded.",
                           pf::BoxIcon::Stop);
        return false;
    }
    s.loaded = false;
    s.packetPath.clear();
    // This also deletes the note file, so a later run finds neither a path nor files to store.
    EmptyWorkDirectory(work);
    r.Reset();
    return true;
}

bool ClosePacket(QwkSession& s) {
    // The order matters: the current conference's position is saved first, then the file is
    // written, and ExportReplies packs that file.
    s.reader.SaveLastRead(s.reader.CurrentConference());
    s.reader.WriteLastRead();
    return ExportReplies(s);
}

}  // namespace ov::qwk
