// Arbitrary bytes as a flow file: read, every line marked sent, then done; each entry's
// path resolved, never climbing out of the outbound folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emsi/outbound.h"

using namespace ov::emsi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto entries = ReadFlowFile(text);
    std::string marked = text;
    for (const auto& e : entries) {
        std::string path = FlowEntryPath("/out", e.path);
        bool relative = e.path[0] != '/' && !(e.path.size() > 1 && e.path[1] == ':');
        if (relative && !path.empty() &&
            (path.rfind("/out/", 0) != 0 || path.find("/../") != std::string::npos))
            std::abort();
        marked = MarkFlowLineSent(marked, e.lineStart);
    }
    if (marked.size() != text.size()) std::abort();
    if (!FlowFileDone(marked)) std::abort();
    (void)ParseFidoAddress(text);
    return 0;
}
