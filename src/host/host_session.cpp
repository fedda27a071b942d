/*
 * Runs the answering side of the host as a state machine that Step advances one turn at a time,
 * from a ringing modem or a local start to the end of the session. Each turn handles modem set-up,
 * the time limit and a lost carrier before Run calls the method of the current state, which
 * returns the next one. States do not wait: they open a prompt, return themselves, and look at
 * m_input on later turns while RunLineEditor adds at most one key a turn. MainMenuState is the hub
 * that log-on, mail, messages and files return to, and it decides whether a caller may go on. File
 * transfers and mail sessions are not run here but left for TakeTransfer and TakeMailCall to hand
 * out.
 */
#include "host/host_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "host/file_base.h"
#include "host/menu_file.h"
#include "host/message_base.h"
#include "host/password.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "ui/text_util.h"

namespace ov::host {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kCr = 0x0D;
// Carries both the ANSI erase sequence and a form feed, so a terminal that obeys either one starts
// on a fresh screen.
constexpr std::string_view kClear = "\x1b[2J\r\f\r";
constexpr std::string_view kBanner = "\r\f\r > Orvane 1.0 < for Windows";
// Bytes of the EMSI offer's answer read in one turn at most.
constexpr size_t kEmsiReadChunk = 4096;
// A remote caller who named a record without a password (the SysOp's, before he chose
// his at the board).
constexpr std::string_view kNoPasswordYet =
    "\r\nThis name has no password yet: it is chosen only at the board's own keyboard.\r\n";
// Modem lines read in one turn at most while the modem settles after activation.
constexpr int kEarlyLinesPerTurn = 8;
constexpr std::string_view kAboutText =
    "\r\n Orvane 1.0 host mode: a one-line answering board.\r\n";

// Ticks from from to ticks on the tick clock, across midnight.
uint32_t TicksSince(uint32_t from, uint32_t ticks) {
    // A start 10 ticks before midnight and a reading of 5 give 15. Only one midnight can be told
    // from the two readings, so a span of a day or longer comes out too short.
    return ticks >= from ? ticks - from : ticks + platform::kTicksPerDay - from;
}

// Blanks before the first word removed, those after it reduced to one.
std::string SqueezeBlanks(std::string_view text) {
    text = ui::TrimLeft(text);
    // Only the first gap is reduced: "JOHN   VAN  DOE" becomes "JOHN VAN  DOE", with the later
    // double blank kept.
    size_t word = text.find(' ');
    if (word == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, word));
    std::string_view rest = ui::TrimLeft(text.substr(word));
    // With nothing but blanks after the first word no separator is added, so "JOHN  " gives
    // "JOHN".
    if (!rest.empty()) out += ' ';
    out += rest;
    return out;
}

// Draws a three-row frame in code page 437 line characters. The text is cut or padded to exactly
// inner characters so the right bar stays in line; an inner width of 74 makes a box 76 columns
// wide.
std::string Box(size_t inner, std::string_view line) {
    std::string out;
    out += '\xDA';
    out.append(inner, '\xC4');
    out += "\xBF\r\n\xB3";
    std::string text(line.substr(0, inner));
    text.resize(inner, ' ');
    out += text;
    out += "\xB3\r\n\xC0";
    out.append(inner, '\xC4');
    out += "\xD9\r\n";
    return out;
}

// One inner line of the built-in main menu: texts placed at columns counted from 1 at
// the left bar.
std::string MenuLine(std::initializer_list<std::pair<size_t, std::string_view>> items) {
    std::string line(75, ' ');
    // Column 1 is the bar and column 2 is index 0 of the line, so a text for column 4 goes to
    // index 2. Columns must lie between 2 and 77: a smaller one wraps around, and replace throws
    // on a position past the end.
    for (auto [column, text] : items) line.replace(column - 2, text.size(), text);
    // A text running past the right edge makes replace lengthen the line; the cut to 75 keeps the
    // bar in its place.
    return "\xB3" + line.substr(0, 75) + "\xB3\r\n";
}

std::string BuiltInMainMenu() {
    std::string out = "\xDA" + std::string(75, '\xC4') + "\xBF\r\n";
    std::string title(75, ' ');
    // The counts 11 and 10 are the exact lengths of the two texts. A title of another length needs
    // its count changed too, or the line no longer has 75 characters.
    title.replace(0, 11, " Orvane 1.0");
    title.replace(75 - 10, 10, "MAIN MENU ");
    out += "\xB3" + title + "\xB3\r\n";
    for (int i = 0; i < 3; ++i) out += MenuLine({});
    out += MenuLine({{4, "C)omment to SysOp"}, {32, "F)iles list"}, {62, "A)bout"}});
    out += MenuLine({{4, "R)ead your mail"}, {32, "D)ownload"}});
    out += MenuLine({{4, "E)nter message"}, {32, "U)pload"}, {62, "G)o"}});
    out += MenuLine({});
    out += "\xC0" + std::string(75, '\xC4') + "\xD9\r\n";
    return out;
}

// The file list's lines for one record: name, size, date, then the description in
// pieces of at most 46 characters broken at their last blank.
std::string FileListEntry(const FileRecord& file) {
    char head[64];
    std::time_t date = file.date;
    std::tm tm{};
    localtime_r(&date, &tm);
    std::string name = file.name;
    name.resize(13, ' ');
    std::snprintf(head, sizeof head, "%8ld", static_cast<long>(file.size));
    // The head takes 32 columns: 13 for the name, 8 for the size and 11 for the padded date. A
    // size of more than 8 digits is not cut and pushes the rest to the right.
    std::string out = "\r\n\x1b[K" + name + head;
    char when[40];
    std::snprintf(when, sizeof when, " %02d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday,
                  (tm.tm_year) % 100);
    std::string dated = when;
    dated.resize(11, ' ');
    out += dated;
    std::string text;
    // Line breaks and the DOS end-of-file mark 0x1A are dropped, since the wrapping below counts
    // every remaining character as one column.
    for (char c : file.description)
        if (c != '\r' && c != '\n' && c != '\x1a') text += c;
    while (text.size() > 46) {
        // Looks for the last blank at index 45 or before. The blank at the cut stays at the head
        // of the next piece, which is why 31 spaces line that piece up under the 32-column head. A
        // cut of 0 means only that leading blank was found; it must count as no blank, because
        // erasing 0 characters would loop forever. A long unbroken word is therefore split at 46.
        size_t cut = text.rfind(' ', 45);
        if (cut == std::string::npos || cut == 0) cut = 46;
        out += text.substr(0, cut) + "\r\n" + std::string(31, ' ');
        text.erase(0, cut);
    }
    out += text;
    return out;
}

}  // namespace

