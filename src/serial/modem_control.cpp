/*
 * Drives the modem on the serial channel: translates configured command strings into bytes and
 * pauses, sends them, and recognises what the modem sends back. Most commands go through
 * SendModemCommand, which raises DTR, turns script recording off, sends text plus terminator
 * through one CommandSender and waits briefly for a result. The sender only examines the
 * look-ahead, whereas ReadModemResponse reads bytes and then searches the receive history. The
 * delay hook, the last response and the connection rate live in the shared ModemState.
 */
#include "serial/modem_control.h"

#include <algorithm>
#include <cctype>

#include "config/parameter_record.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "serial/serial_channel.h"

namespace ov::serial {

using config::Prm;
namespace fld = config::fld;

namespace {

ModemState& M() { return platform::Installed<ModemState>::Get(); }

// A delay hook set in ModemState replaces the platform delay. With no until condition the wait has
// nothing to end it early.
void Wait(int ticks, const std::function<bool()>& until = {}) {
    ModemState& m = M();
    if (m.delay)
        m.delay(ticks, until);
    else
        platform::TickDelayUntil(ticks, until);
}

// True when text holds a whole line (ended by CR or LF) that starts, after blanks,
// with a result the modem gives a command: the record's Ok string or one of its
// response strings other than Ring (a ring answers no command).
bool HoldsModemResult(std::string_view text) {
    std::vector<std::string> results;
    for (uint32_t i = 0; i < fld::kModemResponses.count; ++i) {
        if (i == 1) continue;  // Ring
        std::string result = Prm().Text(fld::kModemResponses[i]);
        // An unset response must be left out, because every line starts with the empty string and
        // would count as a result.
        if (!result.empty()) results.push_back(std::move(result));
    }
    size_t start = 0;
    // Only text before a CR or LF is tested, so a result still arriving waits for its line end. CR
    // LF yields an extra empty line, which matches nothing.
    for (size_t end = text.find_first_of("\r\n"); end != std::string_view::npos;
         start = end + 1, end = text.find_first_of("\r\n", start)) {
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // A prefix is enough: with a response string CONNECT, the line "CONNECT 9600" matches,
        // while an echoed "ATZ" does not.
        for (const std::string& result : results)
            if (line.starts_with(result)) return true;
    }
    return false;
}

// Sends command texts and waits for the modem's answers. Where a line with text
// begins, it notes how much the look-ahead holds: the answer to that line is a
// result among the bytes that came after.
class CommandSender {
public:
    void Send(std::string_view text) {
        for (const CommandStep& step : TranslateCommandText(text)) {
            // After a CR the pause is an upper limit that a result cuts short; elsewhere it runs
            // in full. A pause leaves m_lineEnded set, so in "^M~~" both pauses look for the
            // answer.
            if (step.pause) {
                if (m_lineEnded)
                    WaitForAnswer(step.value);
                else
                    Wait(step.value);
                // Text after a pause takes a new mark even without a line end. In "+++~ATH0^M" a
                // result that came during the pause lies before the mark of ATH0 and is not taken
                // for its answer.
                m_lineStart = true;
                continue;
            }
            const auto byte = static_cast<uint8_t>(step.value);
            const bool lineEnd = byte == '\r' || byte == '\n';
            if (!lineEnd && m_lineStart) {
                // The mark is taken before the first byte goes out, so even an immediate reply
                // lies behind it.
                m_mark = LookAhead().size();
                m_lineStart = false;
            }
            if (!lineEnd) m_sentText = true;
            SendBytes(&byte, 1);
            m_lineEnded = byte == '\r';
            if (lineEnd) m_lineStart = true;
        }
    }
    // Waits up to ticks for the answer to the last line with text.
    void WaitForAnswer(int ticks) {
        Wait(ticks, [this] {
            const std::string_view ahead = LookAhead();
            // The size check comes first because the look-ahead may have become shorter than the
            // mark, and substr throws when its start is past the end.
            return ahead.size() > m_mark && HoldsModemResult(ahead.substr(m_mark));
        });
    }
    bool SentText() const { return m_sentText; }

private:
    // Size of the look-ahead when the last line with text began. Line ends leave it alone, so a
    // terminator sent afterwards still waits for the answer to the command before it.
    size_t m_mark = 0;
    bool m_lineStart = true;
    bool m_lineEnded = false;
    bool m_sentText = false;
};

// Longest first, so that 14400 is not read as 4400 and 2400 not as 400.
constexpr std::string_view kRateList[] = {"115200", "57600", "38400", "28800", "26400", "24000",
                                          "21600",  "19200", "16800", "14400", "12000", "9600",
                                          "7200",   "4800",  "2400",  "1200",  "300"};
constexpr size_t kRateScanLimit = 100;

constexpr int kHangUpDtrTicks = 18;  // DTR low long enough for any modem to hang up

bool OnStartupPort() {
    int port = Prm().Word(fld::kPortNumber);
    return port >= 0 && port <= 3;
}

}  // namespace

// Turns the notation into steps: "AT^M~" gives A, T, byte 13 and a short pause. Text over
// kMaxCommandText gives no steps at all, rather than a cut command.
std::vector<CommandStep> TranslateCommandText(std::string_view text) {
    std::vector<CommandStep> steps;
    if (text.size() > kMaxCommandText) return steps;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c == '^') {
            // A caret at the very end has nothing to modify and is dropped.
            if (++i == text.size()) break;
            c = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(text[i])));
            // Either case works: "^m" becomes M, 77, and 77 - 64 = 13, a CR. Characters below 64
            // stay as they are, so "^1" sends 1.
            if (c >= 64) c = static_cast<uint8_t>(c - 64);
        } else if (c == '~') {
            steps.push_back({.pause = true, .value = kShortPauseTicks});
            continue;
        } else if (c == '`') {
            steps.push_back({.pause = true, .value = kLongPauseTicks});
            continue;
        }
        // Zero bytes, such as the one "^@" yields, are never sent.
        if (c != 0) steps.push_back({.pause = false, .value = c});
    }
    return steps;
}

