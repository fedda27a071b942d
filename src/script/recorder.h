#pragma once
// The script recorder: while it runs, every line the user types becomes a
// "<Sendstr>" line of a script, after a "<Waitstr>" line holding the prompt that was on
// the screen when the line was begun; a dial from the directory is written as the
// commands that rebuild and dial the entry. The record's recording byte says whether
// it runs (the modem-string sender clears it while it sends, so what macros and modem
// strings send is not recorded). Lines go out through a sink; the file is the owner's.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/parameter_record.h"

namespace ov::script {

inline constexpr size_t kRecordedLineLimit = 50;  // typed characters in one "<Sendstr>" line
inline constexpr size_t kRecordedPromptLimit = 50;

struct RecorderStamp {
    int hour = 0;
    int minute = 0;
    int month = 1;  // 1..12
    int day = 1;
    int yearsSince1900 = 0;
};

// What a dial from the directory writes of the current entry.
struct RecordedEntry {
    std::string systemName;
    std::string phoneNumber;
    std::string captureFile;
    int lineControl = 0;  // the entry's line-control byte
    int baudIndex = 8;    // 0 (300) .. 7 (57600); 8: none
};

struct RecorderServices {
    // Creates (empties) the file, readable and writable by its owner only.
    std::function<bool(const std::string& path)> create;
    // Appends text to the file; false when it cannot be opened.
    std::function<bool(const std::string& path, std::string_view text)> append;
    std::function<std::string()> historyText;  // the last received characters
    std::function<void()> resetHistory;
};

// The header: ";", the time and date the recording began, ";".
std::string RecorderHeader(const RecorderStamp& now);
// "<Pho_LineCtrl>" and "<Pho_Baud>" texts of an entry's values ("" for others).
std::string_view LineControlText(int lineControl);
std::string_view BaudText(int baudIndex);

class ScriptRecorder {
public:
    ScriptRecorder(config::ParameterRecord& record, RecorderServices services);

    // Starts recording into path (recording byte := 1, the recorder file field := path):
    // false, and recording off, when the file cannot be created.
    bool Start(std::string_view path, const RecorderStamp& now);
    // A byte sent to the line; nothing while recording is off. A line typed the same
    // as the entry's or the user's password is written as its variable.
    void RecordSentByte(uint8_t byte);
    // The entry about to be dialled (only while recording).
    void RecordEntryInit(const RecordedEntry& entry);
    // Ends the file with "<EndS>" (only while recording).
    void Finish();

    bool Recording() const;

private:
    void Write(std::string_view text);
    void FlushLine(std::string_view text);

    config::ParameterRecord& m_record;
    RecorderServices m_services;
    std::string m_line;        // typed since the last line, control characters as "^" letters
    bool m_lineSplit = false;  // part of the line was already written
    bool m_waitWritten = false;
};

}  // namespace ov::script
