// The help text reader and its search: any bytes give topics with unique keys and
// contexts, and a search over them finds only those topics.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ov::platform;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    std::vector<HelpTopic> topics = ParseHelpText(text, &errors);
    std::set<std::string> keys;
    std::set<int> contexts;
    for (const HelpTopic& t : topics) {
        if (t.key.empty() || !keys.insert(t.key).second) std::abort();
        if (t.context >= 0 && !contexts.insert(t.context).second) std::abort();
    }
    std::string_view query = text.substr(0, std::min<size_t>(size, 24));
    for (const HelpTopic* t : SearchHelp(topics, query))
        if (t < topics.data() || t >= topics.data() + topics.size()) std::abort();
    return 0;
}
