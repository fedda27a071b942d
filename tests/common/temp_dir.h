#pragma once
// Temporary directories for tests: each is made fresh under the system's temporary
// folder and removed with everything in it when the test ends, even where the test
// took write permission away. No test writes into the current directory.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "ovtest") {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        m_path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
        EXPECT_FALSE(m_path.empty()) << "no temporary directory could be made";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { Remove(m_path); }

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }
    // Creates rel (and its directories) holding text.
    void Write(const std::string& rel, const std::string& text = "x") const {
        std::filesystem::path p = m_path + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Removes path and all below it, first giving back the permissions a test took.
    static void Remove(const std::filesystem::path& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return;
        if (fs::is_directory(fs::symlink_status(path, ec))) {
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
            for (auto it = fs::recursive_directory_iterator(path, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec))
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path, ec);
    }

private:
    std::string m_path;
};

// A fixture whose test runs in a fresh temporary directory; the previous working
// directory comes back, and the directory goes away, when the test ends.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        m_temp = std::make_unique<TempDir>("ovcwd");
        m_dir = m_temp->Path();
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        m_temp.reset();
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

private:
    std::unique_ptr<TempDir> m_temp;
};

}  // namespace ov::test
