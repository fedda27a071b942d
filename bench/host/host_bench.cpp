// The host databases at a size a busy board reaches: 10,000 users, 10,000 messages and
// 10,000 files, a tenth of them removed or deleted; and the file list a caller asks for.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/file_base.h"
#include "host/host_session.h"
#include "host/message_base.h"
#include "host/password.h"
#include "host/user_file.h"

namespace ov::host {
namespace {

// Shared by the user, message and file generators.
constexpr int kCount = 10000;

// A temporary directory that lives as long as the object. Each benchmark makes its own, so no
// database is left over from the one before.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovhostbenchXXXXXX").string();
        // mkdtemp writes the final name over the six X in place, so it needs the string's own
        // buffer, and m_dir is taken from it afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        m_dir = tmpl;
    }
    ~Scratch() {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    HostFiles Files() const { return HostFiles(m_dir); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete when Write returns.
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
    // A fixed seed gives the same records in every run, which keeps figures comparable.
    std::mt19937 rng(1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kCount; ++i) {
        std::array<uint8_t, kUserRecordSize> image{};
        // Records 5, 15 and so on up to 9995 stay all zero, which makes 1,000 removed ones. The
        // second test keeps the last record in use whatever kCount is, because BM_FindUserLast
        // looks for it.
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
        // The remainder is 0 to 1959, so lengths run from 40 to 1,999 and fit the 16-bit field.
        h.length = static_cast<uint16_t>(40 + rng() % 1960);
        h.flags = i % 10 == 7 ? kMessageDeleted : 0;
        std::array<uint8_t, kMessageHeaderSize> image{};
        EncodeMessageHeader(h, image);
        std::array<uint8_t, 4> entry{};
        // The offset is taken before the header is appended, so it points at the start of this
        // message's header: 0 for the first, kMessageHeaderSize plus the first text's length for
        // the second.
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
    // The record says "Caller Number 9999"; the lower-case name is found only if the search
    // ignores case. Being the last record, it makes the search pass all the others.
    std::string wanted = "caller number " + std::to_string(kCount - 1);
    size_t sent = 0;
    for (auto _ : state) {
        CurrentUser cur;
        bool found = FindUser(files, wanted, cur, [&](std::string_view b) { sent += b.size(); });
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("the last user was not found");
    }
    // Counts records and not searches, so the rate is users passed per second.
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FindUserLast)->Unit(benchmark::kMillisecond);

void BM_PackUsers(benchmark::State& state) {
    Scratch dir;
    std::vector<uint8_t> users = Users();
    HostFiles files = dir.Files();
    for (auto _ : state) {
        // The round before has already packed the file, so the unpacked one is written back first,
        // with the clock stopped.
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
        // The index holds offsets into this very messages file, so the two are restored together.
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
    // Hashed once before the loop; the rounds time the check alone.
    SetPassword(u, "secret");
    for (auto _ : state) benchmark::DoNotOptimize(CheckPassword(u, "SECRET"));
}
BENCHMARK(BM_CheckPassword)->Unit(benchmark::kMillisecond);

// Files with descriptions of 60 to 449 characters; every tenth record removed.
std::vector<uint8_t> FileBase() {
    std::mt19937 rng(3);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kCount; ++i) {
        std::array<uint8_t, kFileRecordSize> image{};
        if (i % 10 != 3) {
            FileRecord f;
            f.name = "FILE" + std::to_string(i) + ".ZIP";
            f.size = static_cast<int32_t>(rng() % 2000000);
            // Dates rise by 3,600 from record to record, so no two files share one.
            f.date = 760000000u + static_cast<uint32_t>(i) * 3600u;
            std::string words;
            // 60 plus a remainder of 0 to 389 gives the 60 to 449 characters; the words are piled
            // up past that length and then cut to it, perhaps in mid-word.
            size_t length = 60 + rng() % 390;
            while (words.size() < length) words += "word" + std::to_string(rng() % 1000) + ' ';
            words.resize(length);
            f.description = words;
            EncodeFile(f, image);
        }
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    return bytes;
}

// A caller on a line that costs nothing: what he types waits in a queue.
class BenchLine : public HostLine {
public:
    // Output is counted and dropped. The count is how BM_FileListLongestTurn tells a page from a
    // prompt.
    void SendBytes(std::string_view bytes) override { sent += bytes.size(); }
    int ReadByte() override {
        if (typed.empty()) return -1;
        // Through unsigned char, a byte of 0x80 or more comes back as 128 to 255 and can't be
        // mistaken for the -1 of an empty queue.
        int b = static_cast<unsigned char>(typed.front());
        typed.pop_front();
        return b;
    }
    bool CarrierPresent() override { return carrier; }
    void HangUp() override { carrier = false; }
    void DiscardInput() override {}
    std::optional<ModemLine> ReadModemResponse() override {
        if (responses.empty()) return std::nullopt;
        ModemLine r = responses.front();
        responses.pop_front();
        // The carrier comes up when the session reads the CONNECT line, not when the benchmark
        // queues it.
        if (r.kind == ModemLine::Kind::Connect) carrier = true;
        return r;
    }
    void SendModemCommand(std::string_view) override {}
    void Type(std::string_view text) { typed.insert(typed.end(), text.begin(), text.end()); }

    size_t sent = 0;
    std::deque<char> typed;
    std::deque<ModemLine> responses;
    bool carrier = false;
};

// The longest turn of a whole file list (10,000 records, a page a turn): the time
// reported is that turn's, the counters say how many turns the list took.
void BM_FileListLongestTurn(benchmark::State& state) {
    Scratch dir;
    dir.Write("BBSFILES.DAT", FileBase());
    HostFiles files = dir.Files();
    BenchLine line;
    HostSession session(files, HostSettings{.sysOpName = "Sys Op", .minutesPerCall = 10000}, line);
    uint32_t ticks = 1000;
    const std::time_t now = 1766400000;
    auto run = [&](int turns) {
        for (int i = 0; i < turns; ++i) session.Step(ticks++, now);
    };
    session.Activate(ticks);
    // The call is queued after Activate and taken in the four steps that follow; what the caller
    // types comes later, when the carrier is up.
    line.responses = {{ModemLine::Kind::Ring, "RING"}, {ModemLine::Kind::Connect, "CONNECT"}};
    run(4);
    // A cursor position report, the answer an ANSI terminal gives when asked where its cursor is.
    line.Type("\x1b[1;1R");
    run(100);
    // The scratch directory has no user file, so this caller is new to the board; the password is
    // typed twice. The 60 steps after each line give the session time to work through it.
    for (const char* typed : {"Bench Caller\r", "secret\r", "secret\r"}) {
        line.Type(typed);
        run(60);
    }
    // Without a log-on the F command below would not lead to the file list, and the loop that
    // waits for it would not end.
    if (!session.PasswordChecked()) {
        state.SkipWithError("the caller did not log on");
        return;
    }
    int turns = 0;
    for (auto _ : state) {
        line.Type("F\r");
        while (session.Routine() != SessionState::FileList) session.Step(ticks++, now);
        double longest = 0;
        // Reset for each list, so the counter tells the turns of one list and not their sum over
        // the rounds.
        turns = 0;
        // Each turn sends a page until the list is out and its prompt waits.
        for (size_t before = line.sent;; before = line.sent) {
            auto start = std::chrono::steady_clock::now();
            // The tick count stands still while pages are timed, unlike in run(), so no time
            // passes for the session between them.
            session.Step(ticks, now);
            double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A turn that sends fewer than 200 bytes ends the list. It is left out of both the
            // count and the longest time.
            if (line.sent - before < 200) break;  // only the prompt (or nothing) went out
            longest = std::max(longest, spent);
            ++turns;
        }
        // The benchmark uses manual time, so this value alone is reported; typing, waiting and the
        // shorter turns don't count.
        state.SetIterationTime(longest);
        // Answers the prompt at the end of the list and steps back to the main menu, where the
        // next round's F is expected.
        line.Type("\r");
        while (session.Routine() != SessionState::MainMenu) session.Step(ticks++, now);
        run(3);
    }
    state.counters["turns"] = turns;
}
BENCHMARK(BM_FileListLongestTurn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::host

BENCHMARK_MAIN();