HostSession::HostSession(HostFiles files, HostSettings settings, HostLine& line, HostEvents events)
    : m_files(std::move(files)),
      m_settings(std::move(settings)),
      m_line(line),
      m_events(std::move(events)) {
    // A negative limit stands for 30 minutes. Zero is kept, and it ends a logged-on remote call
    // once one whole minute has passed.
    if (m_settings.minutesPerCall < 0) m_settings.minutesPerCall = 30;
}

// Puts the session back to waiting for a call and makes the modem's init strings due again. They
// are not sent here: ModemStartUp counts its settling time from ticks and sends them in a later
// Step.
void HostSession::Activate(uint32_t ticks) {
    m_initPending = true;
    m_activation = ticks;
    m_early.reset();
    m_input.Clear();
    m_routine = SessionState::None;
    m_answering = m_localSession = false;
    m_carrierSince.reset();
    m_echoMask = 0;
    m_fileListPending = false;
    m_hostState = HostState::Idle;
    m_reading = false;
    EnsureSysOpRecord(m_files, m_settings.sysOpName);
    if (m_events.status) m_events.status("Waiting for caller...", "");
}

// Key 0 is refused because ReadKey uses 0 for "no key". Keys typed beyond kLocalKeysAhead, or
// outside a local session, are dropped.
void HostSession::LocalKey(uint8_t key) {
    if (m_localSession && key != 0 && m_localKeys.size() < kLocalKeysAhead)
        m_localKeys.push_back(key);
}

// Goes straight to the Welcome state without WaitForCall, so no modem, EMSI offer or carrier is
// involved. Step applies neither the time limit nor the carrier check to a local session.
void HostSession::StartLocal(uint32_t ticks) {
    m_localKeys.clear();
    m_localSession = true;
    m_hostState = HostState::Local;
    m_routine = SessionState::Welcome;
    m_connectTime = ticks;
}

std::optional<HostMailCall> HostSession::TakeMailCall() {
    std::optional<HostMailCall> call = std::move(m_mailCall);
    // Moving from an optional leaves it engaged, so without the reset the same call would be
    // handed out again.
    m_mailCall.reset();
    return call;
}

// Hands out a waiting transfer once. The time left is worked out at this moment, not when the
// caller asked for the file. Step stays paused while m_transfer is set; after that m_settling
// holds the states back until the line has gone quiet, and clearing m_quietSince starts that
// measurement afresh.
std::optional<HostTransfer> HostSession::TakeTransfer(uint32_t ticks) {
    std::optional<HostTransfer> t = std::move(m_transfer);
    m_transfer.reset();
    if (t) {
        t->ticksLeft = RemainingTicks(ticks);
        m_settling = true;
        m_quietSince.reset();
    }
    return t;
}

// A local session writes to the display alone; otherwise the text goes to the line and the display
// both. Bytes meant only for the remote terminal go through m_line directly.
void HostSession::Send(std::string_view text) {
    if (m_hostState != HostState::Local) m_line.SendBytes(text);
    if (m_events.display) m_events.display(text);
}

// Takes at most one key and returns 0 when there is none, so a NUL byte from the line also counts
// as no key.
int HostSession::ReadKey() {
    int key = 0;
    if (m_localSession) {
        if (!m_localKeys.empty()) {
            key = m_localKeys.front();
            m_localKeys.pop_front();
        }
    } else if (m_line.CarrierPresent()) {
        key = m_line.ReadByte();
        if (key < 0) key = 0;
    }
    // Codes up to 26 are not echoed, which leaves CR and backspace to the line editor. While a
    // password is typed m_echoMask holds '*', and that is sent in place of the key.
    if (key > 26) {
        char echo = m_echoMask != 0 ? static_cast<char>(m_echoMask) : static_cast<char>(key);
        Send(std::string_view(&echo, 1));
    }
    return key;
}

// Handles one key of the open prompt. A line completes on CR or when it reaches its limit, so the
// 13th character of a 13-character prompt ends it without a CR. The state that opened the prompt
// sees complete on the next turn and has to clear the input itself.
void HostSession::RunLineEditor() {
    int key = ReadKey();
    // A line that filled its prompt completed by itself; the CR the caller types after
    // it ends that line, not the next prompt's.
    if (key != 0 && m_crEndsFullLine) {
        m_crEndsFullLine = false;
        if (key == kCr) key = 0;
    }
    // Kept even when the key does not enter the buffer; MessageTextState reads it to notice ESC
    // and to take the (A), (C) or (S) choice.
    m_input.lastKey = static_cast<uint8_t>(key);
    size_t bound = std::min<size_t>(m_input.limit, HostLineInput::kBufferSize - 1);
    if (m_input.buffer.size() >= bound) m_input.complete = true;
    if (key != 0 && m_input.buffer.size() < bound) {
        if (key == kCr) {
            m_input.complete = true;
        } else if (key == kBackspace) {
            // Nothing is sent for a backspace on an empty line, so the prompt's own text cannot be
            // rubbed out.
            if (!m_input.buffer.empty()) {
                Send("\b \b");
                m_input.buffer.pop_back();
            }
        } else {
            m_input.buffer += static_cast<char>(key);
            // Prompts of one character do not set the flag: a CR typed after their key is not
            // swallowed and counts at the next prompt.
            if (bound > 1 && m_input.buffer.size() >= bound) m_crEndsFullLine = true;
        }
    }
    if (m_input.buffer.size() >= bound) m_input.complete = true;
}

void HostSession::Prompt(std::string_view text, uint16_t limit) {
    Send(text);
    m_input.Start(limit);
}

// Compares whole minutes since the connect. With a limit of 30 a call still passes at 30 minutes
// and fails at 31; before the password is checked it fails at 2.
bool HostSession::TimeUp(uint32_t ticks) const {
    char text[9];
    platform::ElapsedRecord e = platform::ElapsedText(m_connectTime, ticks, text);
    int minutes = e.hours * 60 + e.minutes;
    // The log-on, up to the checked password, has two minutes; the call its own limit.
    if (!m_knownUser || !m_passwordChecked) return minutes > 1;
    return m_settings.minutesPerCall < minutes;
}

