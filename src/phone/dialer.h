#pragma once
// The dialer: calls the current phone entry and redials it until the modem reports a
// connection or the user stops it. It is a step machine: the main loop calls Step once
// a turn while dialling is active; each step looks at the clock and at the modem's
// latest response and says what the dialog should show. It reaches the modem only
// through DialerModem and the rest of the program only through DialerSession, so the
// whole machine runs against any line (a scripted modem in the tests).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "config/parameter_record.h"
#include "phone/phone_entry.h"
#include "serial/line_settings.h"

namespace ov::phone {

// The modem's result strings, in the order they are tested.
enum class ModemResult {
    None,
    Ring,
    NoCarrier,
    Error,
    NoDialTone,
    Busy,
    NoAnswer,
    Voice,
    Connect1,
    Connect2,
    Fcon
};

struct DialResponse {
    ModemResult which = ModemResult::None;
    std::string text;  // the received text from the matched string on (at most 40)
};

// The modem as the dialer uses it. Each member is bound to the modem-control or
// serial-channel function of the same name.
struct DialerModem {
    std::function<void(const std::string& command)> SendModemCommand;  // text + terminator
    std::function<DialResponse()> ReadModemResponse;  // which == None: nothing recognised
    std::function<int()> ReceiveCount;                // bytes received and not yet read
    std::function<void()> FlushReceive;   // the driver's queue and what it still delivers
    std::function<void()> ResetHistory;   // the receive history
    std::function<int()> CarrierPresent;  // 0x80 with carrier
    std::function<uint32_t()> TickCount;
    std::function<void(int ticks)> TickDelay;
};

// The dialer's modem on the program's serial channel: the modem control's command
// sender and response reader, the channel's flush, history and carrier, the tick clock.
DialerModem ChannelDialerModem();

// What a connection asks of the rest of the program. Empty members do nothing.
struct DialerSession {
    std::function<void()> ResetTerminalAttributes;
    std::function<void()> RestoreMainWindow;  // focus, activate, raise
    std::function<void(const std::string&)> RunMacro;
    // Opens the entry's capture file: the name is data (its variables are filled in),
    // never a command text, whatever the entry holds.
    std::function<void(const std::string&)> OpenCapture;
    std::function<void()> ClearScreen;  // the main window's command 75
    std::function<void()> Beep;
};

// The dial wait in seconds: the record's byte read as 0..255.
int DialWaitSeconds(const config::ParameterRecord& prm);

// The L.D. filter: the first non-empty dial modifier whose search text (before its
// first blank) occurs in number gives the remainder after that occurrence and the
// replacement (after the blank). {number, ""} when none matches.
std::pair<std::string, std::string> ApplyLdFilter(const std::string& number,
                                                  const config::ParameterRecord& prm);
// Prefix (the entry's, else the modem's), replacement, number and the modem's suffix;
// at most 79 characters.
std::string BuildDialString(const PhoneEntry& entry, const config::ParameterRecord& prm);

// The entry a manual dial calls: a fresh entry (no password, alias, ID, script or
// flags of any other entry) with the number, "Manual dial" and capture name "Manual".
PhoneEntry ManualEntry(const std::string& number, int yearsSince1900);
bool IsManualEntry(const PhoneEntry& entry);

// Prepares the dial of the current entry: unless it has its own port, its port
// becomes the program's; returns the line settings to open the port with.
serial::LineSettings PrepareDialStart(PhoneEntry& entry, const config::ParameterRecord& prm);

struct StepReport {
    bool redialed = false;      // a new attempt was made (tries changed)
    bool timerChanged = false;  // a new second: show timerSeconds
    int timerSeconds = 0;
    bool resultShown = false;  // a modem result arrived: show tries and resultText
    std::string resultText;
    bool connected = false;  // the call connected: the dialog closes
};

class Dialer {
public:
    Dialer(DialerModem modem, DialerSession session);

    // Starts dialling the current entry: tries := 0, the first attempt.
    void Start();
    StepReport Step();
    // Abort, wait a second, dial again (tries keeps counting).
    void Cycle();
    // Sends the abort string after flushing what was received.
    void AbortDial();

    int Tries() const { return m_tries; }
    const std::string& DialString() const { return m_dialString; }
    ModemResult LastResult() const { return m_lastResult; }

private:
    void DialOnce();
    void ConnectionSteps();

    DialerModem m_modem;
    DialerSession m_session;
    int m_tries = 0;
    uint32_t m_dialStart = 0;
    int m_lastSecond = -1;
    std::string m_dialString;
    ModemResult m_lastResult = ModemResult::None;
};

}  // namespace ov::phone
