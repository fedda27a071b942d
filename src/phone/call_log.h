#pragma once
// The call log: when a call ends, one line is appended to OV.LOG, a CR LF text in the
// current directory, and for a call made from the phone directory its duration is
// added to the entry's statistics (last line time, month totals) in the directory file:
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
#include <string_view>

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

// The call on line. The dialer's connection opens it (NoteDialerConnect); carrier that
// comes up after a dial command typed or sent to the modem opens it too
// (NoteCarrierUp). It stays open until the call log writes it.
//
// The dialer connected: the call from ticks on is the current entry's. With connect
// copies taken (a call from the directory) it is charged to the entry; any other call
// (a manual dial, a script's) is logged under the entry's number, the manual dial's
// name being its number too.
void NoteDialerConnect(uint32_t ticks, bool chargedToEntry);
// The status line saw the carrier come up: with no call open yet and a dial command
// sent since the last call, that dial's call starts at ticks, logged under the number
// or address it dialled. Carrier without a dial of ours (a caller answered, a line
// that has carrier by itself) opens no call.
void NoteCarrierUp(uint32_t ticks);
// Every byte sent to the line while no call is up: keeps the modem command line being
// sent and, at its CR, the number of a dial command (DialTarget).
void NoteSentByte(uint8_t byte);
// The number or address that an AT command line dials ("ATDT555-0100" gives
// "555-0100", "at x4 dt host:23" gives "host:23"); empty for any other line.
std::string DialTarget(std::string_view commandLine);
bool CallOpen();
// Closes the call without logging it.
void DropCall();

// What the status line calls when it sees the carrier drop, and the program when it
// ends during a call. Writes the open call: a call charged to a directory entry adds
// its duration to the entry's statistics, writes them to its slot of its directory
// and logs the entry's name and number; any other call logs its own name and number.
// The line goes to logPath. Closes the call; does nothing when none is open, and
// writes nothing for a call that ends while a script file runs.
void WriteCallLogAt(const std::tm& day, uint32_t nowTicks, const std::string& logPath);
// WriteCallLogAt with the clocks and OV.LOG in the current directory.
void WriteCallLog();

}  // namespace ov::phone
