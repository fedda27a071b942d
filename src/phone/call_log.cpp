/*
 * Tracks the one call on line and turns it into a log line when it ends. Bytes sent to the modem
 * collect in the shared PhoneState until a CR yields a dial target, which becomes an open call
 * when carrier appears; the dialer opens its calls directly instead. Closing takes the call out of
 * that state, adds the duration to the directory entry if connect copies were taken, and then
 * appends to the log. The start tick noted at connection must still be in the state at that point,
 * since the duration is computed from it.
 */
#include "phone/call_log.h"

#include <algorithm>
#include <cstdio>

#include "config/parameter_record.h"
#include "phone/dialer.h"
#include "phone/phone_directory.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "session/run_state.h"
#include "ui/text_util.h"

namespace ov::phone {

namespace {

constexpr const char* kDashes = "-------------------------";

std::string Format(const char* format, auto... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    // snprintf returns the length the whole text would have had, or a negative number on error, so
    // the clamp cuts long text to the 255 characters in the buffer and turns an error into an
    // empty string.
    return std::string(line, static_cast<size_t>(std::clamp(n, 0, int{sizeof line} - 1)));
}

std::string DateText(const std::tm& day) {
    // tm_mon counts from 0 and tm_year from 1900: 11, 22 and 126 give "12/22/2026".
    return Format("%02d/%02d/%04d", day.tm_mon + 1, day.tm_mday, day.tm_year + 1900);
}

constexpr size_t kCommandLineLimit = 80;

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The first command letters of the line are "AT" (letter case ignored).
bool IsAtCommand(std::string_view line) {
    line = ui::TrimLeft(line);
    return line.size() >= 2 && ui::ToUpper(line[0]) == 'A' && ui::ToUpper(line[1]) == 'T';
}

}  // namespace

std::string CallLogHeader(const std::tm& day) {
    std::string text = "\r\nOrvane 1.0 for Windows\r\nCall log started on:  " + DateText(day);
    // The precision cuts the 25 dashes of kDashes to each column's width, so no column may grow
    // past 25 without a longer string.
    text += Format("\r\n%20.20s-----%20.20s-----%10.10s-----%10.10s", kDashes, kDashes, kDashes,
                   kDashes);
    text += Format("\r\n%-20.20s     %-20.20s     %-10.10s     %-10s", "BBS/Host Name",
                   "Phone Number", "Duration", "Date");
    text += Format("\r\n%20.20s  |  %20.20s  |  %10.10s  |  %10.10s", kDashes, kDashes, kDashes,
                   kDashes);
    return text;
}

std::string CallLogLine(const PhoneEntry& entry, uint32_t durationTicks, const std::tm& day) {
    // Spans of 100 hours and more are not formatted by the clock; they show the most
    // it can.
    char duration[16] = "99:59:59";
    platform::ElapsedText(0, durationTicks, duration);
    return Format("\r\n%-20.20s  |  %-20.20s  |  %-10.10s  |  ", entry.systemName.c_str(),
                  entry.phoneNumber.c_str(), duration) +
           DateText(day);
}

uint32_t CallDuration(uint32_t startTicks, uint32_t endTicks) {
    if (endTicks >= startTicks) return endTicks - startTicks;
    // The tick clock restarts at midnight: a call begun 100 ticks before it and ended at tick 50
    // lasted 50 + 100 = 150 ticks.
    return endTicks + (platform::kTicksPerDay - startTicks);
}

void AddCallToEntry(PhoneEntry& entry, uint32_t durationTicks, const std::tm& day) {
    if (day.tm_year != entry.totalsYear) {
        entry.totalsYear = static_cast<uint16_t>(day.tm_year);
        entry.monthTotals.fill(0);
    }
    entry.lastLineTime = durationTicks;
    // The whole duration goes to the month the call ended in, even if it began in the one before.
    // A month outside 0..11 would index past the array and is not counted.
    if (day.tm_mon >= 0 && day.tm_mon < 12) entry.monthTotals[day.tm_mon] += durationTicks;
}

std::string DialTarget(std::string_view line) {
    if (!IsAtCommand(line)) return {};
    line = ui::TrimLeft(line).substr(2);
    size_t i = 0;
    // Reads one command per turn. In "AT&D2 DT 555-0100" the first turn takes "&D" with its value
    // "2 ", the next finds the dialling D and returns "555-0100". If the prefix did not take its
    // letter, the D of "&D2" would pass for a dial.
    while (i < line.size()) {
        const char c = ui::ToUpper(line[i++]);
        if (c == 'D') {
            while (i < line.size() &&
                   (Blank(line[i]) || ui::ToUpper(line[i]) == 'T' || ui::ToUpper(line[i]) == 'P'))
                ++i;
            std::string_view target = ui::TrimRight(line.substr(i));
            // A dial that returns to command mode.
            if (!target.empty() && target.back() == ';') target.remove_suffix(1);
            // Trimmed a second time for a blank that stood before the semicolon, as in "555-0100
            // ;".
            return std::string(ui::TrimRight(target));
        }
        if (c == '+') {
            // An extended command runs to the next ';'.
            while (i < line.size() && line[i] != ';') ++i;
            continue;
        }
        // "&D2", "%C1", "\N3": the prefix takes its letter with it.
        if ((c == '&' || c == '%' || c == '\\') && i < line.size()) ++i;
        // The command's value: digits, "=value" or "?".
        while (i < line.size() &&
               (Digit(line[i]) || Blank(line[i]) || line[i] == '=' || line[i] == '?'))
            ++i;
    }
    return {};
}

void NoteSentByte(uint8_t byte) {
    PhoneState& s = Phone();
    if (byte == '\r') {
        std::string target = DialTarget(s.commandLine);
        // An AT command that dials nothing, such as "ATH", forgets an earlier dial; a line that is
        // no AT command leaves it standing.
        if (!target.empty())
            s.typedDial = std::move(target);
        else if (IsAtCommand(s.commandLine))
            s.typedDial.clear();
        s.commandLine.clear();
    } else if (byte == '\b' || byte == 0x7f) {
        if (!s.commandLine.empty()) s.commandLine.pop_back();
    } else if (byte >= ' ' && byte < 0x7f && s.commandLine.size() < kCommandLineLimit) {
        s.commandLine.push_back(static_cast<char>(byte));
    }
}

void NoteDialerConnect(uint32_t ticks, bool chargedToEntry) {
    PhoneState& s = Phone();
    s.onlineStart = ticks;
    // Forgotten here so that a later carrier cannot open a second call from a dial that belongs to
    // this one.
    s.typedDial.clear();
    s.call = {.open = true, .name = {}, .number = {}};
    // A charged call keeps its empty name and number, because WriteCallLogAt takes both from the
    // copies. For other calls the copies are cleared, or the duration would go to an earlier
    // call's entry.
    if (chargedToEntry) return;
    s.copies = {};
    s.call.number = s.current.phoneNumber;
    s.call.name = IsManualEntry(s.current) ? s.current.phoneNumber : s.current.systemName;
}

void NoteCarrierUp(uint32_t ticks) {
    PhoneState& s = Phone();
    // A call the dialer has already opened keeps its start time and name when the carrier is seen.
    if (CallOpen() || s.typedDial.empty()) return;
    s.onlineStart = ticks;
    s.call = {.open = true, .name = s.typedDial, .number = s.typedDial};
    s.typedDial.clear();
}

bool CallOpen() {
    const PhoneState& s = Phone();
    return s.call.open || !s.copies.path.empty();
}

void DropCall() {
    PhoneState& s = Phone();
    s.call = {};
    s.copies = {};
}

void WriteCallLogAt(const std::tm& day, uint32_t nowTicks, const std::string& logPath) {
    PhoneState& s = Phone();
    if (!CallOpen()) return;
    // Taken out and closed before the early returns below, so a call that is not logged is closed
    // too and a second carrier drop finds nothing to write.
    const CallOnLine call = std::move(s.call);
    ConnectCopies copies = std::move(s.copies);
    DropCall();
    if (session::State().scriptRunning) return;

    const uint32_t duration = CallDuration(s.onlineStart, nowTicks);
    PhoneEntry logged;
    if (!copies.path.empty()) {
        if (copies.entry.systemName.empty() || copies.entry.phoneNumber.empty()) return;
        // The user may have moved to another entry or directory during the call. The entry, header
        // and path from connect time are put back first, since WriteEntryToFile is given only the
        // slot number.
        s.current = copies.entry;
        s.header = copies.header;
        config::Prm().SetText(config::fld::kPhoneDirectoryFile, copies.path);
        AddCallToEntry(s.current, duration, day);
        WriteEntryToFile(s.header.currentIndex);
        logged = s.current;
    } else {
        if (call.number.empty()) return;
        logged.systemName = call.name.empty() ? call.number : call.name;
        logged.phoneNumber = call.number;
    }

    const bool existed = platform::DosFileExists(logPath);
    platform::DosFile log = existed
                                ? platform::DosFile::Open(logPath, platform::DosAccess::ReadWrite)
                                : platform::DosFile::Create(logPath);
    // The entry's statistics are already written by now, so they are kept even when the log cannot
    // be opened.
    if (!log.IsOpen()) return;
    std::string text = existed ? std::string() : CallLogHeader(day);
    text += CallLogLine(logged, duration, day);
    log.Seek(0, platform::DosOrigin::End);
    log.Write(text.data(), static_cast<int>(text.size()));
}

void WriteCallLog() { WriteCallLogAt(LocalNow(), platform::TickCount(), kCallLogName); }

}  // namespace ov::phone
