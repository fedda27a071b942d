/*
 * Keeps the dropped paths directly in the parameter record: an index is checked, turned into a
 * record field, and that field's text is read or written, so no list exists outside the record.
 */
#include "ui/drop_list.h"

#include "config/parameter_fields.h"

namespace ov::ui {

namespace {
namespace fld = config::fld;

config::Field Entry(int index) { return fld::kDroppedFiles[static_cast<uint32_t>(index)]; }
bool Valid(int index) { return index >= 0 && index < kDropEntries; }
}  // namespace

std::string DropEntry(const config::ParameterRecord& record, int index) {
    return Valid(index) ? record.Text(Entry(index)) : std::string();
}

std::vector<std::string> StoreDroppedFiles(config::ParameterRecord& record,
                                           const std::vector<std::string>& paths) {
    std::vector<std::string> refused;
    // Paths A, B and C dropped on an empty list end up as C in entry 0, B in entry 1 and A in
    // entry 2.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        if (it->empty() || it->size() > kDropPathLimit) {
            refused.push_back(*it);
            continue;
        }
        int slot = kDropEntries - 1;
        for (int i = 0; i < kDropEntries - 1; ++i)
            if (*record.At(Entry(i).offset) == 0) {
                slot = i;
                break;
            }
        record.SetText(Entry(slot), *it);
    }
    return refused;
}

bool SetDropEntry(config::ParameterRecord& record, int index, std::string_view text) {
    if (!Valid(index) || text.size() > kDropPathLimit) return false;
    record.SetText(Entry(index), text);
    return true;
}

void ZapDropEntry(config::ParameterRecord& record, int index) {
    if (!Valid(index)) return;
    // Going upwards, each entry is read before the next round overwrites it; going downwards would
    // copy the last text into all of them.
    for (int i = index; i < kDropEntries - 1; ++i)
        record.SetText(Entry(i), record.Text(Entry(i + 1)));
    record.SetText(Entry(kDropEntries - 1), "");
}

}  // namespace ov::ui
