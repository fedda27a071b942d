// A large phone directory: 2,000 entries (about 500 KB). Opening it, writing one entry
// back (each write saves the whole file through a temporary and a rename), sorting it,
// and building every list line the window shows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_entry.h"
#include "phone/phone_texts.h"
#include "session/run_state.h"

namespace ov::phone {
namespace {

// Also the modulus that spreads the system names, see below.
constexpr int kCount = 2000;

// Writes a complete phone directory to a temporary place and names it in the parameters, so it has
// to exist before OpenPhoneDirectory is called. The file goes when the object does.
class Directory {
public:
    Directory() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovphonebenchXXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        m_dir = tmpl;
        m_path = m_dir + "/BIG.PHO";
        PhoneFileHeader header;
        header.formatMarker = kPortMarker;
        std::vector<uint8_t> bytes;
        const RecordBytes h = EncodeHeader(header);
        bytes.insert(bytes.end(), h.begin(), h.end());
        for (int i = 0; i < kCount; ++i) {
            PhoneEntry e = NewEntry(126);
            // 7919 and 2000 have no common factor, so each number from 0 to 1999 comes up once,
            // out of order: 0, 1919, 1838 and so on. The sort gets distinct names that are not yet
            // in sequence.
            e.systemName = "Board " + std::to_string((i * 7919) % kCount);
            e.phoneNumber = "555-" + std::to_string(1000 + i);
            const RecordBytes r = EncodeEntry(e);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        // The unnamed stream closes at the end of the statement, so the file is whole before the
        // parameter points to it.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        config::Prm().SetText(config::fld::kPhoneDirectoryFile, m_path);
    }
    ~Directory() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
    std::string m_path;
};

// Members are built in the order written and destroyed in reverse, so both states exist before
// they are installed and outlast their installation. Keep the states first.
struct Installed {
    PhoneState phone;
    session::RunState run;
    platform::ScopedInstall<PhoneState> p{phone};
    platform::ScopedInstall<session::RunState> r{run};
};

void BM_Open(benchmark::State& state) {
    Installed installed;
    Directory directory;
    for (auto _ : state) benchmark::DoNotOptimize(OpenPhoneDirectory());
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_WriteOneEntry(benchmark::State& state) {
    Installed installed;
    Directory directory;
    OpenPhoneDirectory();
    // The entry is loaded before it is written back; number 1000 lies in the middle of the file.
    LoadEntry(kCount / 2);
    for (auto _ : state) WriteEntryToFile(kCount / 2);
}
BENCHMARK(BM_WriteOneEntry)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    Installed installed;
    Directory directory;
    for (auto _ : state) {
        // Each round opens the directory again before it sorts, so the figure includes the
        // opening; BM_Open shows how much that is.
        OpenPhoneDirectory();
        SortEntries();
    }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_ListLines(benchmark::State& state) {
    Installed installed;
    Directory directory;
    OpenPhoneDirectory();
    for (auto _ : state)
        for (int k = 0; k < kCount; ++k)
            benchmark::DoNotOptimize(DirectoryListLine(installed.phone.block[k], k, config::Prm()));
    // One round builds 2,000 lines, so the rate is lines per second.
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::phone

BENCHMARK_MAIN();
