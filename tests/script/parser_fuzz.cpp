// Arbitrary bytes as a script file and as a macro text: the preparation, the command
// reader, the table search and the variable replacement stay inside their bounds and
// always come to an end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/script_text.h"

using namespace ov::script;

namespace {

void Walk(std::string text) {
    VariableValues values;
    for (size_t i = 0; i < values.size(); ++i) values[i] = std::string(i * 5, 'v');
    size_t cursor = 0;
    size_t commands = 0;
    while (cursor <= text.size()) {
        const size_t before = cursor;
        std::optional<ParsedCommand> cmd = NextCommand(text, cursor);
        if (!cmd) {
            // A text ends where its line ends; a prepared script goes on after it.
            if (cursor <= before) std::abort();
            continue;
        }
        if (cursor <= before || cmd->argument.size() > kArgumentLimit) std::abort();
        if (cmd->name.empty() || cmd->name.front() != '<' || cmd->name.back() != '>') std::abort();
        const int id = FindCommand(cmd->name);
        if (id < -1 || id >= kCommandCount) std::abort();
        for (size_t limit : {kScriptPieceLimit, kMacroPieceLimit}) {
            std::string expanded = ExpandVariables(cmd->argument, limit, values);
            if (expanded.size() > kArgumentLimit) std::abort();
            std::string prompted =
                PromptForText(expanded, [] { return std::optional<std::string>("typed"); });
            if (prompted.size() > kArgumentLimit) std::abort();
        }
        if (++commands > text.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string prepared = PrepareScriptText(bytes);
    if (prepared.empty() || prepared.back() != '\0' || prepared.size() > kPreparedTextLimit + 1)
        std::abort();
    Walk(prepared);
    Walk(std::string(bytes.substr(0, kMacroTextLimit)));
    (void)ParseNumber(bytes);
    return 0;
}
