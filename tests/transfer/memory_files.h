/*
 * Stands in for the disk on both sides of a transfer, so that a protocol core can run without
 * touching real files. Each class keeps a public map that a test can fill before and inspect
 * after, plus a pointer to the one entry now open. Open sets that pointer, the reads or writes
 * work through it, and Close clears it, so data calls belong between the two.
 */
#pragma once
// Files held in memory for the protocol cores' tests: a store that receives into a
// map and a source that sends from one.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "transfer/crc.h"
#include "transfer/transfer_files.h"

namespace ov::transfer::test {

struct MemoryFile {
    std::vector<uint8_t> bytes;
    int64_t mtime = 0;
    // Octal: a regular file with permissions rw-r--r--.
    uint32_t mode = 0100644;
};

class MemoryStore final : public ReceiveStore {
public:
    std::map<std::string, MemoryFile> files;
    std::vector<std::string> opened;  // name@offset of every Open

    std::string PlainName(std::string_view received) override {
        // Keeps what follows the last separator or colon: "a/b.txt" gives "b.txt", "C:x" gives
        // "x", and "dir/" gives the empty name.
        size_t cut = received.find_last_of("/\\:");
        return std::string(cut == std::string_view::npos ? received : received.substr(cut + 1));
    }
    std::optional<FileFacts> Existing(const std::string& name) override {
        // The empty name is the folder itself, which is there (as on a disk).
        if (name.empty()) return FileFacts{UINT64_MAX, 0, 0};
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return FileFacts{it->second.bytes.size(), it->second.mtime, it->second.mode};
    }
    std::optional<uint32_t> PrefixCrc(const std::string& name, uint64_t length) override {
        auto it = files.find(name);
        // A prefix longer than the file has no checksum, so a shorter file is never taken for a
        // match.
        if (it == files.end() || it->second.bytes.size() < length) return std::nullopt;
        return Crc32Of({it->second.bytes.data(), static_cast<size_t>(length)});
    }
    bool Open(const std::string& name, uint64_t offset) override {
        opened.push_back(name + "@" + std::to_string(offset));
        // Creates the entry if it is missing. The pointer stays valid while other names are added,
        // since map nodes do not move.
        m_open = &files[name];
        // Offset 0 starts afresh; a larger one keeps that many bytes, and Write appends after
        // them.
        m_open->bytes.resize(offset);
        return true;
    }
    bool Write(std::span<const uint8_t> bytes) override {
        m_open->bytes.insert(m_open->bytes.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Close(bool complete, int64_t mtime) override {
        // An incomplete file keeps its bytes, so a later Open can resume it, but not the sender's
        // time.
        if (complete) m_open->mtime = mtime;
        m_open = nullptr;
        return true;
    }

private:
    MemoryFile* m_open = nullptr;
};

class MemorySource final : public SendSource {
public:
    std::map<std::string, MemoryFile> files;

    bool Open(const std::string& path, FileFacts& facts, std::string& name) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        m_open = &it->second;
        m_position = 0;
        facts = FileFacts{m_open->bytes.size(), m_open->mtime, m_open->mode};
        name = path;
        return true;
    }
    bool Seek(uint64_t offset) override {
        m_position = static_cast<size_t>(offset);
        // The very end is a valid position; Read then returns 0.
        return m_position <= m_open->bytes.size();
    }
    long Read(std::span<uint8_t> buffer) override {
        size_t n = std::min(buffer.size(), m_open->bytes.size() - m_position);
        std::copy_n(m_open->bytes.begin() + static_cast<long>(m_position), n, buffer.begin());
        m_position += n;
        return static_cast<long>(n);
    }
    std::optional<uint32_t> PrefixCrc(uint64_t length) override {
        if (length > m_open->bytes.size()) return std::nullopt;
        return Crc32Of({m_open->bytes.data(), static_cast<size_t>(length)});
    }
    void Close() override { m_open = nullptr; }

private:
    MemoryFile* m_open = nullptr;
    size_t m_position = 0;
};

}  // namespace ov::transfer::test
