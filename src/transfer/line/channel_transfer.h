#pragma once
// A transfer on the serial channel, as the program's main loop runs it: started for
// a protocol and a direction, advanced one engine step per loop turn, cancelled by
// the user. The line is forced to 8 data bits, no parity, one stop bit while it
// runs and restored afterwards; received files go into the download directory and
// each complete one into the receive log.

#include <memory>
#include <string>
#include <vector>

#include "transfer/files/posix_files.h"
#include "transfer/files/receive_log.h"
#include "transfer/line/channel_line.h"
#include "transfer/protocols.h"
#include "transfer/transfer_engine.h"
#include "transfer/transfer_status.h"

namespace ov::transfer {

class ChannelTransfer {
public:
    // False (nothing started) for a protocol without an engine here or while a
    // transfer runs. name: the file picked for XMODEM, XMODEM-1K and ASCII (only its
    // last component is used: the file goes into the download directory).
    // rules: what the peer may do in downloadDir.
    bool StartReceive(int protocol, const std::string& downloadDir, const std::string& logPath,
                      Millis now, const std::string& name = {}, StoreRules rules = {});
    bool StartSend(int protocol, const std::vector<std::string>& paths, Millis now);
    // One engine step; the line is restored when the transfer has ended.
    void Step(Millis now);
    void Cancel();
    // The running transfer is cancelled once a step finds now at or past at; the next
    // start clears the limit.
    void SetTimeLimit(Millis at) { m_timeLimit = at; }
    // True when the last transfer was cut by its time limit.
    bool TimedOut() const { return m_timedOut; }

    bool Active() const { return m_engine.Active(); }
    bool HasWork() const { return m_engine.HasWork(); }
    Millis NextDeadline() const { return m_engine.NextDeadline(); }
    bool LastSucceeded() const { return m_engine.LastSucceeded(); }
    TransferStatus& Status() { return m_status; }

private:
    // Fans every report out to the display record and the receive log.
    class Reports final : public TransferObserver {
    public:
        explicit Reports(ChannelTransfer& owner) : m_owner(owner) {}
        void StepLabel(std::string_view t) override { m_owner.m_status.StepLabel(t); }
        void StatusMessage(std::string_view t) override { m_owner.m_status.StatusMessage(t); }
        void FileStarted(const FileReport& f) override { m_owner.m_status.FileStarted(f); }
        void Progress(uint64_t p, uint64_t m) override { m_owner.m_status.Progress(p, m); }
        void FileEnded(const FileReport& f, FileOutcome o) override {
            m_owner.m_status.FileEnded(f, o);
            if (m_owner.m_log) m_owner.m_log->FileEnded(f, o);
        }

    private:
        ChannelTransfer& m_owner;
    };
    void Begin(std::unique_ptr<ProtocolSession> session, Millis now);

    TransferEngine m_engine;
    ChannelLine m_line;
    TransferStatus m_status;
    Reports m_reports{*this};
    std::unique_ptr<DirectoryStore> m_store;
    PathSource m_source;
    std::unique_ptr<ReceiveLogWriter> m_log;
    Millis m_timeLimit = kNoDeadline;
    bool m_timedOut = false;
};

}  // namespace ov::transfer
