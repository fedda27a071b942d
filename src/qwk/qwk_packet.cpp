/*
 * Carries a QWK packet through its life: unpack into the work directory, read, then store replies
 * and last-read positions back. LoadPacket first finishes what an earlier packet left behind, by
 * way of ExportReplies, and only then empties the directory for the new one. ClosePacket saves the
 * reading position before it calls the same ExportReplies. The session's packetPath ties the steps
 * together: while it is set, the files in the work directory belong to that packet, and a note
 * file holds the same path for a later run. Failures are shown in a message box, and replies that
 * could not be stored stay in the work directory.
 */
#include "qwk/qwk_packet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/parameter_record.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"
#include "qwk/qwk_unpack.h"

namespace ov::qwk {

namespace pf = ov::platform;

namespace {

constexpr size_t kReplyFileLimit = 256u << 20;
// Names the packet the work directory was unpacked from, for a later run.
constexpr const char* kPacketNote = "OVPACKET.PTH";

void ShowReturnCode(const std::string& command, int code) {
    pf::ShowMessageBox("Return Code Non-Zero", command + " returned " + std::to_string(code),
                       pf::BoxIcon::Stop);
}

// Packs file (one the reader wrote) into archive with the arc template; a failure is
// shown. Only a plain file is packed: the archiver would follow a link.
bool Pack(const QwkSession& s, const std::string& archive, const std::string& file,
          const std::string& cwd) {
    if (!IsPlainFile(file)) {
        pf::ShowMessageBox(
            "",
            file + " is not a plain file of the reader, so it is not packed into " + archive + ".",
            pf::BoxIcon::Stop);
        return false;
    }
    std::vector<std::string> argv = ArcCommand(s.settings.arcTemplate, archive, file);
    int code = RunArchiver(argv, cwd);
    // Covers both a program's non-zero exit code and the negative errno of one that could not be
    // started.
    if (code != 0) ShowReturnCode(CommandLineText(argv), code);
    return code == 0;
}

// Why packet cannot be read, or empty when it can.
std::string UnreadableBecause(const std::string& packet) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(packet, ec);
    if (ec) return ec.message();
    if (std::filesystem::is_directory(st)) return "it is a directory";
    if (!std::filesystem::is_regular_file(st)) return "it is not a file";
    // Opening it is the real test of access; the checks above only look at the kind of file.
    std::FILE* f = std::fopen(packet.c_str(), "rb");
    if (!f) return std::strerror(errno);
    std::fclose(f);
    return {};
}

bool MakeEmpty(const std::string& path) { return WriteWorkFile(path, "", 0); }

// The reply file to put into the reply packet: the reader's own, or, when a reply
// packet that was not uploaded is still there, its replies followed by ours. Empty
// when the old packet cannot be read (said in a box).
std::string FileForReplyPacket(QwkSession& s, const std::string& rep, ScratchDirectory& scratch) {
    QwkReader& r = s.reader;
    // With no packet waiting there is nothing to merge, and the reader's own file is packed
    // directly.
    if (!pf::DosFileExists(rep)) return r.ReplyFilePath();
    auto refuse = [&](const std::string& why) {
        pf::ShowMessageBox("- New Messages Found -",
                           "The reply packet " + rep + " that is still waiting for upload " +
                               "cannot be read, so the new replies are not added to it: " + why,
                           pf::BoxIcon::Stop);
        return std::string();
    };
    if (scratch.Path().empty()) return refuse("no scratch directory.");
    UnpackResult unpacked = UnpackArchive(s.settings.unarcTemplate, rep, scratch.Path());
    if (!unpacked.refusal.empty()) return refuse(unpacked.refusal + ".");
    if (unpacked.code != 0)
        return refuse(unpacked.command + " returned " + std::to_string(unpacked.code));
    std::string oldMsg = FileInDirectory(scratch.Path(), r.Control().bbsid + ".MSG");
    std::optional<std::vector<uint8_t>> oldBytes = ReadWorkFile(oldMsg, kReplyFileLimit);
    if (!oldBytes) return refuse("it holds no " + r.Control().bbsid + ".MSG.");
    ReplyFileResult old = ParseReplyFile(*oldBytes);
    if (!old.file) return refuse(old.error);
    std::optional<std::vector<uint8_t>> newBytes = ReadWorkFile(r.ReplyFilePath(), kReplyFileLimit);
    // An unreadable file gives an empty result, so it is refused below just like one that does not
    // parse.
    ReplyFileResult ours = newBytes ? ParseReplyFile(*newBytes) : ReplyFileResult{};
    if (!ours.file) return refuse("our reply file cannot be read: " + ours.error);
    // Old replies come first and ours follow, so the order of writing is kept across several
    // exports.
    std::vector<ReplyMessage> all = std::move(old.file->messages);
    for (ReplyMessage& m : ours.file->messages) all.push_back(std::move(m));
    std::vector<uint8_t> merged = BuildReplyFile(r.Control().bbsid, all);
    pf::DosDelete(oldMsg);
    // Bears the same BBSID name as the old reply file, so that zip, which stores base names with
    // -j, replaces that entry instead of adding a second one.
    std::string mergedPath = JoinPath(scratch.Path(), r.Control().bbsid + ".MSG");
    if (!WriteWorkFile(mergedPath, merged.data(), merged.size()))
        return refuse("the merged replies cannot be written.");
    return mergedPath;
}

// Packs the replies into the reply packet; on success the reply files become empty.
void ExportToReplyPacket(QwkSession& s) {
    QwkReader& r = s.reader;
    std::string rep = ReplyPacketPath(s);
    std::error_code ec;
    std::filesystem::create_directories(s.settings.uploadDirectory, ec);
    // Must live until Pack has run: the file returned below may lie inside it, and its destructor
    // deletes the directory with its contents.
    ScratchDirectory scratch(r.WorkDirectory(), "REPXXXXXX");
    std::string file = FileForReplyPacket(s, rep, scratch);
    // Returning here leaves the reply files as they are, so nothing is lost when the merge or the
    // archiver fails.
    if (file.empty() || !Pack(s, rep, file, r.WorkDirectory())) return;
    pf::ShowMessageBox("Exporting Message(s)",
                       CommandLineText(ArcCommand(s.settings.arcTemplate, rep, file)),
                       pf::BoxIcon::Information);
    // Emptied rather than deleted: ExportReplies goes on to pack these files into the QWK packet,
    // so the copy stored there no longer holds the replies just exported.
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
    // A subdirectory of its own, because loading and closing a packet delete the files in it.
    s.workDirectory = JoinPath(temp, "QWK");
    s.uploadDirectory = pf::ResolveDosPath(prm.Text(fld::kUploadFolder));
    s.unarcTemplate = prm.Text(fld::kQwkUnarcProgram);
    s.arcTemplate = prm.Text(fld::kQwkArcProgram);
    s.userName = prm.Text(fld::kUserName);
    return s;
}

std::string ReplyPacketPath(const QwkSession& s) {
    return FileInDirectory(s.settings.uploadDirectory, s.reader.Control().bbsid + ".REP");
}

bool LoadPacket(QwkSession& s, const std::string& packet) {
    s.loaded = false;
    // Tested before the work directory is touched, so a mistyped path does not disturb what is
    // kept there.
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
        // An empty path means that this session has no packet yet, so the note of an earlier run
        // is consulted. A note above 4096 bytes is ignored.
        std::optional<std::vector<uint8_t>> noted =
            ReadWorkFile(JoinPath(*work, kPacketNote), 4096);
        if (noted) s.packetPath.assign(noted->begin(), noted->end());
    }
    if (!s.packetPath.empty() && pf::DosFileExists(FileInDirectory(*work, "CONTROL.DAT"))) {
        // If the old packet's data cannot be stored, the new one is not loaded, since the next
        // step would delete the only copy.
        if (!ExportReplies(s)) return false;
    }
    EmptyWorkDirectory(*work);
    s.reader.Reset();

