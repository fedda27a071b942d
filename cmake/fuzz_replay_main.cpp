// Replays every file of a seed corpus (a directory or single files) through a fuzz
// entry point, so that the normal build checks the fuzz targets on each test run.
//
// usage: fuzzer [--skip-if-missing] PATH...
// A PATH that does not exist is an error, or with --skip-if-missing (a corpus kept in
// the shared folder, which a clone may not have) a skip: exit code 77 and a message.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kSkipped = 77;

void Replay(const std::filesystem::path& p, int& count) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv) {
    bool skipIfMissing = false;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-if-missing") == 0)
            skipIfMissing = true;
        else
            paths.emplace_back(argv[i]);
    }
    for (const std::filesystem::path& p : paths) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) continue;
        if (skipIfMissing) {
            std::printf(
                "skipped: the seed corpus %s is absent (the shared folder is not "
                "beside the checkout; configure with -DOV_SHARED_DIR=DIR)\n",
                p.c_str());
            return kSkipped;
        }
        std::fprintf(stderr, "the seed corpus %s does not exist\n", p.c_str());
        return 1;
    }
    int count = 0;
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const std::filesystem::path& p : paths) {
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) Replay(e.path(), count);
        } else {
            Replay(p, count);
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
