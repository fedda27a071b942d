#pragma once
// The transfer cores' file side on this system: received files go into one download
// directory under plain names; sent files are read from their paths.

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/transfer_files.h"

namespace ov::transfer {

// What a store lets a peer do in its directory.
struct StoreRules {
    // Never resume, replace or rename: a name in place (a link to any file included)
    // is refused, and a file that did not arrive whole is removed.
    bool keepExisting = false;
    // Bytes stored at most over the store's life.
    uint64_t quota = UINT64_MAX;
    // A file may not grow past the size it announced.
    bool holdToAnnouncedSize = false;
};

// Files created here get mode 0644 less the umask; a name that exists as anything
// but a plain file (a directory, a link, a device) counts as taken and is never
// opened through.
class DirectoryStore final : public ReceiveStore {
public:
    explicit DirectoryStore(std::string dir, StoreRules rules = {})
        : m_dir(std::move(dir)), m_rules(rules) {}
    ~DirectoryStore() override;

    std::string PlainName(std::string_view received) override;
    std::optional<FileFacts> Existing(const std::string& name) override;
    std::optional<uint32_t> PrefixCrc(const std::string& name, uint64_t length) override;
    bool Open(const std::string& name, uint64_t offset) override;
    bool Write(std::span<const uint8_t> bytes) override;
    bool Close(bool complete, int64_t mtime) override;
    bool TakesExisting() const override { return !m_rules.keepExisting; }
    uint64_t Room() const override;
    bool HoldsToAnnouncedSize() const override { return m_rules.holdToAnnouncedSize; }

    const std::string& Directory() const { return m_dir; }
    // The path of a stored name.
    std::string PathOf(const std::string& name) const;

private:
    std::string m_dir;
    StoreRules m_rules;
    bool Flush();

    std::string m_openPath;
    int m_fd = -1;
    std::vector<uint8_t> m_pending;  // written in large pieces
    bool m_writeFailed = false;
    uint64_t m_stored = 0;  // bytes taken by Write over the store's life
};

class PathSource final : public SendSource {
public:
    ~PathSource() override;
    bool Open(const std::string& path, FileFacts& facts, std::string& name) override;
    bool Seek(uint64_t offset) override;
    long Read(std::span<uint8_t> buffer) override;
    std::optional<uint32_t> PrefixCrc(uint64_t length) override;
    void Close() override;

private:
    int m_fd = -1;
};

// The CRC-32 (inverted) of the first length bytes of an open descriptor, read with
// pread; nothing when fewer bytes are there.
std::optional<uint32_t> PrefixCrcOf(int fd, uint64_t length);

}  // namespace ov::transfer
