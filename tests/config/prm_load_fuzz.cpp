// Fuzz target: the parameter record loader on any bytes. An image of the exact size
// is taken and its run-time fields reset; every other size is refused. Nothing may
// crash, and the accessors must stay inside the record afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/script_commands.h"

using namespace ov::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto record = std::make_unique<ParameterRecord>();
    if (!LoadParameterImage(*record, data, size, "/fuzz/base")) return 0;
    // Every text field is read with its width as the bound, terminated or not.
    size_t total = 0;
    for (uint32_t i = 0; i < fld::kWorkFolders.count; ++i)
        total += record->Text(fld::kWorkFolders[i]).size();
    for (int k = 0; k < kScriptCommandCount; ++k) total += ScriptCommandName(*record, k).size();
    total += record->Text(fld::kUserName).size() + record->Text(fld::kPhoneDirectoryFile).size();
    uint8_t image[kRecordSize];
    StoredImage(*record, image);
    return total > 100000 ? 1 : 0;
}
