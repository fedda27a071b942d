#pragma once
// Reading an unpacked QWK packet in its work directory: CONTROL.DAT, the conference
// indexes, MESSAGES.DAT, the reply file of this reader and the last-read table.
//
// Index files are trusted only as far as MESSAGES.DAT bears them out: every entry
// must address a block that a walk over the file's headers reached. A missing or bad
// conference index is replaced by the walk's own list of that conference's messages.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qwk/qwk_format.h"

namespace ov::qwk {

constexpr int kPersonalArea = -1;
constexpr int kReplyArea = -2;
constexpr int kLastReadEntries = 2001;  // conferences 0 .. 2000
constexpr size_t kLastReadSize = 4096;

// A message found by walking a block file: its header block (from 1), the blocks it
// takes including the header, and its conference.
struct MessageSpan {
    int32_t block = 0;
    int32_t blocks = 1;
    int conference = 0;
};

// Walks a QWK block file (MESSAGES.DAT or a reply file) from block 2: a block that
// looks like a header starts a message of its block count when that count fits in the
// file, otherwise of the blocks up to the next header; other blocks are stepped over.
std::vector<MessageSpan> WalkBlockFile(const std::string& path, int32_t* blockCount = nullptr);
// The message whose header is that block of the file, or nothing when the block is
// out of range or does not look like a header.
std::optional<MessageSpan> MessageAt(const std::string& path, int32_t block);
// The same over bytes held in memory.
std::vector<MessageSpan> WalkBlocks(std::span<const uint8_t> bytes);

// The text blocks of a message as lines: each line ends at 0xE3, the text at the first
// NUL, trailing padding blanks are dropped, and a line longer than 81 characters is
// broken at its last blank within the first 75 characters when it has one.
std::vector<std::string> MessageLines(std::span<const uint8_t> text);

// The index file name of a conference: 007.NDX, 999.NDX, 1000.NDX; PERSONAL.NDX and
// REPLY.NDX for the personal and reply areas.
std::string IndexFileName(int conference);

// The existing file of that name in dir, whatever its letter case, or dir/name.
std::string FileInDirectory(const std::string& dir, const std::string& name);

class QwkReader {
public:
    explicit QwkReader(std::string workDirectory = {});

    const std::string& WorkDirectory() const { return m_workDir; }
    void SetWorkDirectory(std::string dir);

    // Reads and parses CONTROL.DAT of the work directory; false with Error() set when
    // it is missing or unusable. Empty reply files left by an earlier export are
    // deleted. Forgets every index read before.
    bool ParseControlDat();
    bool ControlParsed() const { return m_controlParsed; }
    const QwkControl& Control() const { return m_control; }
    const std::string& Error() const { return m_error; }

    std::string ReplyFilePath() const;   // work directory + BBSID + ".MSG"
    std::string ReplyIndexPath() const;  // work directory + "REPLY.NDX"
    std::string MessagesPath() const;

    // Entries of a conference's index after checking (see the top of this file).
    int CountIndexEntries(int conference);
    // Makes conference current: its entries, and the position its last-read entry
    // gives (the last message when the entry lies past the end). Returns the count.
    int LoadConferenceIndex(int conference);
    int CurrentConference() const { return m_conference; }
    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    int Position() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    int32_t EntryBlock(int position) const;

    // Reads the current entry's message: the header block and the text lines. False
    // when there is no current entry or the file cannot be read (nothing changes).
    bool ReadQwkMessage();
    const Block& HeaderBlock() const { return m_header; }
    QwkHeader Header() const { return DecodeHeader(m_header); }
    const std::vector<std::string>& Lines() const { return m_lines; }

    // The last-read table: entry n (conference n, 0 .. 2000) at byte 2n, little-endian.
    void SaveLastRead(int conference);
    int LastRead(int conference) const;
    void ClearLastRead() { m_lastRead.fill(0); }
    void LoadLastRead();   // from the work directory's LASTREAD.NDX, when present
    bool WriteLastRead();  // all 4,096 bytes, through a temporary file
    const std::array<uint8_t, kLastReadSize>& LastReadBytes() const { return m_lastRead; }

    // Drops what was read of the reply file, after a reply was added or the files
    // were emptied.
    void ForgetReplies();
    // Drops everything derived from the packet's files.
    void Reset();

private:
    const std::vector<MessageSpan>& Messages();
    const std::vector<MessageSpan>& Replies();
    std::vector<int32_t> ResolveIndex(int conference);
    const std::vector<int32_t>& Index(int conference);
    std::optional<MessageSpan> Locate(int conference, int32_t block);

    std::string m_workDir;
    std::string m_error;
    bool m_controlParsed = false;
    QwkControl m_control;

    bool m_messagesWalked = false;
    std::vector<MessageSpan> m_messages;  // in block order
    std::map<int, std::vector<MessageSpan>> m_byConference;
    bool m_repliesWalked = false;
    std::vector<MessageSpan> m_replies;
    std::map<int, std::vector<int32_t>> m_indexes;

    int m_conference = 0;
    std::vector<int32_t> m_entries;
    int m_position = 0;
    Block m_header{};
    std::vector<std::string> m_lines;
    std::array<uint8_t, kLastReadSize> m_lastRead{};
};

}  // namespace ov::qwk