// Gives the ticks until TimeUp would first fail, 0 if it already does, and -1 when the session is
// not a remote one and has no limit.
long HostSession::RemainingTicks(uint32_t ticks) const {
    if (m_hostState != HostState::Remote) return -1;
    // The clock restarts at midnight, so the probed tick is wrapped the same way; the 64-bit sum
    // keeps the addition from overflowing.
    auto upAfter = [this, ticks](long span) {
        return TimeUp(
            static_cast<uint32_t>((ticks + static_cast<uint64_t>(span)) % platform::kTicksPerDay));
    };
    if (upAfter(0)) return 0;
    // The first tick the time check fails at, found by halving: the elapsed minutes
    // only grow, and by the limit's next minute counted in whole ticks they are past it.
    long low = 0;
    // The search keeps low at a span that still passes and high at one that fails, and stops when
    // they are neighbours. The check for 0 above makes the first low valid. With a limit of 30 the
    // first high is 31 minutes, which fails whatever part of the call is already used.
    long high =
        static_cast<long>(m_knownUser && m_passwordChecked ? m_settings.minutesPerCall + 1 : 2) *
        platform::kTicksPerMinute;
    while (low + 1 < high) {
        long mid = low + (high - low) / 2;
        (upAfter(mid) ? high : low) = mid;
    }
    return high;
}

// Without both conditions nothing is written, so a caller who gives a known name but not its
// password leaves that user's stored counters and flags as they were.
void HostSession::SaveIfLoggedOn() {
    if (m_knownUser && m_passwordChecked) SaveUser(m_files, m_user);
}

// Does not save, so Step runs SaveIfLoggedOn first. The user record and log-on flags stay in
// memory until WelcomeState clears them for the next session. The callEnded event comes last, when
// the session is already idle.
void HostSession::EndSession() {
    m_input.Clear();
    m_emsi.reset();
    m_hostState = HostState::Idle;
    m_answering = false;
    m_carrierSince.reset();
    m_localSession = false;
    m_localKeys.clear();
    m_settling = false;
    m_routine = SessionState::None;
    m_message.clear();
    if (m_events.callEnded) m_events.callEnded();
}

// Does one turn of work and returns without waiting. The time and carrier checks stand before the
// state call, so a state of a remote call does not run once its line is gone or its time is up.
void HostSession::Step(uint32_t ticks, std::time_t now) {
    m_ticks = ticks;
    if (!ModemStartUp(ticks)) return;
    bool carrier = m_line.CarrierPresent();
    // A mailer's session has no caller's time limit.
    bool mailer = m_hostState == HostState::Mail || m_routine == SessionState::EmsiOffer;
    if (carrier && m_hostState != HostState::Idle && m_hostState != HostState::Local && !mailer &&
        TimeUp(ticks)) {
        Send("\r\nTime Limit...\r\n");
        m_line.HangUp();
        m_line.DiscardInput();
        // Asked again after the hang-up, so that a carrier that has dropped ends the session in
        // this same turn through the block below.
        carrier = m_line.CarrierPresent();
    }
    if (!carrier && m_hostState != HostState::Idle && m_hostState != HostState::Fax &&
        !m_localSession) {
        m_line.DiscardInput();
        SaveIfLoggedOn();
        EndSession();
        return;
    }
    if (m_hostState == HostState::Idle) {
        m_routine = SessionState::None;
        WaitForCall(ticks);
        return;
    }
    // Fax and Mail have no states to run here. For Mail the carrier check above still ends the
    // session when the line drops.
    if (m_hostState != HostState::Remote && m_hostState != HostState::Local) return;
    // A transfer asked for and not yet taken: the session goes on only after it.
    if (m_transfer || !Settled(ticks)) return;
    // The state runs before the line editor: a prompt opened now can take its first key in this
    // turn, and a line completed now is acted on in the next.
    m_routine = Run(m_routine, ticks, now);
    // None is how a state ends the session. The record is saved after the hang-up but before
    // EndSession.
    if (m_routine == SessionState::None) {
        if (m_line.CarrierPresent() && !m_localSession) {
            m_line.HangUp();
            m_line.DiscardInput();
        }
        SaveIfLoggedOn();
        EndSession();
        return;
    }
    // The state may just have asked for a transfer; reading a key then could take a byte that
    // belongs to the transfer protocol.
    if (m_input.active && !m_transfer) RunLineEditor();
}

// Holds the session back after a transfer until the line has been silent for kSettleTicks. Every
// turn that hears a byte starts the silence again, so late protocol bytes are thrown away here and
// not taken as menu keys.
bool HostSession::Settled(uint32_t ticks) {
    if (!m_settling) return true;
    bool heard = false;
    while (m_line.ReadByte() >= 0) heard = true;  // the protocol's last bytes
    if (heard || !m_quietSince) m_quietSince = ticks;
    if (TicksSince(*m_quietSince, ticks) < kSettleTicks) return false;
    m_settling = false;
    return true;
}

// Returns false only during the settling time after activation, when Step must do nothing else.
// The strings stay due if a call gets in first: they go out on a later idle turn without a
// carrier.
bool HostSession::ModemStartUp(uint32_t ticks) {
    if (!m_initPending || m_hostState != HostState::Idle || m_answering) return true;
    // A program on the port has no modem to set up: its carrier is a call at once.
    if (m_line.DirectConnection() && m_line.CarrierPresent()) return true;
    char text[9];
    const platform::ElapsedRecord e = platform::ElapsedText(m_activation, ticks, text);
    if (e.seconds <= 2 && e.minutes == 0 && e.hours == 0) {
        // What the modem says meanwhile is kept for when the strings have gone out, so a
        // caller who rings now is answered then, not at a later ring.
        for (int line = 0; !m_early && line < kEarlyLinesPerTurn; ++line) {
            // Only a ring or a CONNECT is kept, and the loop stops at the first one; other lines
            // read here are dropped.
            std::optional<ModemLine> response = m_line.ReadModemResponse();
            if (!response) break;
            if (response->kind == ModemLine::Kind::Ring ||
                response->kind == ModemLine::Kind::Connect)
                m_early = std::move(response);
        }
        return false;
    }
    if (m_line.CarrierPresent()) return true;
    // Clears what the modem said before the init strings. An early ring is not lost by this, as
    // m_early already holds it for WaitForCall.
    m_line.DiscardInput();
    for (const std::string& init : m_settings.init) {
        if (init.empty()) continue;
        // The modem took a call by itself: the rest would reach the caller.
        if (m_line.CarrierPresent()) return true;
        m_line.SendModemCommand(init);
    }
    m_initPending = false;
    return true;
}

