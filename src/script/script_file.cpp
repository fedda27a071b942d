/*
 * Carries script text between files named by DOS paths and the code that uses it: whole scripts
 * are read for the interpreter, and recorded text is appended piece by piece. Each call opens and
 * closes its own handle, so none stays open between calls.
 */
#include "script/script_file.h"

#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace ov::script {

std::optional<std::string> ReadScriptFile(std::string_view path) {
    const int handle = platform::DosOpen(path, platform::DosAccess::Read);
    if (handle < 0) return std::nullopt;
    std::string text(kScriptFileReadLimit, '\0');
    size_t have = 0;
    // A read may return less than was asked for, so it is repeated until the buffer is full. Zero
    // or an error ends the loop and keeps what was read so far; an empty file gives an empty
    // string, which StartScript refuses.
    while (have < text.size()) {
        const int n =
            platform::DosRead(handle, text.data() + have, static_cast<int>(text.size() - have));
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    platform::DosClose(handle);
    text.resize(have);
    return text;
}

bool RunScriptFile(Interpreter& interpreter, std::string_view path) {
    std::optional<std::string> text = ReadScriptFile(path);
    if (!text) return false;
    return interpreter.StartScript(std::string(path), *text);
}

bool CreateRecorderFile(const std::string& path) {
    const std::string host = platform::ResolveDosPath(path);
    if (host.empty()) return false;
    // Removed first, so that the new file gets the owner-only mode whatever the old had.
    if (platform::DosFileExists(path) && !platform::DosDelete(path)) return false;
    return platform::WriteFileAtomically(host, "", 0, 0600);
}

bool AppendRecorderText(const std::string& path, std::string_view text) {
    const int handle = platform::DosOpen(path, platform::DosAccess::ReadWrite);
    if (handle < 0) return false;
    // The handle is new for each text, so the position is moved to the end first. A short write
    // counts as failure, and the handle is closed either way.
    bool ok = platform::DosSeek(handle, 0, platform::DosOrigin::End) >= 0 &&
              platform::DosWrite(handle, text.data(), static_cast<int>(text.size())) ==
                  static_cast<int>(text.size());
    platform::DosClose(handle);
    return ok;
}

}  // namespace ov::script
