// CONTROL.DAT from a packet: any bytes parse or are refused, and an accepted BBSID is
// always safe to build names from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qwk/qwk_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ov::qwk::ControlResult r = ov::qwk::ParseControlText(text);
    if (r.data) {
        if (!ov::qwk::ValidBbsid(r.data->bbsid)) std::abort();
        for (const std::string* name :
             {&r.data->welcomeFile, &r.data->newsFile, &r.data->goodbyeFile})
            if (name->find('/') != std::string::npos || *name == "..") std::abort();
    } else if (r.error.empty()) {
        std::abort();
    }
    return 0;
}