// Works in two phases. With m_answering false it looks for a ring or an unasked CONNECT; with it
// true it waits for the outcome of the answer. A carrier without a CONNECT is turned into one, so
// all calls enter through the same switch.
void HostSession::WaitForCall(uint32_t ticks) {
    const bool carrier = m_line.CarrierPresent();
    // A program on the port is a call by itself: its carrier stands for the CONNECT.
    const bool direct = m_line.DirectConnection() && carrier;
    // So is a carrier whose CONNECT never came (a modem that answered by itself and
    // says nothing, or whose words were lost), once it has lasted: the caller then
    // meets the log-on and its time limit instead of holding a board that waits.
    bool unannounced = false;
    // The time is taken on the first turn that sees the carrier and forgotten when it drops, so
    // brief blips do not add up to a call.
    if (!carrier || direct)
        m_carrierSince.reset();
    else if (!m_carrierSince)
        m_carrierSince = ticks;
    else
        unannounced = TicksSince(*m_carrierSince, ticks) >= kUnannouncedCallTicks;
    if (direct || unannounced) m_answering = true;
    std::optional<ModemLine> response;
    if (direct || unannounced)
        response = ModemLine{.kind = ModemLine::Kind::Connect, .text = "CARRIER"};
    else if (m_early)
        response = std::exchange(m_early, std::nullopt);
    else
        response = m_line.ReadModemResponse();
    if (!response) return;
    using Kind = ModemLine::Kind;
    auto status = [this, &response](std::string_view text) {
        if (m_events.status) m_events.status(text, response->text);
    };
    if (!m_answering) {
        if (response->kind == Kind::Ring) {
            status("Answering Modem");
            // A modem set to answer by itself (S0) may have done so at this ring: the
            // answer string would then reach the caller.
            if (!m_line.CarrierPresent()) {
                m_line.DiscardInput();
                m_line.SendModemCommand(m_settings.answer);
            }
            m_answering = true;
            return;
        }
        // A CONNECT unasked for: the modem answered by itself.
        if (response->kind != Kind::Connect) return;
    }
    switch (response->kind) {
        // While an answer is under way, either word means the attempt failed. The ring that says
        // so is used up here; the next one is answered.
        case Kind::NoCarrier:
        case Kind::Ring:
            m_line.DiscardInput();
            status("Waiting for caller...");
            m_answering = false;
            break;
        case Kind::Fax:
            status("FAX Call");
            m_hostState = HostState::Fax;
            break;
        case Kind::Connect:
            m_carrierSince.reset();
            // The time limit, the line time shown in menus and the EMSI clock all count from this
            // tick.
            m_connectTime = ticks;
            status("Caller Detected");
            m_hostState = HostState::Remote;
            m_routine = SessionState::Welcome;
            if (m_settings.mailer) {
                m_emsi = std::make_unique<emsi::EmsiAnswer>(*m_settings.mailer,
                                                            m_settings.mailPasswords);
                emsi::EmsiOutput out;
                // The handshake's clock starts at 0 here because EmsiOfferState passes it
                // milliseconds since m_connectTime. What goes to the line and what is shown
                // differ, so both are sent separately and not through Send.
                m_emsi->Start(0, out);
                m_line.SendBytes(out.send);
                if (m_events.display) m_events.display(out.show);
                m_routine = SessionState::EmsiOffer;
            }
            break;
        case Kind::Other:
            break;
    }
}

// Runs one turn of the given state and returns the state for the next turn. Returning the same
// state means it is still waiting or has more to do; None ends the session.
SessionState HostSession::Run(SessionState state, uint32_t ticks, std::time_t now) {
    switch (state) {
        case SessionState::None:
            return SessionState::None;
        case SessionState::EmsiOffer:
            return EmsiOfferState(ticks);
        case SessionState::MailSession:
            return SessionState::MailSession;
        case SessionState::Welcome:
            return WelcomeState(ticks);
        case SessionState::ProbeAnsi:
            return ProbeAnsiState(ticks);
        case SessionState::Name:
            return NameState(now);
        case SessionState::Password:
            return PasswordState();
        case SessionState::MainMenu:
            return MainMenuState();
        case SessionState::MessageHeader:
            return MessageHeaderState();
        case SessionState::MessageText:
            return MessageTextState(now);
        case SessionState::ReadMail:
            return ReadMailState();
        case SessionState::FileList:
            return FileListState();
        case SessionState::Download:
            return DownloadState();
        case SessionState::Upload:
            return UploadState();
    }
    return SessionState::None;
}

std::string HostSession::LineTimeText() const {
    char text[16] = "00:00:00";
    // Uses the tick Step stored in m_ticks, since the states that show menus are not all given the
    // time.
    platform::ElapsedText(m_connectTime, m_ticks, text);
    return text;
}

// Returns false for an unset name or when ShowMenuFile reports failure; callers then fall back on
// a built-in text. Before log-on the context holds no user, so a welcome file is shown without a
// record.
bool HostSession::ShowMenu(std::string_view name) {
    if (name.empty()) return false;
    HostLiveTexts live = m_events.liveTexts ? m_events.liveTexts() : HostLiveTexts{};
    MenuContext context{.directory = m_files.Directory(),
                        .user = m_knownUser ? &m_user.record : nullptr,
                        .ansi = m_ansi,
                        // A session at the keyboard has no line rate: CSPEED says "local".
                        .connectRate = m_localSession ? std::string() : live.connectRate,
                        .date = live.date,
                        .time = live.time,
                        .lineTime = LineTimeText()};
    return ShowMenuFile(context, name, [this](std::string_view bytes) { Send(bytes); });
}

// Changes only the ANSI bit: flags 0x0090 become 0x00B0 with ANSI and stay 0x0090 without. It has
// to run again after a user is found, because the record just read replaces the one set at the
// probe.
void HostSession::SetAnsiFlag() {
    m_user.record.pageLength = 24;
    if (m_ansi)
        m_user.record.flags |= kAnsiFlag;
    else
        m_user.record.flags &= static_cast<uint16_t>(~kAnsiFlag);
}

