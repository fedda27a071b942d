#pragma once
// The texts the directory window and the dialer dialog show for an entry. Years are
// printed with four digits; the entry keeps its stored form.

#include <cstdint>
#include <ctime>
#include <string>

#include "config/parameter_record.h"
#include "phone/phone_entry.h"

namespace ov::phone {

// The directory list's line for entry slot k: the number, the System Name, the Phone
// Number, the line settings, the video type and the last connection's date, each in
// its own columns (0, 4, 29, 45, 57, 63) and cut to leave a blank before the next
// one. Only those fields appear; trailing blanks are dropped.
std::string DirectoryListLine(const PhoneEntry& entry, int k, const config::ParameterRecord& prm);

// "12-22-2026" (with "-") of a calendar time; "" for 0 (never connected).
std::string DateText(uint32_t calendarTime);
// "12-22-2026 10:30"; "" for 0.
std::string DateTimeText(uint32_t calendarTime);
// "HH:MM:SS" of a tick count.
std::string TicksText(uint32_t ticks);
// The entry's line settings as the dialer will use them ("1,57600,8N1"): with lock
// baud on, the program's rate.
std::string EntryLineText(const PhoneEntry& entry, const config::ParameterRecord& prm);
// The current month's total of the entry, for a calendar day.
uint32_t MonthTotal(const PhoneEntry& entry, const std::tm& day);

}  // namespace ov::phone
