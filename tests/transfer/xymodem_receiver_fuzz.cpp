// Arbitrary bytes as a sender's side into the block receiver (the first byte picks
// XMODEM, YMODEM or YMODEM-G), over in-memory files, with time moving between
// chunks: it never crashes, never stores more than it was sent, and names only
// plain files.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_files.h"
#include "transfer/xymodem.h"

using namespace ov::transfer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    test::MemoryStore store;
    store.files["a.bin"] = test::MemoryFile{{'h', 'i'}, 1, 0100644};
    TransferObserver observer;
    xymodem::ReceiverOptions options;
    switch (data[0] % 4) {
        case 0:
            options.name = "x.bin";
            break;
        case 1:
            options.name = "x.bin";
            options.start = xymodem::kNak;
            break;
        case 2:
            options.batch = true;
            break;
        default:
            options.batch = true;
            options.start = xymodem::kStartStream;
            break;
    }
    xymodem::BlockReceiver receiver(store, observer, options);
    Millis now = 0;
    receiver.Start(now);
    size_t at = 1;
    while (at < size && !receiver.Finished()) {
        size_t chunk = 1 + data[at] % 200;
        chunk = std::min(chunk, size - at);
        receiver.Receive({data + at, chunk}, now);
        at += chunk;
        now += 500;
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