namespace {

// Script recording is off while a command text goes out.
class RecordingOff {
public:
    RecordingOff() : m_recording(Prm().Byte(fld::kScriptRecording)) {
        Prm().SetByte(fld::kScriptRecording, 0);
    }
    // Puts back the saved value instead of switching recording on, so a script that was not being
    // recorded stays that way. Copying is deleted because a second destructor would write the flag
    // again.
    ~RecordingOff() { Prm().SetByte(fld::kScriptRecording, m_recording); }
    RecordingOff(const RecordingOff&) = delete;
    RecordingOff& operator=(const RecordingOff&) = delete;

private:
    uint8_t m_recording;
};

// The wait follows only an actual change of DTR; when it is already up, the call returns at once.
void RaiseDtr(int ticks) {
    if (DtrRaised()) return;
    SetDtr(1);
    Wait(ticks);
}

}  // namespace

void SendCommandText(std::string_view text) {
    if (text.size() > kMaxCommandText) return;
    const RecordingOff off;
    CommandSender().Send(text);
}

// Sends one command and its terminator. Empty or overlong text still sends the terminator, but the
// final wait is skipped unless some byte other than CR or LF went out.
void SendModemCommand(std::string_view text) {
    RaiseDtr(3);
    std::string terminator = Prm().Text(fld::kModemTerminator);
    // The limit applies before translation, so "^M" counts as two characters.
    if (terminator.size() > kTerminatorLimit) terminator.resize(kTerminatorLimit);
    const RecordingOff off;
    // The same sender handles text and terminator, since the mark set by the text is needed for
    // the wait after the terminator.
    CommandSender sender;
    if (text.size() <= kMaxCommandText) sender.Send(text);
    sender.Send(terminator);
    if (sender.SentText()) sender.WaitForAnswer(20);
}

void SendSetupString() {
    if (Channel().openFlag == 0) return;
    RaiseDtr(2);
    // DTR has been raised by now on any open channel; the setup string itself goes out only for
    // port numbers 0 to 3.
    if (OnStartupPort()) SendModemCommand(Prm().Text(fld::kModemSetup));
}

void SendInitStrings() {
    if (Channel().openFlag == 0) return;
    RaiseDtr(2);
    if (!OnStartupPort()) return;
    constexpr config::Field kInit[] = {fld::kModemInit1, fld::kModemInit2, fld::kModemInit3};
    constexpr config::Field kHostInit[] = {fld::kModemHostInit1, fld::kModemHostInit2,
                                           fld::kModemHostInit3};
    const bool host = Prm().Byte(fld::kHostInitSelect) != 0;
    // The strings go out in order, each as a command of its own, so an empty one still sends a
    // terminator.
    for (config::Field f : host ? kHostInit : kInit) SendModemCommand(Prm().Text(f));
}

