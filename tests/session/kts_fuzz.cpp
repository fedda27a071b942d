// Arbitrary bytes as a .KTS key table (and as a key table source): every lookup stays
// inside the bytes the table holds, and what the walk finds re-encodes to a table
// that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/key_input.h"

using namespace ov::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    KeyTableImage table = DecodeKeyTable(bytes);
    if (table.entryBytes > kKeyTableBlockSize || table.name.size() > kKeyTableNameLimit)
        std::abort();
    std::vector<KeyEntry> entries = KeyTableEntries(table);
    size_t used = 0;
    for (const KeyEntry& e : entries) {
        used += kKeyEntryHeaderSize + e.text.size();
        std::optional<std::string_view> found = FindKeyEntry(table, e.code);
        if (!found) std::abort();
        const auto* start = reinterpret_cast<const char*>(table.entries.data());
        if (found->data() < start || found->data() + found->size() > start + table.entryBytes)
            std::abort();
    }
    if (used > table.entryBytes) std::abort();
    KeyTableImage again = DecodeKeyTable(EncodeKeyTable(table.name, entries));
    if (KeyTableEntries(again) != entries) std::abort();

    std::string name, error;
    std::vector<KeyEntry> parsed;
    ParseKeyTableSource(std::string_view(reinterpret_cast<const char*>(data), size), &name, &parsed,
                        &error);
    return 0;
}
