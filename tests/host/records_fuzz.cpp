// Arbitrary bytes as each of the host's data files: every reader and pack must stay
// inside its buffers and end cleanly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_dir.h"
#include "host/file_base.h"
#include "host/host_records.h"
#include "host/message_base.h"
#include "host/user_file.h"

using namespace ov::host;

namespace {

template <size_t N, typename Decode>
void DecodeAll(std::span<const uint8_t> bytes, Decode decode) {
    for (size_t at = 0; at + N <= bytes.size(); at += N)
        decode(std::span<const uint8_t, N>(bytes.data() + at, N));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    DecodeAll<kUserRecordSize>(bytes, [](auto b) {
        UserRecord u = DecodeUser(b);
        std::array<uint8_t, kUserRecordSize> out{};
        EncodeUser(u, out);
        return u.name.size();
    });
    DecodeAll<kFileRecordSize>(bytes, [](auto b) { return DecodeFile(b).description.size(); });
    DecodeAll<kFileAreaRecordSize>(bytes, [](auto b) { return DecodeFileArea(b).name.size(); });
    DecodeAll<kMessageAreaRecordSize>(bytes,
                                      [](auto b) { return DecodeMessageArea(b).name.size(); });
    DecodeAll<kMessageHeaderSize>(bytes, [](auto b) { return DecodeMessageHeader(b).length; });

    using namespace ov::host::fuzzing;
    HostFiles files(ScratchDir());
    for (auto name : {kUserFile, kFileBase, kFileAreas, kMessages, kMessageIndex})
        WriteScratch(std::string(name), data, size);
    CurrentUser current;
    // No stored name reaches 36 characters, so no clear-text password is hashed here.
    FindUser(files, std::string(40, 'x'), current, [](std::string_view) {});
    FindFile(files, "A.ZIP");
    ReadFileRecords(files);
    FirstFileArea(files, "/nonexistent");
    std::vector<int32_t> index = ReadMessageIndex(files);
    index.resize(std::min<size_t>(index.size(), 16));
    for (int32_t offset : index) {
        ReadMessage(files, offset);
        MarkMessageDeleted(files, offset);
    }
    // Packs flush to disk and cost milliseconds: one input in eight runs them.
    if (size > 0 && data[0] % 8 == 0) {
        PackMessages(files);
        PackFiles(files, "/nonexistent");
    }
    return 0;
}
