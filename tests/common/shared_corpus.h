// Where tests and benchmarks find the shared folder of reference documents and
// real-world files (corpus/, reference/), which a clone of the repository may not have.
//
// The folder is $OV_SHARED_DIR when that is set at run time, otherwise the one the build
// was configured with (../shared beside the checkout by default). A GoogleTest test that
// needs a part of it starts with
//
//     OV_SHARED_OR_SKIP(corpus, "corpus/ansi");
//
// which binds `corpus` to that path, or skips the test saying what is absent.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ov::test {

inline std::filesystem::path SharedDir() {
    if (const char* env = std::getenv("OV_SHARED_DIR"); env != nullptr && *env != '\0') return env;
#ifdef OV_SHARED_DIR
    return OV_SHARED_DIR;
#else
    return {};
#endif
}

// `relative` inside the shared folder, or an empty path when it is not there.
inline std::filesystem::path SharedPath(const std::filesystem::path& relative) {
    std::filesystem::path dir = SharedDir();
    if (dir.empty()) return {};
    std::filesystem::path p = dir / relative;
    std::error_code ec;
    return std::filesystem::exists(p, ec) ? p : std::filesystem::path();
}

// Why a test or benchmark that needs `relative` cannot run.
inline std::string SharedMissing(const std::filesystem::path& relative) {
    return "skipped: needs " + (SharedDir() / relative).string() +
           ", which is absent (the shared corpus is not beside the checkout; set "
           "OV_SHARED_DIR to its folder to run this)";
}

}  // namespace ov::test

// In a TEST body or a fixture's SetUp.
#define OV_SHARED_OR_SKIP(var, relative)                                \
    const std::filesystem::path var = ::ov::test::SharedPath(relative); \
    if ((var).empty()) GTEST_SKIP() << ::ov::test::SharedMissing(relative)
