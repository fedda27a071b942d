#include "platform/strings.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace ov::platform {

namespace {

std::unordered_map<int, const char*>& Table() {
    static std::unordered_map<int, const char*> table;
    return table;
}

}  // namespace

void RegisterStrings(std::span<const StringEntry> table) {
    auto& strings = Table();
    for (const StringEntry& e : table) {
        // Two subsystems claiming one number would make one of them show the other's
        // text; stop at once rather than later on a wrong message (NDEBUG or not).
        if (!strings.emplace(e.id, e.text ? e.text : "").second) {
            std::fprintf(stderr, "string resource %d registered twice\n", e.id);
            std::abort();
        }
    }
}

const char* LoadString(int id) {
    auto& strings = Table();
    auto it = strings.find(id);
    return it == strings.end() ? "" : it->second;
}

std::string_view LoadStringView(int id) { return LoadString(id); }

bool HasString(int id) { return Table().count(id) != 0; }

}  // namespace ov::platform
