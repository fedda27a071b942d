#pragma once
// One scratch directory for a fuzz target's run, removed when the process ends.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ov::host::fuzzing {

inline const std::string& ScratchDir() {
    // Never destroyed, so the exit handler still finds the name.
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovhostfuzzXXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ::abort();
        auto* name = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return name;
    }();
    return *dir;
}

inline void WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(ScratchDir() + "/" + name, std::ios::binary | std::ios::trunc);
    if (size > 0)
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void RemoveScratch(const std::string& name) {
    std::error_code ec;
    std::filesystem::remove(ScratchDir() + "/" + name, ec);
}

}  // namespace ov::host::fuzzing
