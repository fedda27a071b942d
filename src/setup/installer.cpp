/*
 * Carries out an installation as a chain of short steps: Open leads to the menu checks, Install to
 * the copying, and Run executes one step and returns the next, with None ending the chain. The
 * steps report through m_state, which the caller can show between them. Install sets m_dest before
 * a copying step uses it, m_nextFile walks the file list across calls of CopyFile, and m_kept and
 * m_skipped collect what Finished turns into the notice. Failures while installing go through
 * Fail, and files already copied stay where they are.
 */
#include "setup/installer.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/dos_path.h"
#include "platform/program_folder.h"
#include "ui/text_util.h"

namespace fs = std::filesystem;

namespace ov::setup {
namespace {

// Counted in bytes and applied to the text before "~/" is expanded, so the finished path may be
// longer.
constexpr size_t kDestinationMax = 127;

// True when path, with symbolic links resolved as far as they exist, lies inside root.
bool Inside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(root, ec);
    // A path that cannot be resolved counts as outside.
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    // Compares whole path parts, not characters: the root "/a/ov" holds itself and "/a/ov/x", but
    // not "/a/ov2".
    auto [rootEnd, pathAt] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
    return rootEnd == r.end();
}

// Makes dir and every directory above it; "" or the reason.
std::string MakeTree(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // What counts is that a directory stands there in the end, so one that already existed is a
    // success.
    if (!fs::is_directory(dir, ec))
        return "cannot make the directory " + dir.string() + (ec ? ": " + ec.message() : "");
    return {};
}

// True when relative, a path below the installation, is one of the files ov reads as the
// user's own copy; names match ignoring case, as ov matches them.
bool IsUsersCopy(const std::string& relative) {
    // Normalising drops "." parts and doubled slashes, which would otherwise hide a match.
    const std::string name = fs::path(relative).lexically_normal().string();
    for (std::string_view shipped : platform::kShippedFiles)
        if (ui::EqualsIgnoringCase(name, shipped)) return true;
    return false;
}

// True when a and b are regular files holding the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec) ||
        fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    char bx[16384], by[16384];
    // A short read ends the loop: files of 20000 bytes are compared as 16384 and then 3616 bytes,
    // and the second read sets eof.
    while (x && y) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || !std::equal(bx, bx + x.gcount(), by)) return false;
    }
    // A read error ends the loop without eof, so such files count as different and the user's copy
    // is not taken for the shipped one.
    return x.eof() && y.eof();
}

