#include "script/script_file.h"

#include "platform/dos_file.h"

namespace ov::script {

std::optional<std::string> ReadScriptFile(std::string_view path) {
    const int handle = platform::DosOpen(path, platform::DosAccess::Read);
    if (handle < 0) return std::nullopt;
    std::string text(kScriptFileReadLimit, '\0');
    size_t have = 0;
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

}  // namespace ov::script
