#include "config/ui/record_text.h"

#include <unordered_map>

#include "platform/cp437.h"

namespace ov::config::ui {

namespace {

const std::unordered_map<char32_t, char>& ReverseTable() {
    static const std::unordered_map<char32_t, char> table = [] {
        std::unordered_map<char32_t, char> t;
        for (int b = 1; b < 256; ++b)
            t.emplace(platform::Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<char>(b));
        return t;
    }();
    return table;
}

}  // namespace

QString FromRecordText(const std::string& bytes) {
    QString out;
    for (unsigned char b : bytes) {
        char32_t c = platform::Cp437ToUnicode(b);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

std::string ToRecordText(const QString& text) {
    std::string out;
    for (char32_t c : text.toUcs4()) {
        auto it = ReverseTable().find(c);
        out += it == ReverseTable().end() ? '?' : it->second;
    }
    return out;
}

}  // namespace ov::config::ui
