#pragma once
// The answering board's session: waiting for a call, log-on, the main menu and the
// caller's commands, as a set of state routines run one per main-loop turn. The core
// does no I/O of its own: the line, the clock and the transfers come from its owner.
// Every byte for the caller goes out raw through HostLine::SendBytes.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emsi/emsi_handshake.h"
#include "host/host_files.h"
#include "host/host_records.h"
#include "host/user_file.h"

namespace ov::host {

// A modem response line as the session sees it.
struct ModemLine {
    enum class Kind : uint8_t { Ring, NoCarrier, Connect, Fax, Other };
    Kind kind = Kind::Other;
    std::string text{};
};

// What the session needs of the serial line and its modem.
class HostLine {
public:
    virtual ~HostLine() = default;
    virtual void SendBytes(std::string_view bytes) = 0;  // untranslated
    virtual int ReadByte() = 0;                          // -1 when nothing waits
    virtual bool CarrierPresent() = 0;
    virtual void HangUp() = 0;
    virtual void DiscardInput() = 0;
    // One response line of the modem, or none; and a command string to the modem.
    virtual std::optional<ModemLine> ReadModemResponse() = 0;
    virtual void SendModemCommand(std::string_view command) = 0;
    // True when the line is a connection by itself (a program on the port, no modem):
    // its carrier is the call.
    virtual bool DirectConnection() { return false; }
};

inline constexpr uint64_t kUploadQuota = 8 * 1024 * 1024;

struct HostSettings {
    std::string systemName{};
    std::string sysOpName{};
    std::string welcomeFile = "LOGO.MNU";
    std::string mainMenuFile = "MAIN.MNU";
    std::string aboutFile = "ABOUT.MNU";
    std::string logoffFile{};
    std::string downloadDir{};  // default paths of the first file area
    bool allowNewCallers = true;
    int minutesPerCall = 30;
    bool pageBeeps = false;
    uint64_t uploadQuota = kUploadQuota;  // bytes a caller may upload in one call
    std::string answer = "ATA";
    std::string init[3]{};
    // Set: every connected call is first offered EMSI with this data, and a mailer that
    // answers is handed to the mail session. mailPasswords gives a caller's session
    // password.
    std::optional<emsi::OurEmsiData> mailer{};
    emsi::PasswordLookup mailPasswords{};
};

enum class HostState : uint8_t {
    Idle = 0,
    Remote = 1,
    Mail = 2,
    Local = 3,
    Fax = 5,
};

enum class SessionState : uint8_t {
    None,
    EmsiOffer,    // telling a mailer from a person
    MailSession,  // a mailer's session runs outside the host session
    Welcome,
    ProbeAnsi,
    Name,
    Password,
    MainMenu,
    MessageHeader,
    MessageText,
    ReadMail,
    FileList,
    Download,
    Upload,
};

// The one-line input editor shared by every prompt; the caller's typing is bounded by
// the prompt's limit and by the buffer.
struct HostLineInput {
    static constexpr size_t kBufferSize = 512;
    std::string buffer;  // never longer than min(limit, kBufferSize - 1)
    uint16_t limit = 0;
    uint8_t lastKey = 0;
    bool complete = false;
    bool active = false;

    void Clear() { *this = HostLineInput{}; }
    void Start(uint16_t promptLimit) {
        Clear();
        limit = promptLimit;
        active = true;
    }
};

// A ZMODEM transfer the session asks its owner to run before the next turn.
struct HostTransfer {
    enum class Kind : uint8_t { Send, Receive };
    Kind kind = Kind::Send;
    std::string path;     // the file to send, or the directory to receive into
    long ticksLeft = -1;  // the caller's time left when it was taken; -1 unlimited
    // Receive: bytes the caller may still upload. Existing files are never touched.
    uint64_t quota = 0;
};

// A mailer that completed the EMSI handshake: its data and what followed on the line.
struct HostMailCall {
    emsi::EmsiDat remote;
    std::string leftover;
};

// The texts the menu tokens show that the session does not keep itself.
struct HostLiveTexts {
    std::string connectRate{};  // the rate of the last connect message
    std::string date{};         // the status line's date and time texts
    std::string time{};
};

// What the session tells the operator's side, and asks of it.
struct HostEvents {
    std::function<void(std::string_view text)> display;  // everything the caller sees
    std::function<void(std::string_view status, std::string_view line)> status;
    std::function<void(int beeps)> page;
    std::function<void()> callEnded;
    std::function<HostLiveTexts()> liveTexts;
};

inline constexpr size_t kMessageBufferSize = 30720;
inline constexpr int kPasswordMinimum = 4;
inline constexpr int kPasswordEntries = 4;  // checked entries before the call ends
inline constexpr int kFileListPage = 24;    // file records sent a turn
inline constexpr uint32_t kProbeTicks = 4 * 182 / 10;
inline constexpr size_t kLocalKeysAhead = 256;
// After a transfer the line must have been quiet this long before the session goes on,
// so that the caller's protocol program has ended and does not take what follows.
inline constexpr uint32_t kSettleTicks = 18;
// A carrier with no CONNECT while the board waits is taken as a call after this long.
inline constexpr uint32_t kUnannouncedCallTicks = 5 * 18;

class HostSession {
public:
    HostSession(HostFiles files, HostSettings settings, HostLine& line, HostEvents events = {});

