/*
 * Dials the current phone entry over and over until a connection is made, reaching the modem and
 * the rest of the program through function objects. Start sends the first dial command, after
 * which each Step compares the clock with the dial wait, reads at most one modem response, and
 * redials or finishes. A connect message first runs the connection steps, which date the directory
 * entry, open the call in the call log and arm the automatic logins. The entry and settings are
 * shared through Phone() and the parameter record, and are read again for each attempt, so changes
 * take effect at the next redial.
 */
#include "phone/dialer.h"

#include "phone/call_log.h"
#include "phone/phone_directory.h"
#include "platform/clock.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"
#include "session/run_state.h"
#include "ui/text_util.h"

namespace ov::phone {

namespace {

namespace fld = config::fld;

constexpr size_t kMaxDialString = 79;
// Both pauses are in clock ticks, about 18 to the second.
constexpr int kConnectPause = 36;
constexpr int kCyclePause = 18;

// Calling an empty std::function throws, so this test is what makes the session's members
// optional.
void Call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

DialerModem ChannelDialerModem() {
    DialerModem m;
    m.SendModemCommand = [](const std::string& text) { serial::SendModemCommand(text); };
    m.ReadModemResponse = [] {
        // The modem control's results run from Ring to +FCON, as ours do after None.
        static_assert(static_cast<int>(serial::ModemResult::kRing) == 0 &&
                      static_cast<int>(ModemResult::Ring) == 1 &&
                      static_cast<int>(serial::ModemResult::kFcon) ==
                          static_cast<int>(ModemResult::Fcon) - 1);
        const serial::ModemResponse* response = serial::ReadModemResponse();
        // Handled before the conversion, because the + 1 below only fits the run from Ring to
        // +FCON: kRing, 0 there, becomes Ring, 1 here.
        if (!response || response->result == serial::ModemResult::kNone) return DialResponse{};
        return DialResponse{
            .which = static_cast<ModemResult>(static_cast<int>(response->result) + 1),
            .text = response->text};
    };
    m.ReceiveCount = [] { return serial::ReceiveCount(); };
    m.FlushReceive = [] { serial::FlushReceive(); };
    m.ResetHistory = [] { serial::ResetHistory(); };
    m.CarrierPresent = [] { return serial::CarrierPresent(); };
    m.TickCount = [] { return platform::TickCount(); };
    m.TickDelay = [](int ticks) { platform::TickDelay(ticks); };
    return m;
}

int DialWaitSeconds(const config::ParameterRecord& prm) { return prm.Byte(fld::kDialWait); }

std::pair<std::string, std::string> ApplyLdFilter(const std::string& number,
                                                  const config::ParameterRecord& prm) {
    // The first match in table order wins. With the modifier "1415 9", the number "14155550100"
    // gives the remainder "5550100" and the replacement "9". Whatever stood before the match is
    // dropped with it.
    for (uint32_t i = 0; i < fld::kDialModifiers.count; ++i) {
        const std::string modifier = prm.Text(fld::kDialModifiers[i]);
        if (modifier.empty()) continue;
        const size_t blank = modifier.find(' ');
        const std::string search = modifier.substr(0, blank);
        const std::string replacement =
            blank == std::string::npos ? "" : modifier.substr(blank + 1);
        // A modifier that begins with a blank has no search text. An empty search would be found
        // at the start of every number and end the loop there.
        if (search.empty()) continue;
        const size_t at = number.find(search);
        if (at != std::string::npos) return {number.substr(at + search.size()), replacement};
    }
    return {number, ""};
}

std::string BuildDialString(const PhoneEntry& entry, const config::ParameterRecord& prm) {
    std::string remainder = entry.phoneNumber;
    std::string replacement;
    if (entry.Has(kFlagLdFilter)) std::tie(remainder, replacement) = ApplyLdFilter(remainder, prm);
    std::string result(ui::TrimLeft(entry.dialPrefix));
    if (result.empty()) result = ui::TrimLeft(prm.Text(fld::kModemDialPrefix));
    // Leading blanks are trimmed from each part but the suffix, so "ATDT" and " 555-0100" join as
    // "ATDT555-0100".
    result += ui::TrimLeft(replacement);
    result += ui::TrimLeft(remainder);
    result += prm.Text(fld::kModemDialSuffix);
    // The cut falls at the end, so an overlong string loses its suffix first and then the tail of
    // the number.
    if (result.size() > kMaxDialString) result.resize(kMaxDialString);
    return result;
}

PhoneEntry ManualEntry(const std::string& number, int yearsSince1900) {
    PhoneEntry e = NewEntry(yearsSince1900);
    e.phoneNumber = number.substr(0, kPhoneNumberSize);
    // This name is the only mark of a manual dial: IsManualEntry searches for the same text, so
    // the two must change together.
    e.systemName = "Manual dial";
    e.captureFile = "Manual";
    return e;
}

bool IsManualEntry(const PhoneEntry& entry) {
    return entry.systemName.find("Manual dial") != std::string::npos;
}

serial::LineSettings PrepareDialStart(PhoneEntry& entry, const config::ParameterRecord& prm) {
    // Changes the caller's entry as well as the settings, so the entry shows the port that is
    // really used.
    if (!entry.Has(kFlagOwnPort)) entry.port = static_cast<uint8_t>(prm.Word(fld::kPortNumber));
    serial::LineSettings settings;
    // Loaded first as a base, over which the entry's port, rate and line control are then laid.
    serial::LoadLineSettings(settings);
    serial::ControlByteToLineSettings(
        {.port = entry.port, .rate = entry.baudIndex, .lineControl = entry.lineControl}, settings);
    return settings;
}

Dialer::Dialer(DialerModem modem, DialerSession session)
    : m_modem(std::move(modem)), m_session(std::move(session)) {}

void Dialer::Start() {
    m_tries = 0;
    m_dialString = BuildDialString(Phone().current, config::Prm());
    DialOnce();
}

void Dialer::DialOnce() {
    ++m_tries;
    // Emptied before the command goes out, so an answer to the previous attempt is not taken for
    // an answer to this one.
    m_modem.FlushReceive();
    m_modem.ResetHistory();
    m_dialString = BuildDialString(Phone().current, config::Prm());
    m_modem.SendModemCommand(m_dialString);
    m_dialStart = m_modem.TickCount();
    // No elapsed second equals -1, so the next Step always reports the timer unless it redials
    // first.
    m_lastSecond = -1;
}

void Dialer::AbortDial() {
    m_modem.FlushReceive();
    m_modem.ResetHistory();
    m_modem.SendModemCommand(config::Prm().Text(fld::kModemAbort));
}

void Dialer::Cycle() {
    // The modem's answer to the abort string arrives during the delay and is thrown away by the
    // flush in DialOnce.
    AbortDial();
    m_modem.TickDelay(kCyclePause);
    DialOnce();
}

StepReport Dialer::Step() {
    StepReport report;
    char text[16];
    const platform::ElapsedRecord elapsed =
        platform::ElapsedText(m_dialStart, m_modem.TickCount(), text);
    const int seconds = elapsed.hours * 3600 + elapsed.minutes * 60 + elapsed.seconds;
    const int dialWait = DialWaitSeconds(config::Prm());
    // The wait must be exceeded, not just reached: with 45 seconds the timer runs from 45 down to
    // 0 and the redial comes at second 46.
    if (dialWait < seconds) {
        DialOnce();
        report.redialed = true;
        return report;
    }
    // The timer moves once a second, and with it the look at the modem's responses.
    // A line the modem has sent is read at once, so a result is acted on the moment it
    // arrives and what follows it stays unread.
    if (elapsed.seconds != m_lastSecond) {
        m_lastSecond = elapsed.seconds;
        report.timerChanged = true;
        // Without a ReceiveCount function the modem is looked at only when the second changes.
        report.timerSeconds = dialWait - seconds;
    } else if (!m_modem.ReceiveCount || m_modem.ReceiveCount() == 0) {
        return report;
    }

    const DialResponse response = m_modem.ReadModemResponse();
    if (response.which == ModemResult::None) return report;
    m_lastResult = response.which;
    report.resultShown = true;
    report.resultText = response.text;
    // Only these two results redial at once. Others, such as no answer or voice, are shown while
    // the attempt runs on until the dial wait is over.
    if (response.which == ModemResult::Busy || response.which == ModemResult::NoCarrier) {
        DialOnce();
        report.redialed = true;
        return report;
    }
    const bool connection =
        response.which == ModemResult::Connect1 || response.which == ModemResult::Connect2;
    // Must precede the carrier test, since these steps give a modem time to raise its carrier
    // after the connect message.
    if (connection) ConnectionSteps();
    if (m_modem.CarrierPresent()) {
        // Replaces the start noted in the connection steps, so the wait for the carrier is not
        // counted as time on line.
        Phone().onlineStart = m_modem.TickCount();
        Call(m_session.ClearScreen);
        Call(m_session.RestoreMainWindow);
        Call(m_session.Beep);
        report.connected = true;
    } else if (connection) {
        // The far end hung up during the connection steps: the call is over (the call
        // log has it once the carrier drop is seen) and nothing is redialled.
        report.connected = true;
    }
    return report;
}

void Dialer::ConnectionSteps() {
    PhoneState& phone = Phone();
    config::ParameterRecord& prm = config::Prm();
    Call(m_session.ResetTerminalAttributes);
    // The directory is opened last, only when the call is neither a script's nor a manual dial. If
    // it cannot be opened, the call is logged without being charged to the entry.
    const bool fromDirectory =
        !session::State().scriptRunning && !IsManualEntry(phone.current) && OpenPhoneDirectory();
    if (fromDirectory) {
        // Set before the copies are taken: WriteCallLogAt writes the copied entry back when the
        // call ends and would otherwise restore the old date.
        phone.current.lastDate = static_cast<uint32_t>(phone.now());
        const int slot = phone.header.currentIndex;
        StoreEntryInBlock(slot);
        WriteEntryToFile(slot);
        phone.copies = {.entry = phone.current,
                        .header = phone.header,
                        .path = prm.Text(fld::kPhoneDirectoryFile)};
        ReleaseDirectory();
    }
    // Follows the copying because it keeps the copies of a charged call and clears them for any
    // other.
    NoteDialerConnect(m_modem.TickCount(), fromDirectory);
    // Up to two seconds for the carrier, which a modem raises with its connect message.
    for (int tick = 0; tick < kConnectPause && !m_modem.CarrierPresent(); ++tick)
        m_modem.TickDelay(1);
    Call(m_session.RestoreMainWindow);

    const bool recording = prm.Byte(fld::kScriptRecording) != 0;
    // Both are switched off first so that nothing carries over from the last call, then armed only
    // if the entry asks for it and no script is being recorded.
    prm.SetByte(fld::kAutoLoginArmed, 0);
    prm.SetByte(fld::kEmsiReplyAllowed, 0);
    if (phone.current.Has(kFlagIemsi) && !recording) prm.SetByte(fld::kEmsiReplyAllowed, 1);
    if (phone.current.Has(kFlagAutoLogin) && !recording) prm.SetByte(fld::kAutoLoginArmed, 1);
    // Clearing the progress marks lets each call's login begin from its first step.
    prm.SetByte(fld::kAutoLoginReplyPending, 0);
    prm.SetByte(fld::kAutoLoginNameSent, 0);
    prm.SetByte(fld::kAutoLoginPasswordSent, 0);
    if (phone.current.Has(kFlagCapture) && m_session.OpenCapture)
        m_session.OpenCapture(phone.current.captureFile);
}

}  // namespace ov::phone
