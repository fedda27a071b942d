#pragma once
// A packet session in a temporary tree (download, upload and work directories) with
// the real zip and unzip, scripted message boxes, and the shared corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/shared_corpus.h"
#include "common/temp_dir.h"
#include "platform/message_box.h"
#include "qwk/qwk_packet.h"

namespace ov::qwk::test {

inline std::string CorpusDir() { return (ov::test::SharedDir() / "corpus/qwk").string(); }

inline bool HaveCorpus() { return !ov::test::SharedPath("corpus/qwk").empty(); }

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class PacketFixture : public testing::Test {
protected:
    void SetUp() override {
        ov::platform::InstallMessageBoxes(&m_boxes);
        m_boxes.defaultAnswer = ov::platform::kIdNo;
        m_session.settings.workDirectory = m_root / "TEMP/QWK";
        m_session.settings.uploadDirectory = m_root / "UPLDS";
        m_session.settings.userName = "Test Caller";
    }
    void TearDown() override { ov::platform::InstallMessageBoxes(nullptr); }

    // Copies a corpus packet into the download directory (packets get written to).
    std::string Download(const std::string& corpusRel) {
        std::string to = m_root / ("DNLDS/" + std::filesystem::path(corpusRel).filename().string());
        std::filesystem::create_directories(m_root / "DNLDS");
        std::filesystem::copy_file(CorpusDir() + "/" + corpusRel, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    // The files of a zip archive unpacked into a fresh directory under the tree.
    std::string Unpack(const std::string& archive) {
        std::string dir = m_root / ("unpacked" + std::to_string(++m_unpacks));
        std::filesystem::create_directories(dir);
        std::string cmd = "unzip -o -j -qq '" + archive + "' -d '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return dir;
    }

    int BoxesCaptioned(const std::string& caption) const {
        int n = 0;
        for (const auto& b : m_boxes.shown) n += b.caption == caption;
        return n;
    }

    std::string Work() const { return m_session.reader.WorkDirectory(); }

    ov::test::TempDir m_root;
    ov::platform::ScriptedMessageBoxes m_boxes;
    QwkSession m_session;
    int m_unpacks = 0;
};

}  // namespace ov::qwk::test