// True when path is a regular file this process can open for reading.
bool Readable(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    return std::ifstream(path, std::ios::binary).is_open();
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

Installer::Installer(SetupInf inf, InstallerEnvironment env)
    : m_inf(std::move(inf)), m_env(std::move(env)) {}

Step Installer::Open() {
    m_state = DialogState{};
    // Without places the check is not posted, and it is the check that sets m_placesReady; Install
    // then refuses and keeps this error.
    if (!m_env.places) {
        m_state.error = "No home directory (HOME) for the menu entries";
        return Step::None;
    }
    m_state.menuStatus = "Menu entries: " + m_env.places->ApplicationsDir();
    return Step::CheckMenuPlaces;
}

// Needs m_env.places to hold a value; Open returns this step only then. One file goes into each of
// the three directories, so each has to pass.
Step Installer::CheckMenuPlaces() {
    const MenuPlaces& p = *m_env.places;
    for (const std::string& dir : {p.ApplicationsDir(), p.DirectoriesDir(), p.MergedMenusDir()}) {
        const std::string why = CheckWritable(dir);
        if (!why.empty()) {
            m_state.error = "Menu entries cannot be written: " + why;
            return Step::None;
        }
    }
    m_state.placesStatus = "Menu folder: " + p.MergedMenusDir();
    m_placesReady = true;
    return Step::None;
}

Step Installer::Install(const std::string& typed) {
    if (!m_placesReady) {
        // An earlier reason is kept; this text covers Install being pressed before the queued
        // check has run.
        if (m_state.error.empty()) m_state.error = "Menu entries cannot be written";
        return Step::None;
    }
    std::string dest = ExpandDestination(typed.substr(0, kDestinationMax), m_env.home);
    if (dest.empty() || dest.front() != '/')
        return Fail("The destination must be a full path (or begin with ~/)");
    for (char c : dest)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return Fail("The destination holds a control character");
    // Nothing but the error has changed up to here, so after a refused destination the field is
    // still visible and can be corrected.
    m_dest = dest;
    m_state.error.clear();
    m_state.destinationFieldVisible = false;
    m_state.labelsVisible = true;
    return Step::Directories;
}

Step Installer::Run(Step step) {
    switch (step) {
        case Step::None:
            return Step::None;
        case Step::CheckMenuPlaces:
            return CheckMenuPlaces();
        case Step::Directories:
            return Directories();
        case Step::CopyFile:
            return CopyFile();
        case Step::MenuEntries:
            return MenuEntries();
        case Step::Finished:
            return Finished();
    }
    return Step::None;
}

// Returning None is what stops the chain: MenuEntries and Finished are not reached and OK does not
// appear.
Step Installer::Fail(std::string error) {
    m_state.error = std::move(error);
    return Step::None;
}

Step Installer::Directories() {
    std::string why = MakeTree(m_dest);
    // Once one directory fails the rest are passed over, so the first reason is reported. An empty
    // subdir is m_dest itself, made above.
    for (const DstDir& d : m_inf.dstDirs)
        if (why.empty() && !d.subdir.empty()) why = MakeTree(fs::path(m_dest) / d.subdir);
    if (!why.empty()) return Fail(why);
    m_state.sourceLabel = "Copy File:";
    m_state.destLabel = "       To:";
    // Install pressed again after a failure starts over with the first file and empty lists.
    m_nextFile = 0;
    m_kept.clear();
    m_skipped.clear();
    // CopyFile indexes the list without a check, so an empty list must bypass it.
    return m_inf.files.empty() ? Step::MenuEntries : Step::CopyFile;
}

// With m_dest "/home/a/ov", subdirectory "icons" and file "x.svg" this gives
// "/home/a/ov/icons/x.svg"; an unlisted key puts the file directly below m_dest.
std::string Installer::DestinationOf(const FileEntry& file) const {
    const std::string subdir = SubdirOf(m_inf, file.destKey);
    return m_dest + "/" + (subdir.empty() ? "" : subdir + "/") + file.destFile;
}

Step Installer::CopyFile() {
    const FileEntry& file = m_inf.files[m_nextFile];
    const std::string source = (fs::path(m_env.sourceDir) / file.source).string();
    const std::string dest = DestinationOf(file);
    m_state.source = source;
    m_state.destination = dest;
    const std::string where =
        std::string(kSetupInfName) + " line " + std::to_string(file.line) + ": ";
    // The script's names were checked as text; this also follows symbolic links, which text does
    // not show.
    if (!Inside(m_env.sourceDir, source))
        return Fail(where + source + " lies outside the distribution directory");
    // A file of the user's already there stays as it is, whatever stands under the name
    // (a file, a link, a folder); the shipped one goes beside it, unless the two are the
    // same.
    std::string own;
    if (IsUsersCopy(fs::path(dest).lexically_relative(m_dest).string())) {
        own = platform::MatchExistingCase(dest);
        std::error_code ec;
        // symlink_status looks at the name itself, so a link whose target is gone still counts as
        // the user's. An empty own means that nothing is there to keep.
        if (fs::symlink_status(own, ec).type() == fs::file_type::not_found) own.clear();
    }
    // If "/d/keys.txt" is there as the user's copy, the shipped file goes to "/d/keys.txt.new".
    const std::string to = own.empty() ? dest : own + ".new";
    m_state.destination = to;
    if (!Inside(m_dest, to)) return Fail(where + to + " lies outside the destination directory");
    // A file the disk lacks is left out and named at the end; the rest still installs.
    if (!Readable(source)) {
        m_skipped.push_back(file.source);
        ++m_nextFile;
        return m_nextFile < m_inf.files.size() ? Step::CopyFile : Step::MenuEntries;
    }
    // destFile may hold directories of its own, beyond those made in Directories.
    std::string why = MakeTree(fs::path(to).parent_path());
    if (!why.empty()) return Fail(where + why);
    // When the user's copy equals the shipped file, no ".new" is written and the notice does not
    // mention it.
    if (!own.empty() && SameBytes(own, source)) {
        m_state.destination = own;
    } else {
        if (!ui::CopyFileWithTime(source, to))
            return Fail(where + "copying " + source + " to " + to + " failed");
        if (!own.empty()) m_kept.push_back(fs::path(own).lexically_relative(m_dest).string());
    }
    ++m_nextFile;
    return m_nextFile < m_inf.files.size() ? Step::CopyFile : Step::MenuEntries;
}

Step Installer::MenuEntries() {
    DesktopMenuWriter writer(*m_env.places);
    const std::string program = m_dest + "/" + m_inf.pmProgram;
    // The installation directory is also where ov keeps its settings and work folders.
    MenuItem item{m_inf.pmTitle, program, m_dest, {}, {"--suite", m_dest}};
    // The icon shipped for the program: icons/<program>.svg or .png in the destination.
    for (const char* ext : {".svg", ".png"}) {
        const std::string icon =
            m_dest + "/icons/" + std::string(ui::FileNamePart(m_inf.pmProgram)) + ext;
        if (ui::FileExists(icon)) {
            item.icon = icon;
            // The first hit wins, so an .svg is preferred to a .png.
            break;
        }
    }
    std::string why = writer.CreateGroup(m_inf.pmGroup);
    // Skipped when the group failed, so that why still holds the first reason.
    if (why.empty()) why = writer.AddItem(m_inf.pmGroup, item);
    if (!why.empty()) return Fail("The menu entries could not be written: " + why);
    return Step::Finished;
}

// With "KEYS.TXT" alone in m_kept this reads "Your own KEYS.TXT is kept as it was; the shipped one
// is beside it as KEYS.TXT.new."
std::string Installer::KeptNotice() const {
    if (m_kept.empty()) return {};
    std::vector<std::string> shipped;
    for (const std::string& name : m_kept) shipped.push_back(name + ".new");
    const bool one = m_kept.size() == 1;
    return "Your own " + Listed(m_kept) + (one ? " is kept as it was" : " are kept as they were") +
           "; the shipped " + (one ? "one is" : "ones are") + " beside " +
           (one ? "it as " : "them as ") + Listed(shipped) + ".";
}

std::string Installer::SkippedNotice() const {
    if (m_skipped.empty()) return {};
    const bool one = m_skipped.size() == 1;
    return std::string("Not installed: ") + Listed(m_skipped) + (one ? " is" : " are") +
           " missing from the distribution or cannot be read.";
}

Step Installer::Finished() {
    m_state.notice = SkippedNotice();
    const std::string kept = KeptNotice();
    if (!m_state.notice.empty() && !kept.empty()) m_state.notice += "\n";
    m_state.notice += kept;
    m_state.installVisible = false;
    m_state.cancelVisible = false;
    m_state.destinationFieldVisible = false;
    m_state.okVisible = true;
    return Step::None;
}

}  // namespace ov::setup
