#pragma once
// Script files: reading one and starting it on the interpreter.

#include <optional>
#include <string>
#include <string_view>

#include "script/interpreter.h"

namespace ov::script {

inline constexpr const char* kScriptExtension = ".SCR";

// The first 22,496 bytes of a script file; nothing when it cannot be opened or read.
std::optional<std::string> ReadScriptFile(std::string_view path);

// Reads the file and starts it; false (nothing runs) when it cannot be read or holds
// nothing.
bool RunScriptFile(Interpreter& interpreter, std::string_view path);

// The recorder's file: created empty for its owner only (an existing file of that
// name is replaced), and appended to one text at a time.
bool CreateRecorderFile(const std::string& path);
bool AppendRecorderText(const std::string& path, std::string_view text);

}  // namespace ov::script
