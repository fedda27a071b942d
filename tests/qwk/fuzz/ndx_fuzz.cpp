// An index file from a packet: every entry is converted, and the reader only ever
// reaches messages that MESSAGES.DAT holds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"

namespace {

// A directory removed with its contents when the run ends.
struct ScratchDirectory {
    std::string path;
    ~ScratchDirectory() { std::filesystem::remove_all(path); }
};

// A work directory with three messages in conference 0, made once per run.
const std::string& WorkDirectory() {
    // Built by the first call and kept for later inputs; its destructor removes the directory at
    // normal exit.
    static const ScratchDirectory dir{[] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qwkndxXXXXXX").string();
        std::string d = ::mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        std::ofstream(d + "/CONTROL.DAT", std::ios::binary)
            << "B\r\nC\r\nP\r\nS\r\n0,FUZZ\r\nD\r\nU\r\n\r\n0\r\n3\r\n0\r\n0\r\nMain\r\n";
        // The first block holds no message, so messages begin at block 2.
        std::string msgs(128, ' ');
        for (int i = 0; i < 3; ++i) {
            ov::qwk::QwkHeader h;
            h.date = "01-02-93";
            h.time = "12:00";
            // One header block and one text block of 127 characters and an E3, so the three
            // messages start at blocks 2, 4 and 6.
            h.blocks = "2";
            ov::qwk::Block b = ov::qwk::EncodeHeader(h);
            msgs.append(b.begin(), b.end());
            msgs += std::string(127, 'x') + '\xE3';
        }
        std::ofstream(d + "/MESSAGES.DAT", std::ios::binary) << msgs;
        return d;
    }()};
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    for (const ov::qwk::NdxEntry& e : ov::qwk::DecodeNdx(bytes)) {
        std::array<uint8_t, 4> m = ov::qwk::IntegerToMbf(e.block);
        // A 24-bit mantissa holds integers below 2 to the 24th exactly; beyond that the low bits
        // may be lost, so no round trip is asked.
        if (e.block > -(1 << 24) && e.block < (1 << 24) && ov::qwk::MbfToInteger(m) != e.block)
            std::abort();
    }
    const std::string& dir = WorkDirectory();
    // The same raw bytes serve as both indexes. Each stream closes at the end of its statement, so
    // the data is on file before the reader opens it.
    std::ofstream(dir + "/000.NDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::ofstream(dir + "/PERSONAL.NDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ov::qwk::QwkReader reader(dir);
    // CONTROL.DAT does not depend on the input, so it has to parse each time.
    if (!reader.ParseControlDat()) std::abort();
    for (int area : {0, ov::qwk::kPersonalArea}) {
        int n = reader.LoadConferenceIndex(area);
        for (int p = 0; p < n; ++p) {
            int32_t block = reader.EntryBlock(p);
            // Whatever the index claims, an entry that is kept must point at the start of one of
            // the three messages and be readable from there.
            if (block != 2 && block != 4 && block != 6) std::abort();
            reader.SetPosition(p);
            if (!reader.ReadQwkMessage()) std::abort();
        }
    }
    return 0;
}