// Drops DTR for the full time, then sends the hang-up string as well. SendModemCommand raises DTR
// again first, so the line does not stay low afterwards.
void HangUp() {
    SetDtr(0);
    Wait(kHangUpDtrTicks);
    SendModemCommand(Prm().Text(fld::kModemHangup));
}

bool ConfirmHangUp() {
    return platform::ShowMessageBox("?", kHangUpQuestion, platform::BoxIcon::Question,
                                    platform::BoxButtons::YesNo) == platform::kIdYes;
}

bool HangUpWithConfirm() {
    if (!ConfirmHangUp()) return false;
    HangUp();
    return true;
}

void HangUpAtExit() {
    // Without a carrier DTR is left untouched. If dropping it ends the carrier, no command follows
    // and DTR stays low.
    if (CarrierPresent() == 0) return;
    SetDtr(0);
    // A modem that keeps its carrier without DTR is told to hang up (which raises DTR).
    Wait(kHangUpDtrTicks, [] { return CarrierPresent() == 0; });
    if (CarrierPresent() != 0) SendModemCommand(Prm().Text(fld::kModemHangup));
}

bool AskOnLineRepair() {
    if (platform::ShowMessageBox("?", kOnLineRepairQuestion, platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) != platform::kIdYes)
        return false;
    RaiseDtr(2);
    SendModemCommand(kOnLineRepairCommand);
    CarrierPresent();
    return true;
}

// Reads at most the bytes waiting at entry, stopping after a CR, then looks for each configured
// response in the receive history. The returned pointer refers to shared state that the next call
// clears; null means no match.
const ModemResponse* ReadModemResponse() {
    ModemState& m = M();
    for (int waiting = ReceiveCount(); waiting > 0; --waiting)
        if (ReadByteUnbuffered() == '\r') break;
    m.response = {};
    const ReceiveHistory& history = History();
    for (int i = 0; i < kMatchedResponseCount; ++i) {
        // Entry 0 is the Ok string, which is not looked for here, so result 0 belongs to entry 1,
        // Ring. The first entry found wins, wherever it stands in the history.
        std::string response = Prm().Text(fld::kModemResponses[static_cast<uint32_t>(i + 1)]);
        if (response.empty()) continue;
        int at = history.Find(response);
        if (at < 0) continue;
        std::string_view from(history.Text() + at, static_cast<size_t>(history.Length() - at));
        ParseConnectRate(from);
        m.response.text = std::string(from.substr(0, kResponseTextLimit));
        m.response.result = static_cast<ModemResult>(i);
        return &m.response;
    }
    return nullptr;
}

// "CONNECT 57600/ARQ" gives 57600 from the digits after the word. "CONNECT/ARQ/14400" has no
// digits there, so the list search finds 14400. When neither way succeeds, the earlier rate is
// kept.
void ParseConnectRate(std::string_view text) {
    std::string upper(text.substr(0, kRateScanLimit));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The response word, then blanks, then the rate.
    size_t at = 0;
    while (at < upper.size() &&
           (std::isupper(static_cast<unsigned char>(upper[at])) || upper[at] == '+'))
        ++at;
    while (at < upper.size() && (upper[at] == ' ' || upper[at] == '\t')) ++at;
    size_t end = at;
    while (end < upper.size() && std::isdigit(static_cast<unsigned char>(upper[end]))) ++end;
    if (end > at) {
        M().connectionRate = upper.substr(at, std::min(end - at, kConnectRateLimit));
        return;
    }
    for (std::string_view rate : kRateList) {
        if (upper.find(rate) != std::string::npos) {
            M().connectionRate = std::string(rate);
            return;
        }
    }
}

const std::string& ConnectionRate() { return M().connectionRate; }

void SendMenuModemString(MenuModemString which) {
    auto& prm = Prm();
    switch (which) {
        case MenuModemString::kSetup:
            SendModemCommand(prm.Text(fld::kModemSetup));
            break;
        // The menu sends these three strings whatever kHostInitSelect says, and without the port
        // check of SendInitStrings.
        case MenuModemString::kInit:
            SendModemCommand(prm.Text(fld::kModemInit1));
            SendModemCommand(prm.Text(fld::kModemInit2));
            SendModemCommand(prm.Text(fld::kModemInit3));
            break;
        case MenuModemString::kBusy:
            SendModemCommand(prm.Text(fld::kModemOffhook));
            break;
        case MenuModemString::kUnBusy:
            SendModemCommand(kUnBusyCommand);
            break;
        case MenuModemString::kAnswer:
            SendModemCommand(prm.Text(fld::kModemAnswer));
            break;
    }
}

}  // namespace ov::serial