// Feeds the line's bytes to the EMSI answerer until it stops running, then goes by its result: a
// person gets the Welcome state, a mailer's session is handed over, and anything else ends the
// call.
SessionState HostSession::EmsiOfferState(uint32_t ticks) {
    if (!m_emsi) return SessionState::Welcome;
    // The clock runs at 18.2 ticks a second, so 182 ticks give 10000 ms. Multiplying first keeps
    // the fraction: one tick gives 54 ms.
    emsi::Millis now = static_cast<emsi::Millis>(TicksSince(m_connectTime, ticks)) * 10000 / 182;
    std::string bytes;
    // The bound is tested before reading, so no byte is taken and lost; the rest waits on the line
    // for the next turn.
    for (int b; bytes.size() < kEmsiReadChunk && (b = m_line.ReadByte()) >= 0;)
        bytes += static_cast<char>(b);
    emsi::EmsiOutput out;
    m_emsi->Receive({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, now, out);
    // The deadline is tested after the received bytes, so an answer that has arrived by this turn
    // is used before the time runs out.
    if (m_emsi->Running() && now >= m_emsi->Deadline()) m_emsi->Tick(now, out);
    if (!out.send.empty()) m_line.SendBytes(out.send);
    if (!out.show.empty() && m_events.display) m_events.display(out.show);
    if (out.discardInput) m_line.DiscardInput();
    std::unique_ptr<emsi::EmsiAnswer> answer;
    // Moved out of the member once finished, so the next states find no handshake while the result
    // can still be read here.
    if (!m_emsi->Running()) answer = std::move(m_emsi);
    if (!answer) return SessionState::EmsiOffer;
    switch (answer->Result()) {
        case emsi::HandshakeResult::Person:
            return SessionState::Welcome;
        case emsi::HandshakeResult::Session:
            m_hostState = HostState::Mail;
            m_mailCall = HostMailCall{*answer->Remote(), answer->Leftover()};
            if (m_events.status) m_events.status("Mail Session", "");
            return SessionState::MailSession;
        default:
            // A refused password, a mailer that stopped answering, a dropped line.
            return SessionState::None;
    }
}

// Wipes what the last session left in memory, including the log-on flags and the upload count. It
// must run before any other caller state, which both ways into a session see to.
SessionState HostSession::WelcomeState(uint32_t ticks) {
    m_user = CurrentUser{};
    m_knownUser = m_passwordChecked = m_newCaller = m_createdThisCall = false;
    m_menuShown = false;
    m_passwordTries = 0;
    m_readOffset = 0;
    m_moreMail = m_reading = m_messagesDeleted = false;
    m_uploaded = 0;
    if (m_localSession) {
        m_ansi = true;
        m_probeStart = ticks - kProbeTicks;
        return ProbeAnsiState(ticks);
    }
    // Old bytes go first, or they could be taken for the terminal's answer. The query asks for the
    // cursor position, and an ANSI terminal replies in a form like ESC[24;80R. It is sent past
    // Send so that it does not reach the board's display.
    m_line.DiscardInput();
    m_probeReply.clear();
    m_line.SendBytes("\x1b[6n");
    m_line.SendBytes(kBanner);
    if (m_events.display) m_events.display(kBanner);
    m_probeStart = ticks;
    return SessionState::ProbeAnsi;
}

SessionState HostSession::ProbeAnsiState(uint32_t ticks) {
    if (!m_localSession) {
        // Collects up to 128 bytes over several turns. The decision waits for the full probe time
        // even when the reply comes early, and any ESC[ in it counts as ANSI.
        for (int b; m_probeReply.size() < 128 && (b = m_line.ReadByte()) >= 0;)
            m_probeReply += static_cast<char>(b);
        if (TicksSince(m_probeStart, ticks) < kProbeTicks) return SessionState::ProbeAnsi;
        m_ansi = m_probeReply.find("\x1b[") != std::string::npos;
    }
    SetAnsiFlag();
    Send(kClear);
    if (!ShowMenu(m_settings.welcomeFile)) {
        if (m_ansi) Send("\x1b[1;37;44m");
        Send(Box(
            74,
            "  " + (m_settings.systemName.empty() ? std::string("Orvane") : m_settings.systemName) +
                " host mode"));
        if (m_ansi) Send("\x1b[0m");
    }
    m_input.Clear();
    m_nameTries = 0;
    return SessionState::Name;
}

SessionState HostSession::NameState(std::time_t now) {
    m_knownUser = false;
    if (!m_input.active) {
        m_login = UserRecord{};
        // The name field has 36 bytes, so 35 characters leave room for a closing NUL.
        Prompt("\r\n\r\n\r\nFirst & Last name:", 35);
        return SessionState::Name;
    }
    if (!m_input.complete) return SessionState::Name;
    // Counts every entry, but matters only for empty ones: the third empty line ends the session,
    // while a name of any length goes on to the look-up.
    ++m_nameTries;
    std::string name = std::string(ui::TrimRight(SqueezeBlanks(m_input.buffer)));
    name.resize(std::min<size_t>(name.size(), 35));
    m_input.Clear();
    if (name.empty()) return m_nameTries >= 3 ? SessionState::None : SessionState::Name;
    m_login.name = name;
    m_passwordTries = 0;
    m_passwordChecked = false;
    m_loginPassword.clear();
    m_newPassword.clear();
    Send("\r\n");
    // The callback lets the search send text to the caller while it runs. A found record has its
    // counters raised in memory only; they reach the disk when SaveIfLoggedOn finds the password
    // checked.
    if (FindUser(m_files, name, m_user, [this](std::string_view b) { Send(b); })) {
        m_newCaller = false;
        m_knownUser = true;
        UpdateCallCounters(m_user.record, now);
        SetAnsiFlag();
        return SessionState::MainMenu;
    }
    // When new callers are refused m_knownUser stays false, and MainMenuState sends the refusal
    // and ends the session.
    m_newCaller = true;
    if (m_settings.allowNewCallers) {
        Send("\r\nNew Caller...");
        // The record reaches the user file only with its password (PasswordState): a
        // caller who leaves before choosing one leaves nothing that locks his name.
        m_user = CurrentUser{.record = NewCallerRecord(name), .offset = -1};
        m_knownUser = true;
        m_createdThisCall = true;
        UpdateCallCounters(m_user.record, now);
        SetAnsiFlag();
    }
    return SessionState::MainMenu;
}

// Either takes the password for a record that has one or sets the first password of a record
// without one, typed twice. It does not judge a log-on password: it leaves it in m_loginPassword,
// and MainMenuState checks it and comes back here if it fails.
SessionState HostSession::PasswordState() {
    // Makes the mail check after log-on start at the first message.
    m_readOffset = 0;
    bool settingNew = m_user.record.passwordLength == 0 && !HasPasswordText(m_user.record);
    if (!m_input.active) {
        if (settingNew && !m_newPassword.empty())
            Prompt("\r\nEnter it again:", 12);
        else
            Prompt("\r\nEnter a PASSWORD (4 - 12 characters):", 12);
        m_echoMask = '*';
        return SessionState::Password;
    }
    if (!m_input.complete) return SessionState::Password;
    m_echoMask = 0;
    std::string typed = SqueezeBlanks(m_input.buffer);
    typed.resize(std::min(typed.size(), kPasswordLimit));
    m_input.Clear();
    m_passwordChecked = false;
    if (!settingNew) {
        ++m_passwordTries;
        m_loginPassword = typed;
        return SessionState::MainMenu;
    }
    // An empty m_newPassword means this was the first of the two entries. Too short an entry
    // counts as a try, so this loop also ends at the try limit in MainMenuState.
    if (m_newPassword.empty()) {
        if (typed.size() < static_cast<size_t>(kPasswordMinimum)) {
            ++m_passwordTries;
            Send("\r\nAt least 4 characters, please.");
            return SessionState::MainMenu;
        }
        m_newPassword = typed;
        return SessionState::Password;
    }
    // The entries are compared without regard to case, and the first one typed is the one stored.
    bool same = ui::EqualsIgnoringCase(typed, m_newPassword);
    std::string chosen = std::move(m_newPassword);
    m_newPassword.clear();
    if (!same) {
        ++m_passwordTries;
        Send("\r\nThe two entries differ.");
        return SessionState::MainMenu;
    }
    if (!SetPassword(m_user.record, chosen)) return SessionState::MainMenu;
    // Only a record new to the file is added here. One that already has a place there is written
    // by SaveIfLoggedOn at the end of the session.
    if (m_user.offset < 0 && !AddUser(m_files, m_user.record, m_user)) {
        Send("\r\nYour record could not be stored: please call again later.\r\n");
        return SessionState::None;
    }
    // Lets MainMenuState check the new password at once, without asking for it a third time.
    m_loginPassword = chosen;
    return SessionState::MainMenu;
}

// Applies its gates in order: new callers refused, too many tries, no password set, password not
// checked, mail still to read. Only past all of them is the menu drawn. Other states return here
// after their work, so the gates are passed again each time.
SessionState HostSession::MainMenuState() {
    if (!m_settings.allowNewCallers && m_newCaller) {
        Send("\r\nWe are not accepting new callers today...");
        return SessionState::None;
    }
    // Stands before CheckPassword, so once the count has passed the limit even a correct entry
    // does not get in.
    if (m_passwordTries > kPasswordEntries) {
        if (!m_localSession) Send("\r\nPassword error...\r\n");
        return SessionState::None;
    }
    bool noPassword = m_user.record.passwordLength == 0 && !HasPasswordText(m_user.record);
    if (noPassword) {
        // A record without a password is claimed only from the keyboard here or in the
        // call that created it; a remote caller never takes over such a record.
        if (!m_localSession && !m_createdThisCall) {
            Send(kNoPasswordYet);
            return SessionState::None;
        }
        return SessionState::Password;
    }
    if (!m_passwordChecked) {
        // NameState has emptied m_loginPassword, so it is PasswordState that supplies the one
        // checked here; success starts the mail scan.
        if (!CheckPassword(m_user.record, m_loginPassword)) return SessionState::Password;
        m_messagesDeleted = false;
        m_moreMail = false;
        m_passwordChecked = true;
        Send("\r\f\rChecking for mail addressed to you");
        m_reading = true;
        return SessionState::ReadMail;
    }
    // ReadMailState returns here after each message it has shown; this sends the caller back until
    // the end of the message file is reached.
    if (m_moreMail) {
        m_reading = true;
        return SessionState::ReadMail;
    }
    if (!m_input.active) {
        // Drawn once for each prompt: a key that chooses nothing only asks again, so
        // junk on the line costs its echo and no menus.
        if (!m_menuShown) {
            ShowMainMenu();
            m_menuShown = true;
            // What came in while the menu went out was typed before the caller saw it;
            // the prompt goes out only after that, so an answer to it is kept however
            // late this turn gets here.
            if (!m_localSession) m_line.DiscardInput();
            Send("\rEnter choice:");
        }
        // Two characters leave room for a letter and its CR. A second letter also completes the
        // line, but only the first one counts.
        m_input.Start(2);
        return SessionState::MainMenu;
    }
    if (!m_input.complete) return SessionState::MainMenu;
    char key = m_input.buffer.empty() ? '\r' : ui::ToUpper(m_input.buffer.front());
    m_input.Clear();
    return MenuChoice(key);
}

void HostSession::ShowMainMenu() {
    if (!ShowMenu(m_settings.mainMenuFile)) {
        Send(kClear);
        if (m_ansi) Send("\x1b[1;37;44m");
        Send(BuiltInMainMenu());
        if (m_ansi) Send("\x1b[m");
    }
}

SessionState HostSession::MenuChoice(char key) {
    // A choice that shows something else draws the menu again afterwards; paging the
    // SysOp and keys that choose nothing leave it standing.
    if (std::string_view("GCEFRDUA").find(key) != std::string_view::npos) m_menuShown = false;
    switch (key) {
        case 'G':
            // Messages marked as deleted are packed away when the caller leaves with G, and only
            // if this session marked one.
            if (m_messagesDeleted) PackMessages(m_files);
            if (m_localSession) return SessionState::None;
            if (!ShowMenu(m_settings.logoffFile)) {
                Send(kAboutText);
                Send("\r\nHanging up modem...\r\n");
            }
            // Saved before the hang-up, while the session still holds the checked user.
            SaveIfLoggedOn();
            m_line.HangUp();
            return SessionState::None;
        case 'C':
        case 'E':
            // C and E share this set-up. C skips the header prompts, so SaveMessage finds both
            // fields empty and fills in the SysOp and "Comment".
            m_header = MessageHeader{};
            m_banner = key == 'C' ? 1 : 2;
            m_choicePending = false;
            m_headerTo = true;
            m_message.clear();
            m_message.reserve(kMessageBufferSize);
            return key == 'C' ? SessionState::MessageText : SessionState::MessageHeader;
        case 'F':
            m_fileListPending = true;
            m_fileListAt = 0;
            return SessionState::FileList;
        case 'R':
            Send("\r\f\r");
            m_reading = true;
            return SessionState::ReadMail;
        case 'D':
            return SessionState::Download;
        case 'U':
            // Counts bytes received over the whole call, so several uploads share one quota; a
            // quota of 0 refuses all of them.
            if (m_uploaded >= m_settings.uploadQuota) {
                Send("\r\nYour upload limit for this call is reached.\r\n");
                return SessionState::MainMenu;
            }
            // Left-over descriptions and an old receive log must go first, or UploadState would
            // count and import them with the new upload.
            platform::DosDelete(m_files.PathOf(kUploadDescriptions));
            platform::DosDelete(m_files.PathOf(kReceiveLog));
            m_uploadPromptName = true;
            m_uploadStep = false;
            m_receiveDue = false;
            return SessionState::Upload;
        case 'P':
            if (m_events.page) m_events.page(m_settings.pageBeeps ? 3 : 2);
            return SessionState::MainMenu;
        case 'A':
            if (!ShowMenu(m_settings.aboutFile)) Send(kAboutText);
            Send("\r\n Press <CR> to continue");
            // MainMenuState reads the reply as a menu choice. CR chooses nothing and the menu is
            // drawn next, while a letter such as F goes straight to the file list.
            m_input.Start(2);
            return SessionState::MainMenu;
        default:
            return SessionState::MainMenu;
    }
}

// Asks for two lines in one state, with m_headerTo telling which is due. An empty line at either
// prompt goes straight to the text, and SaveMessage fills in what is missing.
SessionState HostSession::MessageHeaderState() {
    if (!m_input.active) {
        if (m_headerTo)
            Prompt("\r\nWho to?:", 30);
        else
            Prompt("\r\nSubject:", 35);
        return SessionState::MessageHeader;
    }
    if (!m_input.complete) return SessionState::MessageHeader;
    std::string line = m_input.buffer.substr(0, 35);
    m_input.Clear();
    if (line.empty()) return SessionState::MessageText;
    if (m_headerTo) {
        m_header.to = line;
        m_headerTo = false;
        return SessionState::MessageHeader;
    }
    m_header.subject = line;
    return SessionState::MessageText;
}

// Collects the body line by line until ESC or the size limit, then waits for a choice of (A), (C)
// or (S) in the m_choicePending half.
SessionState HostSession::MessageTextState(std::time_t now) {
    if (m_choicePending) {
        // The first turn reads a key directly; later ones use the key the line editor stored. The
        // buffer is emptied every turn, because an editor limited to one character would otherwise
        // stay full and take no further key.
        int key = m_input.active ? m_input.lastKey : ReadKey();
        if (!m_input.active) m_input.Start(1);
        m_input.buffer.clear();
        m_input.complete = false;
        switch (ui::ToUpper(static_cast<char>(key))) {
            case 'A':
                m_input.Clear();
                m_message.clear();
                m_choicePending = false;
                return SessionState::MainMenu;
            case 'C':
                m_input.Clear();
                m_choicePending = false;
                return SessionState::MessageText;
            case 'S':
                m_input.Clear();
                return SaveMessage(now);
            default:
                return SessionState::MessageText;
        }
    }
    if (!m_input.active) {
        if (m_banner == 1) Send("\r\f\rComment to SysOp\r\n \"ESC\" key for Menu.\r\n\r\n");
        if (m_banner == 2) Send("\r\f\rEnter message text\r\n \"ESC\" key for Menu.\r\n\r\n");
        m_banner = 0;
        Prompt("\r\n> ", 75);
        return SessionState::MessageText;
    }
    // ESC ends the line without a CR. It has also entered the buffer, so the line is cut in front
    // of it: "HELLO" and ESC adds just "HELLO". Other lines get a single CR, including those
    // completed by reaching 75 characters.
    bool escape = m_input.lastKey == kEsc;
    if (!m_input.complete && !escape) return SessionState::MessageText;
    std::string line = m_input.buffer;
    if (escape)
        line = line.substr(0, line.find('\x1b'));
    else
        line += '\r';
    // With 30700 characters stored 19 are left, so a 40-character line is cut to 19 and the choice
    // is offered. The inner min keeps the subtraction from going below zero.
    size_t room = kMessageBodyLimit - std::min(m_message.size(), kMessageBodyLimit);
    bool full = line.size() > room;
    m_message += line.substr(0, room);
    m_input.Clear();
    if (escape || full || m_message.size() >= kMessageBodyLimit) {
        Send("\r\n (A)bort, (C)ontinue, (S)ave ");
        m_choicePending = true;
    }
    return SessionState::MessageText;
}

// Fills the blanks of the header and stores the message. The sender comes from the logged-on
// record, so the caller has no say in it.
SessionState HostSession::SaveMessage(std::time_t now) {
    m_choicePending = false;
    m_header.time = static_cast<uint32_t>(now);
    m_header.flags = 0;
    m_header.from = m_user.record.name;
    if (m_header.to.empty()) m_header.to = m_settings.sysOpName;
    if (m_header.subject.empty()) m_header.subject = "Comment";
    AppendMessage(m_files, m_header, m_message);
    m_message.clear();
    return SessionState::MainMenu;
}

// While m_reading is set it looks at one message a turn and sends a dot for each it passes over,
// so Step can check time and carrier during a long scan. Once a message is shown, the other half
// handles its prompt.
SessionState HostSession::ReadMailState() {
    if (m_reading) {
        m_moreMail = false;
        // Remembered because m_readOffset moves on to the next message before the caller can
        // choose (D).
        m_shownOffset = m_readOffset;
        std::optional<StoredMessage> msg = ReadMessage(m_files, m_readOffset);
        // At the end the offset returns to 0, so a later R starts from the first message again,
        // and m_moreMail stays false so the hub shows the menu.
        if (!msg) {
            m_readOffset = 0;
            m_reading = false;
            return SessionState::MainMenu;
        }
        m_moreMail = true;
        // The next header follows the body directly: a 5-byte message at 0 puts it at 0 + 128 + 5
        // = 133.
        m_readOffset += static_cast<long>(kMessageHeaderSize + msg->body.size());
        if (msg->header.Deleted() || !ui::EqualsIgnoringCase(msg->header.to, m_user.record.name)) {
            Send(".");
            return SessionState::ReadMail;
        }
        std::time_t when = msg->header.time;
        std::tm tm{};
        localtime_r(&when, &tm);
        char date[40];
        std::snprintf(date, sizeof date, " %02d/%02d/%02d  %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_year % 100, tm.tm_hour, tm.tm_min);
        Send("\r\f\r\nFrom:" + msg->header.from + "\r\n  To:" + msg->header.to +
             "\r\nSubj:" + msg->header.subject + "\r\nDate:" + date);
        Send("\r\n--------------------------------------------------------------------\r\n");
        std::string body;
        for (char c : msg->body) {
            body += c;
            // Bodies hold a bare CR at each line end; the line feed is added only for showing.
            if (c == '\r') body += '\n';
        }
        Send(body);
        Prompt("\r\nPress (D)elete Msg, <CR> to continue", 1);
        m_reading = false;
        return SessionState::ReadMail;
    }
    if (!m_input.active) {
        Prompt("\r\nPress (D)elete Msg, <CR> to continue", 1);
        return SessionState::ReadMail;
    }
    if (!m_input.complete) return SessionState::ReadMail;
    char key = m_input.buffer.empty() ? '\r' : ui::ToUpper(m_input.buffer.front());
    m_input.Clear();
    if (key == '\r') return SessionState::MainMenu;
    if (key == 'D') {
        // Packing waits until G, because the scan goes on from m_readOffset, which must remain the
        // position of a header.
        if (MarkMessageDeleted(m_files, m_shownOffset)) m_messagesDeleted = true;
        return SessionState::MainMenu;
    }
    // Any other key leaves no prompt open, so the next turn asks again.
    return SessionState::ReadMail;
}

// Sends kFileListPage entries a turn and then returns to itself, which lets Step check the time
// limit and carrier between pages. Removed records are passed over without counting, so a page
// holds only shown files.
SessionState HostSession::FileListState() {
    if (m_fileListPending) {
        int sent = 0;
        std::string out;
        for (; sent < kFileListPage; ++m_fileListAt) {
            std::optional<FileRecord> file = ReadFileRecord(m_files, m_fileListAt);
            if (!file) {
                m_fileListPending = false;
                break;
            }
            if (file->Removed()) continue;
            out += FileListEntry(*file);
            ++sent;
        }
        Send(out);
        if (m_fileListPending) return SessionState::FileList;
        Prompt("\r\nPress <CR> to continue", 1);
        return SessionState::FileList;
    }
    if (!m_input.active) {
        Prompt("\r\nPress <CR> to continue", 1);
        return SessionState::FileList;
    }
    if (!m_input.complete) return SessionState::FileList;
    // CR leaves the buffer empty, while any other key fills the one-character line and leads to
    // the prompt again.
    bool cr = m_input.buffer.empty();
    m_input.Clear();
    return cr ? SessionState::MainMenu : SessionState::FileList;
}

SessionState HostSession::DownloadState() {
    if (!m_input.active) {
        Prompt("\r\nEnter filename:", 13);
        return SessionState::Download;
    }
    if (!m_input.complete) return SessionState::Download;
    std::string name = std::string(ui::TrimRight(ui::TrimLeft(m_input.buffer)));
    m_input.Clear();
    if (name.empty()) return SessionState::MainMenu;
    std::optional<FoundFile> found = FindFile(m_files, name);
    // Offered files in the area's files path, uploads where they were received.
    std::string path =
        found ? FilePathOf(m_files, found->record, m_settings.downloadDir) : std::string();
    // A name not in the records and a record whose file is gone give the same answer.
    if (path.empty() || !platform::DosFileExists(path)) {
        Send("\r\nFilename not found\r\n");
        return SessionState::MainMenu;
    }
    // This only asks for the transfer. Step runs no further state until TakeTransfer has collected
    // it and the line has settled; the caller then returns to the menu.
    m_transfer = HostTransfer{.kind = HostTransfer::Kind::Send, .path = path};
    return SessionState::MainMenu;
}

// A name is taken if the file records list it or if it exists in the upload directory or the first
// area's files path.
bool HostSession::UploadNameTaken(const std::string& name) {
    if (FindFile(m_files, name)) return true;
    // A file already in place, under any letter case, stays as it is.
    std::optional<FileAreaRecord> area = FirstFileArea(m_files, m_settings.downloadDir);
    for (const std::string& dir :
         {UploadDirectory(m_files, m_settings.downloadDir),
          area ? platform::ResolveDosPath(area->filesPath) : std::string()}) {
        if (dir.empty()) continue;
        std::string path = platform::MatchExistingCase(platform::PathInside(dir, name));
        std::error_code ec;
        // The link itself is examined, so a dangling link also counts as taken. A failed look-up
        // does too, because only a clear "not found" lets the name through.
        if (std::filesystem::symlink_status(path, ec).type() !=
            std::filesystem::file_type::not_found)
            return true;
    }
    return false;
}

// Asks for name and description in turn until an empty line, then requests the transfer, and on
// the first turn after it counts and imports what came. m_uploadStep marks the part after the
// prompts, and m_receiveDue the one turn in it that asks for the transfer.
SessionState HostSession::UploadState() {
    if (m_uploadStep) {
        if (m_receiveDue) {
            std::string dir = UploadDirectory(m_files, m_settings.downloadDir);
            std::error_code ec;
            std::filesystem::create_directory(dir, ec);
            Send("\r\nReady to receive using ZMODEM\r\n");
            // The quota passed on is what remains: with 10 MB allowed and 3 MB received, 7 MB. The
            // min keeps the unsigned difference from wrapping.
            m_transfer = HostTransfer{
                .kind = HostTransfer::Kind::Receive,
                .path = dir,
                .quota = m_settings.uploadQuota - std::min(m_uploaded, m_settings.uploadQuota)};
            m_receiveDue = false;
            return SessionState::Upload;
        }
        // A negative count adds nothing; a plain cast would turn it into a huge one.
        m_uploaded += static_cast<uint64_t>(std::max<int64_t>(0, ReceivedBytes(m_files)));
        ImportUploads(m_files, m_settings.downloadDir);
        m_uploadStep = false;
        return SessionState::MainMenu;
    }
    if (!m_input.active) {
        if (m_uploadPromptName)
            Prompt("\r\nEnter filename:", 13);
        else
            Prompt("\r\nDecsribe:", 450);
        return SessionState::Upload;
    }
    if (!m_input.complete) return SessionState::Upload;
    std::string text = m_input.buffer;
    m_input.Clear();
    if (text.empty()) {
        m_receiveDue = true;
        m_uploadStep = true;
        return SessionState::Upload;
    }
    std::string entry;
    if (m_uploadPromptName) {
        std::string name = ui::StrUpper(platform::PlainFileName(text));
        // A refused name leads back to the menu without a transfer; descriptions written so far
        // are deleted when U is chosen again.
        if (name.empty() || UploadNameTaken(name)) {
            Send("\r\nThis filename exists in the data base already\r\n");
            return SessionState::MainMenu;
        }
        entry = "\r\nFILENAME: " + name;
    } else {
        // Control characters are left out because the entry itself uses CR, LF and a closing 0x01
        // as marks.
        std::string printable;
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x20) printable += c;
        entry = "\r\nFILEDESC: " + printable + '\x01';
    }
    std::string udesc = m_files.PathOf(kUploadDescriptions);
    platform::DosFile file = platform::DosFile::Open(udesc, platform::DosAccess::ReadWrite);
    if (!file.IsOpen()) file = platform::DosFile::Create(udesc);
    if (!file.IsOpen()) return SessionState::MainMenu;
    if (AppendChecked(file, {reinterpret_cast<const uint8_t*>(entry.data()), entry.size()}) < 0)
        return SessionState::MainMenu;
    // Switches between name and description only after the entry has been stored, so each FILEDESC
    // line follows the FILENAME it belongs to.
    m_uploadPromptName = !m_uploadPromptName;
    return SessionState::Upload;
}

}  // namespace ov::host
