#pragma once
// Packets a hostile board could send, made with the real zip: members that are
// symbolic links (zip -y stores a link as a link), and archives that unpack to far
// more than they take, with their listed sizes true or false.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace ov::qwk::test {

inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// What a program writes on its standard output.
inline std::string OutputOf(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Every member's bytes, one after the other (nothing for a missing archive).
inline std::string MemberBytes(const std::string& archive) {
    if (!std::filesystem::exists(archive)) return {};
    return OutputOf("unzip -p " + Quoted(archive) + " 2>/dev/null");
}

using LinkMember = std::pair<std::string, std::string>;  // member name, link target

// Adds each link to packet as a link member (made in staging, a fresh directory).
inline void AddLinkMembers(const std::string& packet, const std::string& staging,
                           const std::vector<LinkMember>& links) {
    std::filesystem::create_directories(staging);
    std::string names;
    for (const auto& [name, target] : links) {
        std::filesystem::create_symlink(target, staging + "/" + name);
        names += " " + Quoted(name);
    }
    ASSERT_EQ(Shell("cd " + Quoted(staging) + " && zip -q -y " + Quoted(packet) + names), 0);
}

// A 2 MB zip bomb: tests/qwk/fixtures/BOMB.QWK.gz is, gzipped, what "zip -j" made of a
// CONTROL.DAT and a MESSAGES.DAT of 2 GiB zeros (a sparse file); its directory lists
// the true sizes. Written to bomb.
inline void WriteZipBomb(const std::string& bomb) {
    std::filesystem::create_directories(std::filesystem::path(bomb).parent_path());
    ASSERT_EQ(
        Shell("gzip -dc " + Quoted(std::string(OV_SOURCE_DIR) + "/tests/qwk/fixtures/BOMB.QWK.gz") +
              " > " + Quoted(bomb)),
        0);
}

// The bytes of the regular files below dir (links not followed; files may come and go
// while it looks).
inline uint64_t BytesBelow(const std::string& dir) {
    namespace fs = std::filesystem;
    uint64_t bytes = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        uint64_t size = it->file_size(kind);
        if (!kind) bytes += size;
    }
    return bytes;
}

// The most disk that the files below a directory took at once, while this lives: it
// looks about every millisecond from a thread of its own.
class PeakDiskUse {
public:
    explicit PeakDiskUse(std::string dir) : m_dir(std::move(dir)), m_watch([this] { Watch(); }) {}
    ~PeakDiskUse() { Stop(); }
    PeakDiskUse(const PeakDiskUse&) = delete;
    PeakDiskUse& operator=(const PeakDiskUse&) = delete;
    // Stops looking; the peak.
    uint64_t Stop() {
        m_stop = true;
        if (m_watch.joinable()) m_watch.join();
        return m_peak;
    }

private:
    void Watch() {
        while (!m_stop) {
            m_peak = std::max(m_peak, BytesBelow(m_dir));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string m_dir;
    uint64_t m_peak = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_watch;  // last: it starts once the rest is there
};

// Makes archive claim, in its local and central headers, that member unpacks to
// claimed bytes; the compressed data still inflates to what it was.
inline void UnderstateSize(const std::string& archive, const std::string& member,
                           uint32_t claimed) {
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    int patched = 0;
    // Local header: name at 30, uncompressed size at 22; central: name at 46, size at 24.
    for (const auto& [signature, nameAt, sizeAt] :
         {std::tuple<std::string, size_t, size_t>{std::string("PK\3\4"), 30, 22},
          std::tuple<std::string, size_t, size_t>{std::string("PK\1\2"), 46, 24}}) {
        for (size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            if (bytes.compare(at + nameAt, member.size(), member) != 0) continue;
            put32(at + sizeAt, claimed);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2) << "no headers of " << member << " in " << archive;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace ov::qwk::test
