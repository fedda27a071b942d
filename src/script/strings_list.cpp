/*
 * Reads, sends and deletes the texts of a fixed array of record fields by slot number. SortUnique
 * first cleans a caller's selection, so sending and deleting both work on ascending slots that are
 * in range and free of repeats. Listing stops at the first empty slot, which is why ZapStrings
 * closes the gaps it makes.
 */
#include "script/strings_list.h"

#include <algorithm>

namespace ov::script {

namespace fld = config::fld;

namespace {

void SortUnique(std::vector<int>& chosen) {
    // Sorting has to come before unique, which drops only equal neighbours: 4, 1, 4, -1 becomes 1,
    // 4.
    std::erase_if(chosen,
                  [](int s) { return s < 0 || s >= static_cast<int>(fld::kStringsList.count); });
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
}

std::string Slot(const config::ParameterRecord& record, int slot) {
    return record.Text(fld::kStringsList[static_cast<uint32_t>(slot)]);
}

}  // namespace

std::vector<std::string> ListedStrings(const config::ParameterRecord& record) {
    std::vector<std::string> list;
    for (uint32_t i = 0; i < fld::kStringsList.count; ++i) {
        std::string text = record.Text(fld::kStringsList[i]);
        if (text.empty()) break;
        list.push_back(std::move(text));
    }
    return list;
}

std::vector<std::string> StringsToSend(const config::ParameterRecord& record,
                                       std::vector<int> chosen, StringsSend how) {
    SortUnique(chosen);
    std::vector<std::string> pieces;
    if (how == StringsSend::kMessageQuote) pieces.emplace_back(kQuoteBegin);
    for (int slot : chosen)
        pieces.push_back(Slot(record, slot) + (how == StringsSend::kAsIs ? "" : "\r\n"));
    if (how == StringsSend::kMessageQuote) pieces.emplace_back(kQuoteEnd);
    return pieces;
}

void ZapStrings(config::ParameterRecord& record, std::vector<int> chosen) {
    SortUnique(chosen);
    const auto count = static_cast<int>(fld::kStringsList.count);
    // From the last: each deletion leaves the lower selected chosen where they were.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        // With slots 1 and 3 chosen, 3 goes first: slot 4 moves into 3 and so on up to the end,
        // and slot 1 still holds its selected text for the next round.
        for (int s = *it; s + 1 < count; ++s)
            record.SetText(fld::kStringsList[static_cast<uint32_t>(s)], Slot(record, s + 1));
        record.SetText(fld::kStringsList[static_cast<uint32_t>(count - 1)], "");
    }
}

}  // namespace ov::script
