#pragma once
// The call log: when a call the dialer connected ends, its duration is added to the
// entry's statistics (last line time, month totals) in the directory file, and one
// line is appended to OV.LOG, a CR LF text in the current directory:
//
//   Orvane 1.0 for Windows
//   Call log started on:  12/22/2026
//   ---------------------------------------------------------------------------
//   BBS/Host Name            Phone Number             Duration       Date
//   --------------------  |  --------------------  |  ----------  |  ----------
//   The Board             |  555-0100              |  00:12:05    |  12/22/2026
//
// Each line starts with CR LF; the file does not end with one.

#include <cstdint>
#include <ctime>
#include <string>

#include "phone/phone_entry.h"

namespace ov::phone {

inline constexpr const char* kCallLogName = "OV.LOG";

// The five lines a new log starts with, dated day.
std::string CallLogHeader(const std::tm& day);
// One call's line: name and number cut to 20 characters, the duration "HH:MM:SS", the
// date (four-digit year).
std::string CallLogLine(const PhoneEntry& entry, uint32_t durationTicks, const std::tm& day);

// Ticks from start to end of the tick clock, across one midnight when end < start.
uint32_t CallDuration(uint32_t startTicks, uint32_t endTicks);

// Adds a call ending at day to the entry's statistics: the month totals are cleared
// first when the call ends in another year than the totals were kept for.
void AddCallToEntry(PhoneEntry& entry, uint32_t durationTicks, const std::tm& day);

// What the status line calls when it sees the carrier drop. Charges the call to the
// entry the dialer connected (its connect copies), writes the entry's statistics to
// its slot of its directory and appends the line to logPath. Does nothing while a
// script file runs or when no call from the directory is pending. The copies are used
// once: a later call that the dialer did not connect (a manual dial, a script's, a
// host-mode caller) is charged to nobody.
void WriteCallLogAt(const std::tm& day, uint32_t nowTicks, const std::string& logPath);
// WriteCallLogAt with the clocks and OV.LOG in the current directory.
void WriteCallLog();

}  // namespace ov::phone
