// A reply file (BBSID.MSG out of a REP): it is read or refused with a reason, and what
// is read writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qwk/qwk_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::qwk::ReplyFileResult r = ov::qwk::ParseReplyFile(std::span<const uint8_t>(data, size));
    if (!r.file) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    std::vector<uint8_t> again = ov::qwk::BuildReplyFile("FUZZ", r.file->messages);
    ov::qwk::ReplyFileResult back = ov::qwk::ParseReplyFile(again);
    if (!back.file || back.file->messages.size() != r.file->messages.size()) std::abort();
    for (size_t i = 0; i < r.file->messages.size(); ++i)
        if (back.file->messages[i].header != r.file->messages[i].header ||
            back.file->messages[i].text != r.file->messages[i].text)
            std::abort();
    return 0;
}
