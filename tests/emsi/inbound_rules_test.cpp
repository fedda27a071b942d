// What a calling mailer may leave in the inbound folder. A node of the mail-node table,
// with its password, sends what it likes; any other mailer gets a quota per call, and
// a file that grows past the size it announced is refused and removed. Each row runs
// the answering mail session, with the inbound folder the program gives it, against
// our ZMODEM sender on an in-memory line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/param_name.h"
#include "common/temp_dir.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "emsi/line/mail_line.h"
#include "emsi/mail_session.h"
#include "transfer/files/posix_files.h"
#include "transfer/memory_files.h"
#include "transfer/zmodem_sender.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;
using transfer::test::MemoryFile;
using transfer::test::MemorySource;

// A sender's file side that announces another size than it sends.
class AnnouncingSource final : public transfer::SendSource {
public:
    AnnouncingSource(MemorySource& inner, uint64_t announced)
        : m_inner(inner), m_announced(announced) {}
    bool Open(const std::string& path, transfer::FileFacts& facts, std::string& name) override {
        if (!m_inner.Open(path, facts, name)) return false;
        facts.size = m_announced;
        return true;
    }
    bool Seek(uint64_t offset) override { return m_inner.Seek(offset); }
    long Read(std::span<uint8_t> buffer) override { return m_inner.Read(buffer); }
    std::optional<uint32_t> PrefixCrc(uint64_t length) override {
        return m_inner.PrefixCrc(length);
    }
    void Close() override { m_inner.Close(); }

private:
    MemorySource& m_inner;
    uint64_t m_announced;
};

class Quiet final : public transfer::TransferObserver {};

struct Row {
    const char* what;
    const char* presented;  // the mailer's address
    const char* password;   // the session password it gives
    size_t size;            // bytes it sends
    uint64_t announced;     // the size it announces (0: the true one)
    bool stored;            // the file is in the inbound, whole
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

constexpr size_t kLarge = kUnlistedMailerQuota + 65536;

const Row kRows[] = {
    {"listed node, a file above the quota", "2:270/17", "Secret", kLarge, 0, true},
    {"unlisted mailer, a small file", "1:1/1", "", 30000, 0, true},
    {"unlisted mailer, a file above the quota", "1:1/1", "", kLarge, 0, false},
    {"unlisted mailer, longer than it announced", "1:1/1", "", 200000, 1, false},
    {"listed address, wrong password", "2:270/17", "guess", kLarge, 0, false},
};

class InboundRulesTest : public ::testing::TestWithParam<Row> {};

TEST_P(InboundRulesTest, TheMailerStoresWhatItsStandingAllows) {
    const Row& row = GetParam();
    config::ParameterRecord prm;
    WriteMailNode(prm, 0, {.address = "2:270/17", .name = "Known", .password = "Secret"});
    EmsiDat remote;
    remote.addresses = {row.presented};
    remote.password = row.password;

    test::TempDir dir("ov_inbound");
    transfer::DirectoryStore inbound(dir.Path(), InboundRules(prm, remote));
    MemorySource files;
    std::vector<uint8_t> bytes(row.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    files.files["gift.bin"] = MemoryFile{.bytes = bytes};
    AnnouncingSource source(files, row.announced ? row.announced : row.size);
    Quiet quiet;
    transfer::zmodem::ZmodemSender mailer(source, quiet, {"gift.bin"});
    transfer::PathSource nothing;
    MailSession ours(MailRole::Answer, remote, "", MailFiles{inbound, nothing, nullptr, quiet});

    transfer::Millis now = 0;
    ours.Start(now);
    mailer.Start(now);
    auto move = [&now](transfer::ProtocolSession& from, transfer::ProtocolSession& to) {
        auto front = from.Out().Front();
        const size_t n = std::min<size_t>(front.size(), 8192);
        if (n == 0) return;
        std::vector<uint8_t> chunk(front.begin(), front.begin() + static_cast<long>(n));
        from.Out().Consumed(n);
        to.Receive(chunk, now);
    };
    for (int round = 0; round < 400000 && !mailer.Finished(); ++round) {
        move(mailer, ours);
        move(ours, mailer);
        now += 2;
        mailer.Poll(now);
        ours.Poll(now);
    }
    ASSERT_TRUE(mailer.Finished());
    ours.Abort();

    const fs::path stored = fs::path(dir.Path()) / "gift.bin";
    if (row.stored) {
        ASSERT_TRUE(fs::exists(stored));
        EXPECT_EQ(fs::file_size(stored), row.size);
        EXPECT_TRUE(mailer.Succeeded());
    } else {
        EXPECT_FALSE(fs::exists(stored)) << fs::file_size(stored) << " bytes were kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InboundRulesTest, ::testing::ValuesIn(kRows),
                         ov::test::NameFromWhat{});

}  // namespace
}  // namespace ov::emsi
