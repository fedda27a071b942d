// The host databases at a size a busy board reaches: 10,000 users and 10,000 messages,
// a tenth of them removed or deleted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/message_base.h"
#include "host/password.h"
#include "host/user_file.h"

namespace ov::host {
namespace {

constexpr int kCount = 10000;

class Scratch {
public:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovhostbenchXXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        m_dir = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    HostFiles Files() const { return HostFiles(m_dir); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(m_dir + "/" + name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string m_dir;
};

// Users with hashed passwords (random salt and hash bytes: nothing to convert); every
// tenth record removed.
std::vector<uint8_t> Users() {
    std::mt19937 rng(1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kCount; ++i) {
        std::array<uint8_t, kUserRecordSize> image{};
        if (i % 10 != 5 || i == kCount - 1) {
            UserRecord u = NewCallerRecord("Caller Number " + std::to_string(i));
            u.passwordLength = 8;
            u.passwordScheme = kSchemeArgon2idInteractive;
            for (auto& b : u.passwordSalt) b = static_cast<uint8_t>(rng());
            for (auto& b : u.passwordHash) b = static_cast<uint8_t>(rng());
            EncodeUser(u, image);
        }
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    return bytes;
}

// Messages of 40 to 2,000 bytes; every tenth marked deleted. Returns the messages file
// and fills index with the matching MAREA.NDX.
std::vector<uint8_t> Messages(std::vector<uint8_t>& index) {
    std::mt19937 rng(2);
    std::vector<uint8_t> bytes;
    index.clear();
    for (int i = 0; i < kCount; ++i) {
        MessageHeader h;
        h.from = "Caller Number " + std::to_string(i);
        h.to = "Sys Op";
        h.subject = "Message " + std::to_string(i);
        h.length = static_cast<uint16_t>(40 + rng() % 1960);
        h.flags = i % 10 == 7 ? kMessageDeleted : 0;
        std::array<uint8_t, kMessageHeaderSize> image{};
        EncodeMessageHeader(h, image);
        std::array<uint8_t, 4> entry{};
        EncodeIndexEntry(static_cast<int32_t>(bytes.size()), entry);
        index.insert(index.end(), entry.begin(), entry.end());
        bytes.insert(bytes.end(), image.begin(), image.end());
        bytes.insert(bytes.end(), h.length, 'm');
    }
    return bytes;
}

void BM_FindUserLast(benchmark::State& state) {
    Scratch dir;
    dir.Write("BBSUSER.DAT", Users());
    HostFiles files = dir.Files();
    std::string wanted = "caller number " + std::to_string(kCount - 1);
    size_t sent = 0;
    for (auto _ : state) {
        CurrentUser cur;
        bool found = FindUser(files, wanted, cur, [&](std::string_view b) { sent += b.size(); });
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("the last user was not found");
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FindUserLast)->Unit(benchmark::kMillisecond);

void BM_PackUsers(benchmark::State& state) {
    Scratch dir;
    std::vector<uint8_t> users = Users();
    HostFiles files = dir.Files();
    for (auto _ : state) {
        state.PauseTiming();
        dir.Write("BBSUSER.DAT", users);
        state.ResumeTiming();
        if (!PackUsers(files)) state.SkipWithError("pack failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(users.size()));
}
BENCHMARK(BM_PackUsers)->Unit(benchmark::kMillisecond);

void BM_PackMessages(benchmark::State& state) {
    Scratch dir;
    std::vector<uint8_t> index;
    std::vector<uint8_t> messages = Messages(index);
    HostFiles files = dir.Files();
    for (auto _ : state) {
        state.PauseTiming();
        dir.Write("BBSMSGS.DAT", messages);
        dir.Write("marea.ndx", index);
        state.ResumeTiming();
        if (!PackMessages(files)) state.SkipWithError("pack failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
}
BENCHMARK(BM_PackMessages)->Unit(benchmark::kMillisecond);

// One password check at the interactive limits: what a log-on, and each legacy record
// converted at first open, costs.
void BM_CheckPassword(benchmark::State& state) {
    UserRecord u = NewCallerRecord("A B");
    SetPassword(u, "secret");
    for (auto _ : state) benchmark::DoNotOptimize(CheckPassword(u, "SECRET"));
}
BENCHMARK(BM_CheckPassword)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::host

BENCHMARK_MAIN();
