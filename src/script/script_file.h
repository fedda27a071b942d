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

}  // namespace ov::script
