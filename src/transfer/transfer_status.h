#pragma once
// The transfer dialog's display record: what the running protocol last reported,
// in groups that each carry a changed flag. Protocols only store; the dialog's
// refresh shows each changed group once and clears its flag.

#include <cstdint>
#include <string>

#include "transfer/protocols.h"
#include "transfer/transfer_session.h"

namespace ov::transfer {

// The Status field once the carrier has gone during a transfer.
inline constexpr const char* kNoCarrierText = "No carrier detect";

class TransferStatus final : public TransferObserver {
public:
    // direction and the path shown for a receive (the download directory).
    void Reset(Direction direction, std::string receivePath);
    // The clock the statistics are counted on (the owner passes it before each step).
    void SetNow(Millis now) { m_now = now; }
    void SetAbort() { m_abort = true; }

    void StepLabel(std::string_view text) override;
    void StatusMessage(std::string_view text) override;
    void FileStarted(const FileReport& file) override;
    void Progress(uint64_t position, uint64_t moved) override;
    void FileEnded(const FileReport& file, FileOutcome outcome) override;

    struct FileInfo {
        std::string path;  // receive: the download directory; send: the file's path
        std::string name;
        std::string infoText;  // size, date and time
    };
    struct Statistics {
        std::string offset;
        std::string cps;
        std::string elapsed;  // "HH:MM:SS"
    };

    Direction direction() const { return m_direction; }
    const FileInfo& File() const { return m_file; }
    // The Status field: "Abort" once cancelled, else the latest label or message.
    const std::string& StatusText() const { return m_status; }
    const Statistics& Stats() const { return m_stats; }
    // Fiftieths of the file done (0..50); -1 while the file is too small for a bar.
    int Progress50() const { return m_unit ? m_progress : -1; }

    bool TakeFileChanged() { return Take(m_fileChanged); }
    bool TakeStatusChanged() { return Take(m_statusChanged); }
    bool TakeStatsChanged() { return Take(m_statsChanged); }

private:
    static bool Take(bool& flag) {
        bool was = flag;
        flag = false;
        return was;
    }

    Direction m_direction = Direction::kNone;
    std::string m_receivePath;
    Millis m_now = 0;
    Millis m_start = 0;
    bool m_abort = false;
    FileInfo m_file;
    std::string m_status;
    Statistics m_stats;
    uint64_t m_unit = 0;
    uint64_t m_offset = 0;
    int m_progress = 0;
    bool m_fileChanged = false;
    bool m_statusChanged = false;
    bool m_statsChanged = false;
};

// "%ld %02d/%02d/%d %02d:%02d": size, month, day, year, hour, minute in local time.
std::string FileInfoText(uint64_t size, int64_t mtime);

// "HH:MM:SS" of a span in milliseconds (hours go past 24; capped at 99:59:59).
std::string ElapsedClock(Millis span);

}  // namespace ov::transfer