    std::error_code ec;
    // Pack runs the archiver inside the work directory, and a later run may start elsewhere; a
    // relative path would then name another file.
    std::string absolute = std::filesystem::absolute(packet, ec).string();
    s.packetPath = absolute;
    UnpackResult unpacked = UnpackArchive(s.settings.unarcTemplate, absolute, *work);
    if (!unpacked.Ok()) {
        if (!unpacked.refusal.empty())
            pf::ShowMessageBox(
                "", "The QWK packet " + absolute + " is not opened: " + unpacked.refusal + ".",
                pf::BoxIcon::Stop);
        else
            ShowReturnCode(unpacked.command, unpacked.code);
        EmptyWorkDirectory(*work);
        // Without this the next load would take the failed packet for one with replies still to be
        // stored.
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
    WriteWorkFile(JoinPath(*work, kPacketNote), absolute.data(), absolute.size());
    s.reader.ClearLastRead();
    s.reader.LoadLastRead();
    s.loaded = true;
    return true;
}

bool ExportReplies(QwkSession& s) {
    QwkReader& r = s.reader;
    const std::string& work = r.WorkDirectory();
    // LoadPacket may call this for files left by an earlier run, before this reader has parsed
    // anything, and the BBSID is needed to name the reply packet. If the control file does not
    // parse, the work directory is emptied and nothing is exported.
    if (!r.ParseControlDat()) {
        s.loaded = false;
        return EmptyWorkDirectory(work);
    }
    bool replies = pf::DosFileExists(r.ReplyFilePath());
    if (replies) {
        // The answer concerns only the reply packet for upload. After NO, or when that export
        // fails, the replies are still stored in the QWK packet below and can be offered again
        // later.
        int answer = pf::ShowMessageBox("- New Messages Found -",
                                        "YES, export messages now.   NO, maybe next time.",
                                        pf::BoxIcon::Question, pf::BoxButtons::YesNo);
        if (answer == pf::kIdYes) ExportToReplyPacket(s);
    }
    bool stored = true;
    if (replies) {
        // From here on stored falls to false at the first failure and the later steps are skipped,
        // so one message covers them all.
        stored = Pack(s, s.packetPath, r.ReplyFilePath(), work);
        if (stored && pf::DosFileExists(r.ReplyIndexPath()))
            stored = Pack(s, s.packetPath, r.ReplyIndexPath(), work);
    }
    std::string lastRead = FileInDirectory(work, "LASTREAD.NDX");
    // An existing file is packed as it stands; it is written here only when missing, so that the
    // archiver has something to add.
    if (stored && !pf::DosFileExists(lastRead)) stored = r.WriteLastRead();
    if (stored) stored = Pack(s, s.packetPath, lastRead, work);
    if (!stored) {
        pf::ShowMessageBox("",
                           "The replies and last-read positions could not be stored in " +
                               s.packetPath + "; they are kept in " + work +
                               " until the next packet is loaded.",
                           pf::BoxIcon::Stop);
        // packetPath and the work files are left alone, which lets the next LoadPacket try the
        // export again.
        return false;
    }
    s.loaded = false;
    // Cleared only once everything is stored; the work directory no longer belongs to a packet
    // after this.
    s.packetPath.clear();
    EmptyWorkDirectory(work);
    r.Reset();
    return true;
}

bool ClosePacket(QwkSession& s) {
    // Both steps come before ExportReplies, which packs the last-read file as it finds it; done
    // later, the current position would miss the packet.
    s.reader.SaveLastRead(s.reader.CurrentConference());
    s.reader.WriteLastRead();
    return ExportReplies(s);
}

}  // namespace ov::qwk
