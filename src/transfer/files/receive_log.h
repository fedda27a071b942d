#pragma once
// The receive log "recv.log": one entry per file that arrived whole,
//   CR LF "FILENAME: " NAME CR LF "FILESIZE: " size mm/dd/yyyy hh:mm
// with the name upper-cased and the announced size and date (local time). There is
// no CR LF after an entry; the next one begins with it.

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/transfer_session.h"
#include "transfer/transfer_status.h"

namespace ov::transfer {

// Appends one entry; false when the log cannot be written.
bool AppendReceiveLog(const std::string& logPath, std::string_view name, std::string_view info);

// Writes an entry for each received file that ended complete.
class ReceiveLogWriter final : public TransferObserver {
public:
    explicit ReceiveLogWriter(std::string logPath) : m_path(std::move(logPath)) {}
    void FileEnded(const FileReport& file, FileOutcome outcome) override;

private:
    std::string m_path;
};

}  // namespace ov::transfer
