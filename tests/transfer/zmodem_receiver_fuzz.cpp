// Arbitrary bytes as a sender's side of a session into the ZMODEM receiver, over
// in-memory files, with time moving between chunks: it never crashes, never writes
// more than it was sent, and names only plain files.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_files.h"
#include "transfer/zmodem_receiver.h"

using namespace ov::transfer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::MemoryStore store;
    store.files["hello.txt"] = test::MemoryFile{{'h', 'i'}, 1, 0100644};
    TransferObserver observer;
    zmodem::ZmodemReceiver receiver(store, observer);
    Millis now = 0;
    receiver.Start(now);
    size_t at = 0;
    while (at < size && !receiver.Finished()) {
        size_t chunk = 1 + data[at] % 64;
        chunk = std::min(chunk, size - at);
        receiver.Receive({data + at, chunk}, now);
        at += chunk;
        now += 700;
        receiver.Poll(now);
        receiver.Out().Discard();
    }
    size_t stored = 0;
    for (const auto& [name, file] : store.files) {
        if (name.find_first_of("/\\:") != std::string::npos) std::abort();
        stored += file.bytes.size();
    }
    if (stored > size + 2) std::abort();
    return 0;
}
