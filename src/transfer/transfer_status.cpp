/*
 * Turns a protocol's reports into the texts the transfer dialog shows. Each report rewrites one
 * group and raises that group's flag, and the Take calls lower it again. All times come from
 * m_now: FileStarted keeps it as the start and Progress measures from there, so SetNow has to run
 * before a step for the rate and clock to be right.
 */
#include "transfer/transfer_status.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ov::transfer {

std::string FileInfoText(uint64_t size, int64_t mtime) {
    auto t = static_cast<time_t>(mtime);
    struct tm local {};
    // A time that cannot be converted shows as 01/00/1900 00:00, since every field is then zero.
    if (!::localtime_r(&t, &local)) local = tm{};
    char text[64];
    std::snprintf(text, sizeof text, "%llu %02d/%02d/%d %02d:%02d",
                  static_cast<unsigned long long>(size), local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    return text;
}

std::string ElapsedClock(Millis span) {
    // A negative span counts as 0. The upper limit is 359999 seconds, which also keeps the text
    // within its 16 bytes.
    long long seconds = std::clamp<long long>(span / 1000, 0, 99LL * 3600 + 59 * 60 + 59);
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

void TransferStatus::Reset(Direction direction, std::string receivePath) {
    *this = TransferStatus{};
    m_direction = direction;
    m_receivePath = std::move(receivePath);
}

void TransferStatus::StepLabel(std::string_view text) {
    m_status = m_abort ? "Abort" : std::string(text);
    m_statusChanged = true;
}

void TransferStatus::StatusMessage(std::string_view text) {
    m_status = std::string(text);
    m_statusChanged = true;
}

void TransferStatus::FileStarted(const FileReport& file) {
    m_file.name = file.name;
    m_file.path = m_direction == Direction::kReceive ? m_receivePath : file.name;
    m_file.infoText = FileInfoText(file.size, file.mtime);
    m_fileChanged = true;
    // A bar only for at least 50 bytes still to come: a unit per fiftieth.
    m_unit = file.size > file.offset && file.size - file.offset >= 50
                 ? (file.size - file.offset) / 50
                 : 0;
    m_offset = file.offset;
    m_progress = 0;
    m_start = m_now;
}

void TransferStatus::Progress(uint64_t position, uint64_t moved) {
    Millis span = m_now - m_start;
    m_stats.elapsed = ElapsedClock(span);
    long long seconds = span / 1000;
    // Below two seconds the bytes moved stand as the rate, which also avoids dividing by zero.
    uint64_t cps = seconds < 2 ? moved : moved / static_cast<uint64_t>(seconds);
    m_stats.cps = std::to_string(cps);
    m_stats.offset = std::to_string(position);
    // With 1040 bytes to come the unit is 20, and 1040 / 20 gives 52: hence the cap at 50.
    if (m_unit) m_progress = static_cast<int>(std::min<uint64_t>(50, moved / m_unit));
    m_statsChanged = true;
}

void TransferStatus::FileEnded(const FileReport& file, FileOutcome outcome) {
    m_stats.offset = std::to_string(file.position);
    m_statsChanged = true;
}

}  // namespace ov::transfer
