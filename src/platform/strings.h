#pragma once
// Numbered string resources. Each subsystem registers its table once at start-up;
// texts are looked up by number afterwards. Texts are the program's own constants and
// must outlive the program (string literals).

#include <cstddef>
#include <span>
#include <string_view>

namespace ov::platform {

struct StringEntry {
    int id;
    const char* text;
};

// Adds a table. An id that is already registered is a programming error: the program
// stops with a message naming the id (in every build type).
void RegisterStrings(std::span<const StringEntry> table);

// The text of a numbered string, "" when no table holds the id.
const char* LoadString(int id);
std::string_view LoadStringView(int id);
// True when a registered table holds the id.
bool HasString(int id);

}  // namespace ov::platform
