#pragma once
// Modem control: command strings in their notation ("^" control letters, "~" and
// grave-accent pauses) sent through the channel, the setup and init strings, hanging
// up, the on-line repair question, reading the modem's responses and the connection
// rate of a connect message. Settings come from the parameter record; what is kept
// between calls (the last response and the connection rate text) is a ModemState the
// program owns and installs.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installed.h"

namespace ov::serial {

inline constexpr size_t kMaxCommandText = 4096;  // longer texts are not sent at all
inline constexpr int kShortPauseTicks = 18;      // "~": about one second
inline constexpr int kLongPauseTicks = 90;       // grave accent: about five seconds
inline constexpr size_t kTerminatorLimit = 40;   // characters of the terminator used
inline constexpr size_t kResponseTextLimit = 40;
inline constexpr size_t kConnectRateLimit = 19;  // the rate text's field holds 20 bytes
inline constexpr std::string_view kUnBusyCommand = "+++ATH0";
inline constexpr std::string_view kOnLineRepairCommand = "+++ATH0&C1";

inline constexpr const char* kHangUpQuestion = "Confirm, Hang up modem?";
inline constexpr const char* kOnLineRepairQuestion =
    "Modem is reporting On Line, Choose Yes to tell modem to report proper On Line state, "
    "Choose No if you are connected to another modem.";

// The response strings ReadModemResponse compares, in table order (the record's
// response strings after "Ok").
enum class ModemResult : int {
    kNone = -1,
    kRing = 0,
    kNoCarrier,
    kError,
    kNoDialTone,
    kBusy,
    kNoAnswer,
    kVoice,
    kConnect1,
    kConnect2,
    kFcon,
};
inline constexpr int kMatchedResponseCount = 10;

struct ModemResponse {
    std::string text;  // up to 40 received characters from the matched response on
    ModemResult result = ModemResult::kNone;
};

struct ModemState {
    static constexpr const char* kInstanceName = "modem state";

    ModemResponse response;
    std::string connectionRate;  // the last rate read from a connect message
    // Waits n ticks, or less once until (when it is not empty) returns true; empty:
    // platform::TickDelayUntil. Tests record the waits instead.
    std::function<void(int ticks, const std::function<bool()>& until)> delay;
};

// One thing a command text sends: a byte for the line, or a pause of some ticks.
struct CommandStep {
    bool pause = false;
    int value = 0;  // the byte, or the pause in ticks
    friend bool operator==(const CommandStep&, const CommandStep&) = default;
};

// The steps a command text stands for: "^" makes the next character a control letter
// (upper-cased, less 64 when 64 or above; a "^" at the end is dropped), "~" a short
// pause, a grave accent a long pause; bytes that come out as NUL are left out. An
// empty list for a text longer than kMaxCommandText.
std::vector<CommandStep> TranslateCommandText(std::string_view text);

// Sends a command text with its translation: bytes through SendBytes (so LF after CR
// applies to a translated CR too), pauses as tick waits. A pause that follows a
// command line (its CR) ends early when the modem's answer to that line has arrived;
// any other pause (the guard time around an escape) lasts its whole length. Script
// recording is off while it runs and is put back afterwards.
void SendCommandText(std::string_view text);

// Raises DTR with 3 ticks for the modem to see it when it was down, sends the text
// and the record's command terminator (its first 40 characters), then waits up to
// 20 ticks for the modem's answer; the wait ends as the answer arrives, which stays
// unread for the next reader. A text that sends nothing but the terminator (a bare
// return, which no modem answers) is not waited on.
void SendModemCommand(std::string_view text);

// With a port open: raises DTR with 2 ticks for the modem to see it when it was down,
// and on COM1..COM4 sends the Setup string / the three Init strings (the Host Init
// strings when host init is selected).
void SendSetupString();
void SendInitStrings();

// Drops DTR for 18 ticks, then sends the Hangup string (which raises it again).
void HangUp();
// Asks "Confirm, Hang up modem?" (Yes / No); HangUp on Yes. Returns true on Yes.
bool HangUpWithConfirm();
// The question alone: true on Yes.
bool ConfirmHangUp();
// The hang-up of a program that ends: drops DTR until the carrier goes (18 ticks at
// most); only a modem that keeps its carrier without DTR is sent the Hangup string
// (which raises DTR again). Nothing is done without carrier.
void HangUpAtExit();
// Asks whether the modem that reports carrier should be told to report it properly;
// on Yes sends "+++ATH0&C1" and takes a fresh carrier reading. True on Yes.
bool AskOnLineRepair();

// Reads what the modem sent up to a CR (at most what is waiting) into the receive
// history, then looks for the response strings from "Ring" to "+FCON" in the history
// (empty strings never match). On a match the connection rate is parsed from the
// matched text and the response returned; null when nothing matched (the kept
// response is cleared either way).
const ModemResponse* ReadModemResponse();

// The rate of a connect message (text starts at the response word): the number that
// follows the word, or when none follows, the first rate of the rate list found in
// the text. The connection rate text keeps its value when neither is there.
void ParseConnectRate(std::string_view text);
const std::string& ConnectionRate();

// What the Session menu's modem items send, on any port: the Setup string; Init 1, 2
// and 3 (an empty one still sends the terminator); the Offhook string; "+++ATH0"; the
// Answer string.
enum class MenuModemString { kSetup, kInit, kBusy, kUnBusy, kAnswer };
void SendMenuModemString(MenuModemString which);

}  // namespace ov::serial
