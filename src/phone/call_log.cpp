/*
 * Charges a finished call to its directory entry and appends a line to the log. WriteCallLogAt
 * takes the copies made at connect time out of the phone state, makes their entry the current one,
 * adds the duration, writes the entry to its directory and then logs it. The header, line,
 * duration and statistics functions work only on what they are passed, so the day and ticks can be
 * chosen freely.
 */
#include "phone/call_log.h"

#include <algorithm>
#include <cstdio>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "session/run_state.h"

namespace ov::phone {

namespace {

constexpr const char* kDashes = "-------------------------";

std::string Format(const char* format, auto... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    // snprintf returns the length the full text would have had, or a negative value on error. The
    // clamp keeps the length within the 255 characters the buffer can hold.
    return std::string(line, static_cast<size_t>(std::clamp(n, 0, int{sizeof line} - 1)));
}

std::string DateText(const std::tm& day) {
    // Months count from 0 and years from 1900: month 11, day 22, year 126 gives 12/22/2026.
    return Format("%02d/%02d/%04d", day.tm_mon + 1, day.tm_mday, day.tm_year + 1900);
}

}  // namespace

std::string CallLogHeader(const std::tm& day) {
    std::string text = "\r\nOrvane 1.0 for Windows\r\nCall log started on:  " + DateText(day);
    // The precision cuts the one dash string to the column width, so that string must not be
    // shorter than 20. With the dashes between the columns this makes an unbroken rule of 75.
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
    // An end below the start means midnight has passed: a start 100 ticks before midnight and an
    // end at 50 give 150.
    return endTicks + (platform::kTicksPerDay - startTicks);
}

void AddCallToEntry(PhoneEntry& entry, uint32_t durationTicks, const std::tm& day) {
    // Years are compared as counted from 1900. The clearing comes before the addition, or the
    // first call of a new year would be lost.
    if (day.tm_year != entry.totalsYear) {
        entry.totalsYear = static_cast<uint16_t>(day.tm_year);
        entry.monthTotals.fill(0);
    }
    entry.lastLineTime = durationTicks;
    // A month out of range is not used as an index; the last line time is still set.
    if (day.tm_mon >= 0 && day.tm_mon < 12) entry.monthTotals[day.tm_mon] += durationTicks;
}

void WriteCallLogAt(const std::tm& day, uint32_t nowTicks, const std::string& logPath) {
    PhoneState& s = Phone();
    // This return comes before the copies are taken, so they stay in place while a script runs.
    if (session::State().scriptRunning || s.copies.path.empty()) return;
    ConnectCopies copies = std::move(s.copies);
    // A moved-from object need not be empty, so it is reset explicitly. This happens before the
    // entry is checked, so copies without a name or number are used up too.
    s.copies = {};
    if (copies.entry.systemName.empty() || copies.entry.phoneNumber.empty()) return;

    // WriteEntryToFile is given only an index, so the entry, the header and the directory path
    // have to be in place in the shared state first.
    s.current = copies.entry;
    s.header = copies.header;
    config::Prm().SetText(config::fld::kPhoneDirectoryFile, copies.path);

    const uint32_t duration = CallDuration(s.onlineStart, nowTicks);
    AddCallToEntry(s.current, duration, day);
    // Written before the log is opened, so the statistics survive a log that cannot be opened.
    WriteEntryToFile(s.header.currentIndex);

    // Asked before opening, because Create makes the file; the answer also decides whether the
    // header is written.
    const bool existed = platform::DosFileExists(logPath);
    platform::DosFile log = existed
                                ? platform::DosFile::Open(logPath, platform::DosAccess::ReadWrite)
                                : platform::DosFile::Create(logPath);
    if (!log.IsOpen()) return;
    std::string text = existed ? std::string() : CallLogHeader(day);
    text += CallLogLine(s.current, duration, day);
    log.Seek(0, platform::DosOrigin::End);
    log.Write(text.data(), static_cast<int>(text.size()));
}

void WriteCallLog() { WriteCallLogAt(LocalNow(), platform::TickCount(), kCallLogName); }

}  // namespace ov::phone
