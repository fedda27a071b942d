#pragma once
// The strings list: fifteen texts collected from the screen, kept packed from the
// first slot, which the strings menu sends to the line or deletes.

#include <string>
#include <vector>

#include "config/parameter_record.h"

namespace ov::script {

inline constexpr const char* kQuoteBegin = "  <<Begin Quote>>\r\n";
inline constexpr const char* kQuoteEnd = "  <<End Quote>>\r\n";

enum class StringsSend { kAsIs, kWithCrLf, kMessageQuote };

// The non-empty strings from slot 0 on (list line k is slot k).
std::vector<std::string> ListedStrings(const config::ParameterRecord& record);

// The pieces the modem-string sender gets for the selected chosen, in slot order.
std::vector<std::string> StringsToSend(const config::ParameterRecord& record,
                                       std::vector<int> chosen, StringsSend how);

// Deletes the selected chosen: the strings after each one move up, the last slot empties.
void ZapStrings(config::ParameterRecord& record, std::vector<int> chosen);

}  // namespace ov::script
