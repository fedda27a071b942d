// Arbitrary upload descriptions and receive logs (split at the first 0xFF byte).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_dir.h"
#include "host/file_base.h"

using namespace ov::host;

// The bytes before the first 0xFF serve as the upload description and those after it as the
// receive log, first in memory and then as files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ov::host::fuzzing;
    const uint8_t* end = data + size;
    const uint8_t* cut = data ? std::find(data, end, uint8_t{0xFF}) : end;
    size_t first = static_cast<size_t>(cut - data);
    // The separator belongs to neither half: for 10 bytes with 0xFF at index 4, first is 4 and
    // rest is 5.
    size_t rest = cut == end ? 0 : size - first - 1;
    std::string_view udesc(reinterpret_cast<const char*>(data), first);
    std::string_view log(rest ? reinterpret_cast<const char*>(cut + 1) : "", rest);
    for (const ReceivedFile& f : ParseReceiveLog(log)) UploadDescription(udesc, f.name);

    HostFiles files(ScratchDir());
    WriteScratch("udesc.tmp", data, first);
    WriteScratch("recv.log", rest ? cut + 1 : nullptr, rest);
    ImportUploads(files, ScratchDir());
    // Removed so that nothing stored under this name carries over to the next input.
    RemoveScratch("BBSFILES.DAT");
    return 0;
}
