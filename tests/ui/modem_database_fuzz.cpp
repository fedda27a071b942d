// ORV.MDM from anywhere: any bytes parse into bounded records, and storing and applying
// any record stays inside its profile.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/parameter_record.h"
#include "serial/modem_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ov::serial::ModemDatabase db = ov::serial::ParseModemDatabase(bytes);
    static ov::config::ParameterRecord record;
    for (const ov::serial::ModemRecord& r : db.records) {
        if (r.name.size() > 80 || r.setup.size() > 80 || r.dial.size() > 80) __builtin_trap();
        const int port = static_cast<int>(r.name.size() % 6) - 1;
        ov::serial::StorePortProfile(record, port, r);
        ov::serial::ApplyPortProfile(record, port);
    }
    return 0;
}
