/*
 * Base fixture for tests that use relative file names: SetUp makes a uniquely named directory the
 * working directory of the whole process, and TearDown reverses that from the two saved paths. The
 * byte helpers open files in binary mode, so contents pass through untranslated.
 */
#pragma once
// A fresh temporary directory that the test runs in; the previous working directory
// comes back, and the directory goes away, when the test ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ov::config::testing {

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        // mkdtemp fills in the X characters in place, so tmpl holds the real name only after the
        // call.
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovcfgXXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        // Owner access comes back first, since remove_all cannot empty a directory the test left
        // unwritable.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

}  // namespace ov::config::testing
