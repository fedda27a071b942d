#pragma once
// Reading the shared EMSI recordings.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ov::emsi::test {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ov::emsi::test
