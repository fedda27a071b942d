/*
 * Runs one transfer at a time over the serial channel. A start call builds the protocol session
 * around a file store or source and the report fan-out, then gives it to the engine. Step must
 * then be called repeatedly: it applies the time limit, lets the engine trade bytes with the line,
 * and restores the line once the engine reports the end.
 */
#include "transfer/line/channel_transfer.h"

#include "config/parameter_record.h"
#include "serial/serial_channel.h"
#include "transfer/protocol_start.h"

namespace ov::transfer {

namespace {

bool Runnable(int protocol) {
    const ProtocolInfo* info = ProtocolByNumber(protocol);
    return info && info->built;
}

}  // namespace

bool ChannelTransfer::StartReceive(int protocol, const std::string& downloadDir,
                                   const std::string& logPath, Millis now, const std::string& name,
                                   StoreRules rules) {
    if (Active() || !Runnable(protocol)) return false;
    auto store = std::make_unique<DirectoryStore>(downloadDir, rules);
    ReceiveSettings settings;
    settings.name = name;
    auto session = MakeReceiveSession(protocol, *store, m_reports, settings);
    if (!session) return false;
    m_status.Reset(Direction::kReceive, downloadDir);
    // Moving the pointer leaves the store at its address, so a reference the session took to it
    // above stays valid.
    m_store = std::move(store);
    m_log = std::make_unique<ReceiveLogWriter>(logPath);
    Begin(std::move(session), now);
    return true;
}

bool ChannelTransfer::StartSend(int protocol, const std::vector<std::string>& paths, Millis now) {
    if (Active() || !Runnable(protocol) || paths.empty()) return false;
    // ASCII send: the record's end character (a cleared record: Ctrl-Z) and its LF
    // after CR option.
    SendSettings settings;
    const config::ParameterRecord& prm = config::Prm();
    // A zero byte keeps the default of 0x1A from SendSettings.
    if (uint8_t eof = prm.Byte(config::fld::kAsciiSendEndChar)) settings.asciiEof = eof;
    settings.lfAfterCr = prm.Byte(config::fld::kLfAfterCr) == 1;
    // ZMODEM: the file offered replaces one of the same name at the receiver.
    settings.overwrite = true;
    auto session = MakeSendSession(protocol, m_source, m_reports, paths, settings);
    if (!session) return false;
    m_status.Reset(Direction::kSend, {});
    // Reports passes each ended file to the log if there is one; a log kept from an earlier
    // receive would record sent files as received.
    m_log.reset();
    Begin(std::move(session), now);
    return true;
}

// Clears the previous limit, so SetTimeLimit only works when called after a successful start.
void ChannelTransfer::Begin(std::unique_ptr<ProtocolSession> session, Millis now) {
    serial::ForceBinaryLine();
    m_timeLimit = kNoDeadline;
    m_timedOut = false;
    m_status.SetNow(now);
    m_engine.Begin(std::move(session), now);
}

void ChannelTransfer::Step(Millis now) {
    if (!Active()) return;
    m_status.SetNow(now);
    // The flag lets the limit fire once; the steps that follow, while the session winds down, must
    // not cancel again.
    if (!m_timedOut && now >= m_timeLimit) {
        m_timedOut = true;
        m_status.StatusMessage("Time limit");
        Cancel();
    }
    // The engine keeps this flag set until its next Begin, so comparing before and after the step
    // reports the loss once.
    const bool lost = m_engine.LineLost();
    const bool running = m_engine.Step(m_line, now);
    // The protocol winds down as for a Cancel; the user is told why.
    if (!lost && m_engine.LineLost()) m_status.StatusMessage(kNoCarrierText);
    if (!running) serial::RestoreLine();
}

void ChannelTransfer::Cancel() {
    m_status.SetAbort();
    m_engine.Abort();
}

}  // namespace ov::transfer
