// SETUP.INF from a distribution disk: any bytes give a script or an error, and every
// name a script yields stays a relative name without "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/setup_inf.h"

namespace {
void CheckName(const std::string& name) {
    if (!name.empty() && (name.front() == '/' || name == ".." || name.starts_with("../") ||
                          name.find("/../") != std::string::npos || name.ends_with("/..")))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ov::setup::ParseResult r = ov::setup::ParseSetupInf(text);
    if (!r.inf) return r.error.empty() ? (std::abort(), 0) : 0;
    for (const auto& d : r.inf->dstDirs) CheckName(d.subdir);
    for (const auto& f : r.inf->files) {
        CheckName(f.source);
        CheckName(f.destFile);
        (void)ov::setup::SubdirOf(*r.inf, f.destKey);
    }
    CheckName(r.inf->pmProgram);
    return 0;
}
