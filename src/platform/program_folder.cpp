/*
 * Works out the program folder and the installed data folder, and fills the first from the second.
 * ChooseProgramFolder only computes a path; EnterProgramFolder makes it and moves the process
 * there, and has to run before FindShippedFile, which takes the current directory for the program
 * folder. Data files are located from the running executable through ExecutableDirectory and
 * DataFolderFor. CopyMissingShippedFiles takes both folders as arguments and does not depend on
 * the current directory.
 */
#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/dos_path.h"

namespace ov::platform {

namespace fs = std::filesystem;

namespace {

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path of relative under dir with each component matched ignoring case.
std::string Under(const std::string& dir, std::string_view relative) {
    return MatchExistingCase(dir + "/" + std::string(relative));
}

// The whole of a regular file into out; false with the reason in why otherwise.
bool ReadWholeFile(const std::string& path, std::string& out, std::string& why) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; fstat then
    // checks the very file that was opened and refuses anything but a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return false;
    }
    out.clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string ExecutableDirectory() {
    std::error_code ec;
    // /proc/self/exe is a link to the running program, so the answer depends neither on argv[0]
    // nor on the current directory.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string ChooseProgramFolder(std::string_view option, const char* suiteVariable,
                                const char* home) {
    fs::path chosen;
    if (!option.empty())
        chosen = fs::path(option);
    else if (suiteVariable != nullptr && *suiteVariable != '\0')
        chosen = suiteVariable;
    else if (home != nullptr && *home != '\0')
        chosen = fs::path(home) / kDefaultProgramFolderName;
    else
        return {};
    std::error_code ec;
    fs::path absolute = fs::absolute(chosen, ec);
    if (ec) absolute = chosen;
    // Normalising works on the text alone and follows no links. From /srv, "work/../ov/" becomes
    // "/srv/ov/" and then loses its last slash; the size test keeps "/" itself whole.
    std::string out = absolute.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string DataFolderFor(const std::string& exeDir) {
    if (exeDir.empty()) return {};
    const fs::path exe(exeDir);
    // The prefix layout is tried first: "/usr/bin" gives "/usr/share/orvane", and the executable's
    // own folder comes second.
    for (const fs::path& candidate :
         {(exe / ".." / kDataFolderBelowPrefix).lexically_normal(), exe}) {
        std::string dir = candidate.string();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // One shipped file is enough to accept a folder, so a partly filled one is chosen too.
        for (std::string_view file : kShippedFiles)
            if (IsRegularFile(Under(dir, file))) return dir;
    }
    return {};
}

std::string InstalledDataFolder() { return DataFolderFor(ExecutableDirectory()); }

std::string FindShippedFile(std::string_view relative) {
    std::error_code ec;
    // The user's copy is looked for first, so an edited file takes the place of the installed one.
    std::string own = Under(fs::current_path(ec).string(), relative);
    if (IsRegularFile(own)) return own;
    const std::string data = InstalledDataFolder();
    if (data.empty()) return {};
    const std::string shipped = Under(data, relative);
    return IsRegularFile(shipped) ? shipped : std::string();
}

std::string CopyMissingShippedFiles(const std::string& dataFolder,
                                    const std::string& programFolder) {
    std::string failures;
    auto fail = [&](const std::string& path, const std::string& why) {
        if (!failures.empty()) failures += '\n';
        failures.append(path).append(": ").append(why);
    };
    // Each file is handled by itself: a failure is noted and the loop goes on to the next.
    for (std::string_view file : kShippedFiles) {
        const std::string to = Under(programFolder, file);
        // symlink_status does not follow links, so even a dangling link counts as present and is
        // not replaced.
        std::error_code ec;
        // Whatever stands under the name (a file, a link, a folder) is the user's.
        if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) continue;
        const std::string from = Under(dataFolder, file);
        std::string bytes;
        std::string why;
        if (!ReadWholeFile(from, bytes, why)) {
            fail(from, why);
            continue;
        }
        // The result is not used, because false also means that the folder was already there; only
        // ec tells of a failure.
        fs::create_directories(fs::path(to).parent_path(), ec);
        if (ec) {
            fail(fs::path(to).parent_path().string(), ec.message());
            continue;
        }
        if (!WriteFileAtomically(to, bytes.data(), bytes.size(), 0644, &why)) fail(to, why);
    }
    return failures;
}

// Node 1 gives "OVNODE1.LCK".
std::string SuiteLockName(int node) { return "OVNODE" + std::to_string(node) + ".LCK"; }

std::string EnterProgramFolder(const std::string& folder, bool make) {
    std::error_code ec;
    // An error here is not final: it is reported only if the folder turns out not to exist below.
    // With make false, ec stays clear and the message says "it is not a folder".
    if (make) fs::create_directories(folder, ec);
    std::error_code statError;
    if (!fs::is_directory(folder, statError))
        return folder + (make ? " cannot be made: " : " cannot be used: ") +
               (ec ? ec.message() : "it is not a folder");
    if (::chdir(folder.c_str()) != 0) return folder + ": " + std::strerror(errno);
    // Set only after chdir has worked, so a failed call leaves the program directory as it was.
    SetProgramDirectory(folder);
    return {};
}

}  // namespace ov::platform
