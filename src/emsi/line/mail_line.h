#pragma once
// The mail session on the program's serial channel, one step per main-loop turn:
// answering a mailer that host mode handed over, or polling a node of the mail-node
// table (dial through the modem, EMSI as the caller, send, then receive). Received
// files go into the inbound folder, the outbound directory is the outbox; the line
// is hung up when the session ends. The IEMSI log-on to a BBS that asked for it runs
// here too, on a call that stays up.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"
#include "emsi/emsi_handshake.h"
#include "emsi/mail_session.h"
#include "transfer/files/posix_files.h"
#include "transfer/line/channel_line.h"

namespace ov::emsi {

// How long a poll waits for the modem's CONNECT.
inline constexpr int64_t kPollDialMs = 60000;

// What a mailer the mail-node table does not list may store in one call.
inline constexpr uint64_t kUnlistedMailerQuota = 8 * 1024 * 1024;

// How the inbound folder takes a calling mailer's files: as they come from a listed
// node; from any other, within the quota, each file no longer than it announced,
// nothing in place resumed or replaced.
transfer::StoreRules InboundRules(const config::ParameterRecord& prm, const EmsiDat& remote);

class MailLine {
public:
    // show: text for the terminal (the handshake and what the session did).
    explicit MailLine(std::function<void(std::string_view)> show);
    ~MailLine();

    // False while a session runs.
    bool StartAnswer(const EmsiDat& remote, const std::string& leftover, int64_t nowMs);
    // False for an entry without an address or phone number, or while a session runs.
    bool StartPoll(int nodeIndex, int64_t nowMs);
    // Polls every pollable entry of the table, one call after the other. False when
    // there is none or a session runs.
    bool StartPolls(int64_t nowMs);
    // Our EMSI_ICI to a BBS that sent an IEMSI request, and its EMSI_ISI shown; the
    // call goes on afterwards. False while a session runs.
    bool StartIemsiLogin(const IemsiLoginData& login, int64_t nowMs);
    void Step(int64_t nowMs);

    bool Active() const { return m_stage != Stage::Idle; }
    // True once the call is up and the line's bytes are the session's (while dialling
    // they are the modem's responses).
    bool OnLine() const { return m_stage == Stage::Session || m_stage == Stage::Iemsi; }
    // When Step must run next even if nothing arrives.
    int64_t NextDeadline() const;
    MailResult LastResult() const { return m_last; }

private:
    enum class Stage : uint8_t { Idle, Dialing, Session, Iemsi };
    class Quiet final : public transfer::TransferObserver {};

    void Begin(std::unique_ptr<MailSession> session, int64_t nowMs);
    void StepDial(int64_t nowMs);
    void StepSession(int64_t nowMs);
    void StepIemsi(int64_t nowMs);
    void WriteHandshake(std::string_view bytes);
    void End(MailResult result, int64_t nowMs);
    OutboxFor Outbox(bool holdToo) const;

    std::function<void(std::string_view)> m_show;
    Stage m_stage = Stage::Idle;
    int64_t m_dialDeadline = 0;
    int m_pollIndex = -1;
    std::vector<int> m_pollQueue;
    MailResult m_last = MailResult::Running;
    transfer::ChannelLine m_line;
    std::unique_ptr<transfer::DirectoryStore> m_inbound;
    transfer::PathSource m_source;
    Quiet m_quiet;
    std::unique_ptr<MailSession> m_session;
    std::unique_ptr<IemsiLogin> m_iemsi;
};

}  // namespace ov::emsi
