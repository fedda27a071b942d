#pragma once
// The two trigger tables that watch the received data: auto-engage (the start of a
// file-transfer protocol sent by the remote side starts the transfer) and auto-login
// (a log-on prompt during the first minute of a directory call is answered). A match
// only marks its entry pending in the record; the main loop runs the entry's text
// later in the same turn. Nothing here reads the line or a clock: each received byte
// comes in with the receive history that already holds it.
//
// A trigger matches the last characters of the history exactly. Text inside a
// terminal escape sequence is not text the remote side shows: a trigger matches only
// text after the last escape sequence (a trigger that holds ESC itself is compared
// byte for byte).
//
// Auto-login replies matched while one is still pending wait in a queue, in the order
// they matched. A match over the same received characters as the pending reply (the
// prompt "Password:" first completes "Password", then "Password:") replaces it, and
// one over the characters of a reply already run is dropped: each prompt is answered
// once, however the data was split into reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"

namespace ov::script {

inline constexpr size_t kAutoEngageEntries = 10;
inline constexpr size_t kAutoLoginEntries = 16;
inline constexpr int kLastNameEntry = 8;
inline constexpr int kLastPasswordEntry = 13;
inline constexpr int kIemsiRequestEntry = 14;
inline constexpr int kEmsiRequestEntry = 15;
inline constexpr size_t kLoginQueueLimit = 16;

// Where the text after the last escape sequence begins in history (history.size()
// while a sequence is still open).
size_t PlainTextStart(std::string_view history);

// The programs an action text would start: the written argument of each "<RunProg>"
// and "$SHELL" for each "<Shell>", in order. Empty: the action starts no program.
std::vector<std::string> ProgramsInAction(std::string_view action);

class Triggers {
public:
    Triggers(config::ParameterRecord& record, config::RecordReferences& refs);

    // The last-character index of both tables, from the record's trigger texts.
    void RebuildTriggerIndex();

    // A received byte (history already holds it), while auto-login is armed. Called
    // before MatchAutoEngage for the same byte.
    void MatchAutoLogin(uint8_t byte, std::string_view history);
    // Every received byte, after MatchAutoLogin; does nothing while an action is
    // pending or a transfer runs.
    void MatchAutoEngage(uint8_t byte, std::string_view history, bool transferActive);

    // The main loop has taken the pending auto-login reply: the next queued one
    // becomes pending while auto-login is still armed; disarmed, the queue is emptied.
    void LoginReplyTaken();

    size_t QueuedLoginReplies() const { return m_queue.size(); }

private:
    struct Match {
        int entry = -1;
        uint64_t first = 0;  // received-byte positions the prompt covers
        uint64_t last = 0;
    };

    // Lowest entry whose trigger ends the history, -1 for none.
    int FindMatch(uint8_t byte, std::string_view history, const uint8_t* index, size_t count,
                  const config::FieldArray& fields) const;
    // The pending reply was taken when the record's flag was cleared.
    void SyncTaken();
    void MakePending(const Match& match);

    config::ParameterRecord& m_record;
    config::RecordReferences& m_refs;
    std::array<uint8_t, kAutoEngageEntries> m_engageIndex{};
    std::array<uint8_t, kAutoLoginEntries> m_loginIndex{};
    uint64_t m_position = 0;  // received bytes counted so far
    std::optional<Match> m_pending;
    std::optional<Match> m_taken;
    std::deque<Match> m_queue;
};

}  // namespace ov::script
