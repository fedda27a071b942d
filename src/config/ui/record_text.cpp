#include "config/ui/record_text.h"

#include "platform/cp437.h"

namespace ov::config::ui {

QString FromRecordText(const std::string& bytes) {
    return QString::fromStdString(platform::Cp437ToUtf8(bytes));
}

std::string ToRecordText(const QString& text) {
    std::string out;
    for (char32_t c : text.toUcs4()) {
        // Control bytes come back only through their PC pictures (as FromRecordText
        // shows them); a raw control character pasted into a field is not stored.
        int b = c < 0x20 || c == 0x7F ? -1 : platform::UnicodeToCp437(c);
        out += b > 0 ? static_cast<char>(b) : '?';
    }
    return out;
}

}  // namespace ov::config::ui
