/*
 * Gives each test its own temporary directory: SetUp creates it and pins the time zone, the
 * helpers resolve bare names against m_dir, and TearDown deletes the whole tree.
 */
#pragma once
// A fresh directory for the host files of one test, removed when the test ends, and
// small helpers to read and write whole files in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace ov::host::testing {

class HostDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovhostXXXXXX").string();
        // mkdtemp fills in the X's in place, so tmpl holds the real name only after this call. A
        // failed assertion here is fatal, and gtest then skips the test body.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        // Local times come out the same on every machine; tzset makes the C library take up the
        // changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    HostFiles Files() const { return HostFiles(m_dir.string()); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

    // A file that can't be opened reads as empty, so a test that must tell missing from empty
    // calls Exists.
    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string ReadText(const std::string& name) const {
        std::vector<uint8_t> b = Read(name);
        return {b.begin(), b.end()};
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) const {
        Write(name, {text.begin(), text.end()});
    }

    std::filesystem::path m_dir;
};

}  // namespace ov::host::testing
