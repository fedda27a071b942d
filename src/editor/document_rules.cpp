/*
 * Builds document names and time stamps; the fixed words come from the string table, and
 * TimeDateStampNow just feeds the local clock to TimeDateStamp.
 */
#include "editor/document_rules.h"

#include <cstdio>

#include "editor/editor_strings.h"

namespace ov::editor {

std::string SavePathFor(const std::string& title) {
    auto sep = title.find_last_of(":\\/");
    std::string_view last = title;
    if (sep != std::string::npos) last.remove_prefix(sep + 1);
    // "Untitled:3" is judged by its "3" alone, so it becomes "Untitled:3.TXT".
    if (last.find('.') != std::string_view::npos) return title;
    return title + LoadString(kStrDefaultExtension);
}

std::string UntitledTitle(int number) {
    return LoadString(kStrUntitled) + ":" + std::to_string(number);
}

std::string TimeDateStamp(const std::tm& when) {
    char text[32];
    // tm_mon counts from 0, hence the + 1. Adding 100 keeps years before 1900 positive: tm_year -1
    // gives 99.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d  %02d/%02d/%02d", when.tm_hour % 100,
                  when.tm_min % 100, when.tm_sec % 100, (when.tm_mon + 1) % 100, when.tm_mday % 100,
                  ((when.tm_year % 100) + 100) % 100);
    return text;
}

std::string TimeDateStampNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeDateStamp(local);
}

}  // namespace ov::editor
