#pragma once
// The hold list of dropped files: fifteen 128-byte path entries in the parameter
// record, NUL-terminated, an empty entry starting with NUL.

#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"

namespace ov::ui {

inline constexpr int kDropEntries = 15;
inline constexpr size_t kDropPathLimit = 127;

std::string DropEntry(const config::ParameterRecord& record, int index);

// Stores dropped paths, from the last to the first, each in the first empty one of the
// first fourteen entries, or in the fifteenth (replacing it) when those are all used.
// A path longer than 127 bytes is not stored (a cut path would name another file);
// the refused paths are returned.
std::vector<std::string> StoreDroppedFiles(config::ParameterRecord& record,
                                           const std::vector<std::string>& paths);

// Replaces entry index with text; false (nothing changed) when it is longer than 127.
bool SetDropEntry(config::ParameterRecord& record, int index, std::string_view text);

// Removes entry index: the later ones move up one place and the last becomes empty.
void ZapDropEntry(config::ParameterRecord& record, int index);

}  // namespace ov::ui
