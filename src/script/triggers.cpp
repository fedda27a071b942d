/*
 * Compares the end of the receive history with two tables of trigger texts and marks a hit as
 * pending in the record. FindMatch serves both tables and uses a one-byte index to pass over
 * entries that end in another byte. Auto-login hits also carry the range of received positions
 * they cover, so overlapping hits count as one prompt. Those positions come from a counter that
 * MatchAutoEngage advances, so it must run once per received byte, after MatchAutoLogin.
 */
#include "script/triggers.h"

#include <cstring>

#include "script/script_text.h"

namespace ov::script {

namespace fld = config::fld;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;

// A trigger field's text: up to its first NUL, at most the field's width.
std::string_view FieldText(const config::ParameterRecord& record, config::Field field) {
    const auto* bytes = reinterpret_cast<const char*>(record.At(field.offset));
    const void* nul = std::memchr(bytes, 0, field.width);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : field.width;
    return {bytes, length};
}

bool Overlaps(uint64_t first, uint64_t last, uint64_t otherFirst, uint64_t otherLast) {
    return first <= otherLast && otherFirst <= last;
}

}  // namespace

// Scans the whole history with a small state machine. ESC and "[" open a control sequence that
// runs to its final byte; ESC and another byte form a complete two-byte sequence. For "ab", ESC,
// "[0mHi" the final "m" is at index 5, so the result is 6.
size_t PlainTextStart(std::string_view history) {
    enum class State { kText, kEscape, kControlSequence };
    State state = State::kText;
    size_t start = 0;
    for (size_t i = 0; i < history.size(); ++i) {
        const auto c = static_cast<uint8_t>(history[i]);
        if (state == State::kText) {
            if (c == kEsc) state = State::kEscape;
            continue;
        }
        // CAN and SUB cancel a sequence and are characters of their own.
        if (c == kCan || c == kSub) {
            state = State::kText;
            start = i;
        } else if (c == kEsc) {
            state = State::kEscape;
        } else if (state == State::kEscape) {
            state = c == '[' ? State::kControlSequence : State::kText;
            start = i + 1;
        } else if ((c >= 0x40 && c <= 0x7E) || c >= 0x80) {
            // The final byte; a byte outside the sequence set ends it too.
            state = State::kText;
            start = i + 1;
        }
    }
    return state == State::kText ? start : history.size();
}

std::vector<std::string> ProgramsInAction(std::string_view action) {
    std::vector<std::string> programs;
    // A copy, because NextCommand upper-cases command names in the text it reads.
    std::string text(action.substr(0, kMacroTextLimit));
    size_t cursor = 0;
    while (cursor < text.size()) {
        std::optional<ParsedCommand> c = NextCommand(text, cursor);
        if (!c) break;
        const int id = FindCommand(c->name);
        if (id == static_cast<int>(CommandId::kRunProg)) programs.push_back(c->argument);
        if (id == static_cast<int>(CommandId::kShell)) programs.emplace_back("$SHELL");
    }
    return programs;
}

Triggers::Triggers(config::ParameterRecord& record, config::RecordReferences& refs)
    : m_record(record), m_refs(refs) {
    RebuildTriggerIndex();
}

void Triggers::RebuildTriggerIndex() {
    auto build = [this](auto& index, const config::FieldArray& fields) {
        for (uint32_t i = 0; i < index.size(); ++i) {
            const std::string_view t = FieldText(m_record, fields[i]);
            // 0 stands for an empty trigger. A received NUL equals it too, so FindMatch tests for
            // an empty text again.
            index[i] = t.empty() ? 0 : static_cast<uint8_t>(t.back());
        }
    };
    build(m_engageIndex, fld::kAutoEngageTriggers);
    build(m_loginIndex, fld::kAutoLoginPrompts);
}

int Triggers::FindMatch(uint8_t byte, std::string_view history, const uint8_t* index, size_t count,
                        const config::FieldArray& fields) const {
    for (size_t i = 0; i < count; ++i) {
        if (index[i] != byte) continue;
        const std::string_view trigger = FieldText(m_record, fields[static_cast<uint32_t>(i)]);
        if (trigger.empty() || trigger.size() > history.size()) continue;
        const size_t from = history.size() - trigger.size();
        if (history.substr(from) != trigger) continue;
        const bool holdsEscape = trigger.find(static_cast<char>(kEsc)) != std::string_view::npos;
        // The trigger has to begin at or after the plain text start, not just end there. This scan
        // of the history comes last, when the text already matches.
        if (!holdsEscape && from < PlainTextStart(history)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

void Triggers::MatchAutoEngage(uint8_t byte, std::string_view history, bool transferActive) {
    // Counted before the early return, so positions stay in step with the received bytes while an
    // action is pending or a transfer runs.
    ++m_position;
    if (m_record.Byte(fld::kAutoEngagePending) != 0 || transferActive) return;
    const int entry = FindMatch(byte, history, m_engageIndex.data(), m_engageIndex.size(),
                                fld::kAutoEngageTriggers);
    if (entry < 0) return;
    m_refs.pendingAutoEngageEntry = entry;
    m_record.SetByte(fld::kAutoEngagePending, 1);
}

void Triggers::SyncTaken() {
    if (m_pending && m_record.Byte(fld::kAutoLoginReplyPending) == 0) {
        m_taken = m_pending;
        m_pending.reset();
    }
}

void Triggers::MakePending(const Match& match) {
    m_pending = match;
    m_refs.pendingAutoLoginEntry = match.entry;
    m_record.SetByte(fld::kAutoLoginReplyPending, 1);
}

void Triggers::MatchAutoLogin(uint8_t byte, std::string_view history) {
    const int entry =
        FindMatch(byte, history, m_loginIndex.data(), m_loginIndex.size(), fld::kAutoLoginPrompts);
    if (entry < 0) return;
    // Without this, a reply already taken would still look pending and could be overwritten as if
    // it were waiting.
    SyncTaken();
    const uint64_t position = m_position + 1;  // this byte: MatchAutoEngage counts it
    const size_t length =
        FieldText(m_record, fld::kAutoLoginPrompts[static_cast<uint32_t>(entry)]).size();
    // Both ends are inclusive. "Password" completed at position 20 covers 13 to 20; "Password:"
    // completed at 21 covers 13 to 21, so the two overlap.
    const Match match{.entry = entry, .first = position + 1 - length, .last = position};
    Match* latest = !m_queue.empty() ? &m_queue.back() : (m_pending ? &*m_pending : nullptr);
    if (latest && Overlaps(match.first, match.last, latest->first, latest->last)) {
        // The same prompt, read further: the longer text answers it.
        *latest = match;
        // With an empty queue, latest is the pending match, so the entry number published for the
        // main loop has to follow it. A replaced queue element is published later by MakePending.
        if (m_queue.empty()) m_refs.pendingAutoLoginEntry = entry;
        return;
    }
    if (!latest && m_taken && Overlaps(match.first, match.last, m_taken->first, m_taken->last))
        return;  // already answered
    if (!m_pending) {
        MakePending(match);
    } else if (m_queue.size() < kLoginQueueLimit) {
        m_queue.push_back(match);
    }
}

void Triggers::LoginReplyTaken() {
    SyncTaken();
    // Still pending means the record's flag is set, so the next reply must not overwrite it.
    if (m_pending) return;
    if (m_record.Byte(fld::kAutoLoginArmed) != 1) {
        m_queue.clear();
        return;
    }
    if (m_queue.empty()) return;
    const Match next = m_queue.front();
    m_queue.pop_front();
    MakePending(next);
}

}  // namespace ov::script