    // Runs one turn of host mode at ticks (the tick clock) and now (calendar seconds).
    void Step(uint32_t ticks, std::time_t now);

    // Starts a session driven from the local keyboard; LocalKey feeds it, a key a turn
    // (keys typed faster wait, up to kLocalKeysAhead of them; a NUL is no key).
    void StartLocal(uint32_t ticks);
    void LocalKey(uint8_t key);

    // Activation: marks the modem's Init strings due.
    void Activate(uint32_t ticks);

    // A transfer due now (taken once at ticks); the owner runs it, ends it when its
    // ticksLeft are spent, and steps on afterwards: the next step then ends the call.
    std::optional<HostTransfer> TakeTransfer(uint32_t ticks);
    // A mailer's call (taken once): the owner runs the mail session and hangs up; the
    // host session waits in the mail state until the carrier has gone.
    std::optional<HostMailCall> TakeMailCall();
    // Ticks the caller has left, for a transfer's own deadline; -1 when unlimited.
    long RemainingTicks(uint32_t ticks) const;

    HostState State() const { return m_hostState; }
    SessionState Routine() const { return m_routine; }
    const CurrentUser& User() const { return m_user; }
    bool KnownUser() const { return m_knownUser; }
    bool PasswordChecked() const { return m_passwordChecked; }
    bool Ansi() const { return m_ansi; }
    HostSettings& Settings() { return m_settings; }

private:
    void Send(std::string_view text);
    int ReadKey();
    void RunLineEditor();
    void Prompt(std::string_view text, uint16_t limit);
    // The host Init strings, once the modem has settled after activation: they go out
    // in command state only, and nobody is answered before they have, so none of them
    // ever reaches a caller. A call the modem took by itself (carrier) waits them out,
    // and they stop should one arrive while they go out. False while the start-up holds
    // the turn.
    bool ModemStartUp(uint32_t ticks);
    void WaitForCall(uint32_t ticks);
    void EndSession();
    void SaveIfLoggedOn();
    bool TimeUp(uint32_t ticks) const;
    bool Settled(uint32_t ticks);
    bool ShowMenu(std::string_view name);
    std::string LineTimeText() const;
    void ShowMainMenu();
    void SetAnsiFlag();

    SessionState Run(SessionState state, uint32_t ticks, std::time_t now);
    SessionState EmsiOfferState(uint32_t ticks);
    SessionState WelcomeState(uint32_t ticks);
    SessionState ProbeAnsiState(uint32_t ticks);
    SessionState NameState(std::time_t now);
    SessionState PasswordState();
    SessionState MainMenuState();
    SessionState MenuChoice(char key);
    SessionState MessageHeaderState();
    SessionState MessageTextState(std::time_t now);
    SessionState ReadMailState();
    SessionState FileListState();
    SessionState DownloadState();
    SessionState UploadState();
    bool UploadNameTaken(const std::string& name);
    SessionState SaveMessage(std::time_t now);

    HostFiles m_files;
    HostSettings m_settings;
    HostLine& m_line;
    HostEvents m_events;

    HostState m_hostState = HostState::Idle;
    SessionState m_routine = SessionState::None;
    HostLineInput m_input;
    bool m_crEndsFullLine = false;  // the next key, when CR, ends a line that filled up
    bool m_answering = false;
    std::optional<uint32_t> m_carrierSince;  // a carrier seen while waiting, no CONNECT yet
    bool m_localSession = false;
    std::deque<uint8_t> m_localKeys;
    uint8_t m_echoMask = 0;
    bool m_initPending = false;
    uint32_t m_activation = 0;
    // The first RING or CONNECT that arrived before the Init strings went out, taken
    // as the next response after them.
    std::optional<ModemLine> m_early;

    UserRecord m_login;
    std::string m_loginPassword;
    std::string m_newPassword;  // a new password's first entry, until typed again
    CurrentUser m_user;
    bool m_ansi = false;
    bool m_knownUser = false;
    bool m_passwordChecked = false;
    bool m_newCaller = false;
    bool m_createdThisCall = false;
    int m_nameTries = 0;
    int m_passwordTries = 0;
    uint32_t m_connectTime = 0;
    uint32_t m_ticks = 0;  // the tick count of the turn that runs
    uint32_t m_probeStart = 0;
    std::string m_probeReply;

    std::string m_message;
    MessageHeader m_header;
    bool m_headerTo = true;
    bool m_choicePending = false;
    int m_banner = 0;
    long m_readOffset = 0;
    long m_shownOffset = 0;
    bool m_reading = false;
    bool m_moreMail = false;
    bool m_messagesDeleted = false;
    bool m_menuShown = false;  // the main menu stands above the current prompt

    bool m_fileListPending = false;
    long m_fileListAt = 0;
    bool m_uploadPromptName = true;
    bool m_uploadStep = false;
    bool m_receiveDue = false;
    uint64_t m_uploaded = 0;  // bytes received from the caller in this call
    std::optional<HostTransfer> m_transfer;
    bool m_settling = false;               // a transfer was taken: wait for a quiet line
    std::optional<uint32_t> m_quietSince;  // the last turn anything arrived while settling

    std::unique_ptr<emsi::EmsiAnswer> m_emsi;
    std::optional<HostMailCall> m_mailCall;
};

}  // namespace ov::host
