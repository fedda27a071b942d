/*
 * Turns an entry's stored numbers into the short texts the windows display. Dates pass through
 * local time, tick counts through the platform's formatter, and line settings through the serial
 * module, where program parameters can override the entry's own. DirectoryListLine combines
 * several of these into one fixed-column line. The entry is only read.
 */
#include "phone/phone_texts.h"

#include <cstdio>

#include "platform/clock.h"
#include "serial/line_settings.h"
#include "ui/text_util.h"

namespace ov::phone {

namespace {

namespace fld = config::fld;

constexpr int kLineWidth = 125;

// A column ends one blank before the next starts: the name covers 4 to 27 and the phone number
// begins at 29.
struct Column {
    int at;
    int width;
};
constexpr Column kNumber{.at = 0, .width = 3};
constexpr Column kName{.at = 4, .width = 24};
constexpr Column kPhone{.at = 29, .width = 15};
constexpr Column kLine{.at = 45, .width = 11};
constexpr Column kVideo{.at = 57, .width = 5};
constexpr Column kDate{.at = 63, .width = 10};

// Replaces exactly as many characters as it writes, so the line keeps its length and later columns
// stay in place. The line must already reach c.at, or replace throws.
void Place(std::string& line, Column c, std::string_view text) {
    line.replace(static_cast<size_t>(c.at), std::min<size_t>(text.size(), c.width),
                 text.substr(0, c.width));
}

std::tm Local(uint32_t calendarTime) {
    const std::time_t t = calendarTime;
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

// tm counts months from 0 and years from 1900, hence the additions: 0x5E6E3C80 gives month 2 and
// year 120 in UTC, printed as 03-15-2020.
std::string DateText(uint32_t calendarTime) {
    if (calendarTime == 0) return "";
    const std::tm t = Local(calendarTime);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string DateTimeText(uint32_t calendarTime) {
    if (calendarTime == 0) return "";
    const std::tm t = Local(calendarTime);
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", t.tm_mon + 1, t.tm_mday,
                  t.tm_year + 1900, t.tm_hour, t.tm_min);
    return text;
}

std::string TicksText(uint32_t ticks) {
    char text[16] = "99:59:59";
    platform::ElapsedText(0, ticks, text);
    return text;
}

std::string EntryLineText(const PhoneEntry& entry, const config::ParameterRecord& prm) {
    serial::LineSettings settings;
    serial::LoadLineSettings(settings);
    // The own-port flag decides, not the port byte: without it the byte is ignored and the
    // program's port is used.
    const uint8_t port =
        entry.Has(kFlagOwnPort) ? entry.port : static_cast<uint8_t>(prm.Word(fld::kPortNumber));
    serial::ControlByteToLineSettings(
        {.port = port, .rate = entry.baudIndex, .lineControl = entry.lineControl}, settings);
    // Must follow the call above, which is given the entry's own rate; the locked rate then
    // replaces it.
    if (prm.Byte(fld::kLockBaud)) settings.rateIndex = prm.Byte(fld::kBaudIndex);
    return serial::FormatLineSettings(settings);
}

// The totals count only for their own year: an entry with totalsYear 126 gives 0 for a day in 2027
// (tm_year 127). The month test keeps the array index within 0 to 11.
uint32_t MonthTotal(const PhoneEntry& entry, const std::tm& day) {
    if (day.tm_mon < 0 || day.tm_mon > 11 || day.tm_year != entry.totalsYear) return 0;
    return entry.monthTotals[static_cast<size_t>(day.tm_mon)];
}

std::string DirectoryListLine(const PhoneEntry& entry, int k, const config::ParameterRecord& prm) {
    std::string line(kLineWidth, ' ');
    Place(line, kNumber, std::to_string(k + 1));
    Place(line, kName, ui::TrimRight(entry.systemName));
    Place(line, kPhone, ui::TrimRight(entry.phoneNumber));
    Place(line, kLine, EntryLineText(entry, prm));
    Place(line, kVideo, VideoTypeName(entry.videoType));
    Place(line, kDate, DateText(entry.lastDate));
    return std::string(ui::TrimRight(line));
}

}  // namespace ov::phone
