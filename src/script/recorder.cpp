/*
 * Turns typed bytes into script lines that the interpreter can run back. RecordSentByte gathers a
 * line in m_line and FlushLine writes it; before the first byte of a line the prompt is taken from
 * the receive history. File text goes out through Write, and the recording byte in the parameter
 * record gates the calls after Start, so a failed append, which clears that byte, ends the
 * recording.
 */
#include "script/recorder.h"

#include <array>
#include <cstdio>

#include "config/parameter_fields.h"

namespace ov::script {

namespace fld = config::fld;

namespace {

// The letter case differs from the command table; FindCommand compares without regard to it.
constexpr std::string_view kWaitPrefix = "<Waitstr>";
constexpr std::string_view kSendPrefix = "<Sendstr>";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string RecorderHeader(const RecorderStamp& now) {
    char text[96];
    std::snprintf(text, sizeof text, ";\r\n;Script Recorded at %02d:%02d on %02d/%02d/%2d\r\n;\r\n",
                  now.hour, now.minute, now.month, now.day, now.yearsSince1900);
    return text;
}

std::string_view LineControlText(int lineControl) {
    switch (lineControl) {
        case 3:
            return "8N1";
        case 26:
            return "7E1";
        case 2:
            return "7N1";
        default:
            return "";
    }
}

std::string_view BaudText(int baudIndex) {
    constexpr std::array<std::string_view, 8> kRates{"300",  "1200",  "2400",  "4800",
                                                     "9600", "19200", "38400", "57600"};
    // Negatives are tested before the cast, which would turn -1 into a huge index; 8, an entry
    // without a rate, gives "".
    if (baudIndex < 0 || baudIndex >= static_cast<int>(kRates.size())) return "";
    return kRates[static_cast<size_t>(baudIndex)];
}

ScriptRecorder::ScriptRecorder(config::ParameterRecord& record, RecorderServices services)
    : m_record(record), m_services(std::move(services)) {}

bool ScriptRecorder::Recording() const { return m_record.Byte(fld::kScriptRecording) == 1; }

bool ScriptRecorder::Start(std::string_view path, const RecorderStamp& now) {
    m_record.SetByte(fld::kScriptRecording, 1);
    m_record.SetText(fld::kRecorderFile, path);
    if (m_services.resetHistory) m_services.resetHistory();
    // The path is read back from the record, so create gets the same text as the later appends in
    // Write.
    if (!m_services.create || !m_services.create(m_record.Text(fld::kRecorderFile))) {
        m_record.SetByte(fld::kScriptRecording, 0);
        return false;
    }
    Write(RecorderHeader(now));
    m_line.clear();
    m_lineSplit = false;
    m_waitWritten = false;
    // Write clears the byte when the header cannot be appended, so that failure returns false too.
    return Recording();
}

void ScriptRecorder::Write(std::string_view text) {
    if (!m_services.append || !m_services.append(m_record.Text(fld::kRecorderFile), text))
        m_record.SetByte(fld::kScriptRecording, 0);
}

void ScriptRecorder::FlushLine(std::string_view text) {
    std::string line(kSendPrefix);
    line += text;
    line += kLineEnd;
    Write(line);
}

void ScriptRecorder::RecordSentByte(uint8_t byte) {
    if (!Recording()) return;
    if (!m_waitWritten) {
        std::string prompt = m_services.historyText ? m_services.historyText() : std::string();
        if (!prompt.empty() && (prompt.back() == '\r' || prompt.back() == '\n')) prompt.pop_back();
        // Only the last screen line is kept: "Welcome\r\nLogin: " gives "Login: ". Text up to a
        // "<" goes as well, since NextCommand would take it as the start of another command.
        if (size_t cut = prompt.find_last_of("\r\n<"); cut != std::string::npos)
            prompt.erase(0, cut + 1);
        if (prompt.size() > kRecordedPromptLimit)
            prompt.erase(0, prompt.size() - kRecordedPromptLimit);
        if (!prompt.empty()) Write(std::string(kWaitPrefix) + prompt + std::string(kLineEnd));
        // The next prompt is then looked for only in what arrives from here on.
        if (m_services.resetHistory) m_services.resetHistory();
        m_waitWritten = true;
    }
    if (byte < 32) {
        // A password typed at a prompt goes into the file as its variable.
        const std::string entry = m_record.Text(fld::kEntryPassword);
        const std::string user = m_record.Text(fld::kUserPassword);
        // m_line does not hold the CR yet, so it can equal the password. After a split it is only
        // the tail of what was typed and is not compared.
        if (byte == '\r' && !m_lineSplit && !m_line.empty() && m_line == entry)
            m_line = "[PHO_PWD]";
        else if (byte == '\r' && !m_lineSplit && !m_line.empty() && m_line == user)
            m_line = "[PASSWORD]";
    }
    std::string piece;
    if (byte < 32) {
        // CR (13) becomes "^M", as 13 + 64 is 77, the code of "M".
        piece = {'^', static_cast<char>(byte + 64)};
    } else {
        piece = {static_cast<char>(byte)};
    }
    // A long line is written in parts rather than cut.
    if (m_line.size() + piece.size() > kRecordedLineLimit) {
        // With 49 characters held, "^M" would make 51, so the 49 go out and "^M" gets a line of
        // its own. m_waitWritten stays true, so no "<Waitstr>" comes between the parts.
        FlushLine(m_line);
        m_line.clear();
        m_lineSplit = true;
    }
    m_line += piece;
    if (byte < 32) {
        FlushLine(m_line);
        m_line.clear();
        m_lineSplit = false;
        m_waitWritten = false;
    }
}

void ScriptRecorder::RecordEntryInit(const RecordedEntry& entry) {
    if (!Recording()) return;
    std::string text = "; Initialise Phone Record\r\n";
    auto line = [&text](std::string_view command, std::string_view value) {
        text += command;
        text += value;
        text += kLineEnd;
    };
    // This command empties the entry when the script runs, so it has to come before the ones that
    // fill it.
    line("<InitPhoRec>", entry.systemName);
    line("<Pho_Num>", entry.phoneNumber);
    line("<Pho_CapFile>", entry.captureFile);
    line("<Pho_LineCtrl>", LineControlText(entry.lineControl));
    line("<Pho_Baud>", BaudText(entry.baudIndex));
    line("<Pho_ReDial>", "25");
    Write(text);
}

void ScriptRecorder::Finish() {
    if (!Recording()) return;
    Write("<EndS>\r\n\r\n");
}

}  // namespace ov::script
