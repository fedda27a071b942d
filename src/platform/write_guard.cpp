/*
 * Decides whether a write must fail by comparing resolved paths as text. The guard's folder is
 * resolved once, on construction, and WriteRefused resolves the asked path anew on each call, so
 * links are followed on both sides before Inside compares them.
 */
#include "platform/write_guard.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ov::platform {

namespace {

namespace fs = std::filesystem;

// path with the links of its longest existing part resolved; the rest as written.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec) return path;
    fs::path missing;
    for (fs::path at = absolute; !at.empty(); at = at.parent_path()) {
        fs::path real = fs::canonical(at, ec);
        if (!ec) return (missing.empty() ? real : real / missing).lexically_normal();
        // Climbs to a part that exists: for /ro/a/b.txt with just /ro present, missing grows to
        // a/b.txt and is put back behind the real /ro.
        missing = missing.empty() ? at.filename() : at.filename() / missing;
        if (at == at.parent_path()) break;
    }
    return absolute;
}

bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    // The next character must be a separator: /data/x is inside /data, /database is not.
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const std::string& path) : folder(Resolved(path).string()) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
}

bool WriteRefused(const std::string& path) {
    const ReadOnlyFolder* guard = InstalledReadOnlyFolder::Current();
    if (guard == nullptr || path.empty()) return false;
    if (!Inside(Resolved(path).string(), guard->folder)) return false;
    errno = EROFS;
    return true;
}

}  // namespace ov::platform
