/*
 * Turns the files of an unpacked packet into message positions, header blocks and text lines.
 * ParseControlDat comes first: it drops earlier state and supplies the BBSID that names the reply
 * file. The walks over MESSAGES.DAT and the reply file run on first use and stay cached, as do the
 * checked indexes, until Reset or ForgetReplies. LoadConferenceIndex copies one index into the
 * current entries and picks the position, and ReadQwkMessage then fetches the message at that
 * position. The last-read table is separate state that Reset leaves alone.
 */
#include "qwk/qwk_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/little_endian.h"
#include "qwk/qwk_files.h"

namespace ov::qwk {

namespace fs_ = ov::platform;

namespace {

constexpr long kControlLimit = 1L << 20;  // a CONTROL.DAT of a megabyte lists ~50,000 areas
constexpr size_t kWindowBlocks = 512;     // 64 KB read at a time while walking

// Random access to the 128-byte blocks of a file, read through a window.
class BlockReader {
public:
    // A file that cannot be opened counts as having no blocks, so walks over it come back empty. A
    // partial block at the end is not counted: 300 bytes give 2 blocks.
    explicit BlockReader(const std::string& path)
        : m_file(fs_::DosFile::Open(path, fs_::DosAccess::Read)) {
        long size = m_file.IsOpen() ? m_file.Size() : -1;
        m_count = size > 0 ? static_cast<int32_t>(size / static_cast<long>(kBlockSize)) : 0;
    }
    int32_t Count() const { return m_count; }
    // Block n (from 1), or nullptr past the end or on a read error.
    const uint8_t* Get(int32_t n) {
        if (n < 1 || n > m_count) return nullptr;
        // The window starts at the block asked for, so a forward walk reads the file in large
        // steps, while a step back before m_first reads again. The returned pointer holds only
        // until the next call that refills the window.
        if (n < m_first || n >= m_first + m_loaded) {
            m_first = n;
            int32_t want = std::min<int32_t>(kWindowBlocks, m_count - n + 1);
            m_window.resize(static_cast<size_t>(want) * kBlockSize);
            // Cleared before the seek and read, so after a failure no block passes for loaded and
            // the next call tries again.
            m_loaded = 0;
            if (m_file.Seek(static_cast<long>(n - 1) * static_cast<long>(kBlockSize)) < 0)
                return nullptr;
            int got = m_file.Read(m_window.data(), static_cast<int>(m_window.size()));
            if (got <= 0) return nullptr;
            // A short read keeps only its whole blocks; later ones are fetched when asked for.
            m_loaded = got / static_cast<int32_t>(kBlockSize);
            if (m_loaded == 0) return nullptr;
        }
        return m_window.data() + static_cast<size_t>(n - m_first) * kBlockSize;
    }

private:
    fs_::DosFile m_file;
    int32_t m_count = 0;
    // The window covers blocks m_first to m_first + m_loaded - 1; with m_loaded 0 it covers none,
    // which makes the first Get read.
    int32_t m_first = 0;
    int32_t m_loaded = 0;
    std::vector<uint8_t> m_window;
};

// The message whose header is block n: its block count when that fits in the file,
// otherwise the blocks up to the next block that looks like a header.
template <class GetBlock>
std::optional<MessageSpan> SpanAt(int32_t count, int32_t n, GetBlock& get) {
    const uint8_t* b = get(n);
    // Block 1 is the title block of the file and can never be a message header.
    if (n < 2 || !b) return std::nullopt;
    std::span<const uint8_t, kBlockSize> block(b, kBlockSize);
    if (!LooksLikeHeader(block)) return std::nullopt;
    QwkHeader h = DecodeHeader(block);
    long claimed = DecimalField(h.blocks).value_or(0);
    int32_t blocks;
    // The count includes the header itself. With 10 blocks in the file and a header at block 8, a
    // claim of 1 to 3 is accepted; 4 would run past the end and leads to the scan below.
    if (claimed >= 1 && claimed <= count - n + 1) {
        blocks = static_cast<int32_t>(claimed);
    } else {
        blocks = 1;
        while (n + blocks <= count) {
            const uint8_t* next = get(n + blocks);
            if (!next || LooksLikeHeader(std::span<const uint8_t, kBlockSize>(next, kBlockSize)))
                break;
            ++blocks;
        }
    }
    return MessageSpan{n, blocks, HeaderConference(h)};
}

// Collects spans in ascending block order without overlap, which the binary search in Locate
// depends on. Each pass moves on by at least one block, so damaged input cannot stall it.
template <class GetBlock>
std::vector<MessageSpan> Walk(int32_t count, GetBlock get) {
    std::vector<MessageSpan> spans;
    int32_t n = 2;
    while (n <= count) {
        // Within 2 to count a null block means a read error, so the walk ends and keeps the spans
        // found so far.
        if (!get(n)) break;
        std::optional<MessageSpan> span = SpanAt(count, n, get);
        if (!span) {
            ++n;
            continue;
        }
        spans.push_back(*span);
        n += span->blocks;
    }
    return spans;
}

// A file longer than limit is not an error: only its first limit bytes are returned. An empty file
// succeeds with out empty, and a short read shrinks out to what arrived.
bool ReadSmallFile(const std::string& path, long limit, std::vector<uint8_t>& out) {
    fs_::DosFile f = fs_::DosFile::Open(path, fs_::DosAccess::Read);
    if (!f.IsOpen()) return false;
    long size = std::min(f.Size(), limit);
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    int got = size > 0 ? f.Read(out.data(), static_cast<int>(size)) : 0;
    if (got < 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

void DeleteIfEmpty(const std::string& path) {
    fs_::DosFile f = fs_::DosFile::Open(path, fs_::DosAccess::Read);
    if (f.IsOpen() && f.Size() == 0) {
        // The handle is closed first, so the file is not deleted while still open here.
        f.Close();
        fs_::DosDelete(path);
    }
}

// Breaks one long line at blanks; see MessageLines.
void AddWrapped(std::string_view line, std::vector<std::string>& out) {
    constexpr size_t kWidth = 75;
    constexpr size_t kSlack = 6;
    while (line.size() > kWidth + kSlack) {
        // The search starts at index 75, so a piece has at most 75 characters, and the blank it
        // breaks at is dropped. A 100-character line with its last such blank at index 70 gives 70
        // characters and leaves 29, which go out whole.
        size_t blank = line.rfind(' ', kWidth);
        // Without a usable blank the rest stays one long line; a blank at index 0 would only split
        // off an empty piece.
        if (blank == std::string_view::npos || blank == 0) break;
        out.emplace_back(line.substr(0, blank));
        line.remove_prefix(blank + 1);
    }
    out.emplace_back(line);
}

}  // namespace

std::vector<MessageSpan> WalkBlockFile(const std::string& path, int32_t* blockCount) {
    BlockReader reader(path);
    if (blockCount) *blockCount = reader.Count();
    return Walk(reader.Count(), [&](int32_t n) { return reader.Get(n); });
}

std::optional<MessageSpan> MessageAt(const std::string& path, int32_t block) {
    BlockReader reader(path);
    auto get = [&](int32_t n) { return reader.Get(n); };
    return SpanAt(reader.Count(), block, get);
}

std::vector<MessageSpan> WalkBlocks(std::span<const uint8_t> bytes) {
    int32_t count = static_cast<int32_t>(bytes.size() / kBlockSize);
    return Walk(count, [&](int32_t n) -> const uint8_t* {
        if (n < 1 || n > count) return nullptr;
        return bytes.data() + static_cast<size_t>(n - 1) * kBlockSize;
    });
}

std::vector<std::string> MessageLines(std::span<const uint8_t> text) {
    std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    // The NUL cut comes before the blanks are trimmed, so padding in front of a NUL goes as well.
    all = all.substr(0, all.find('\0'));
    while (!all.empty() && all.back() == ' ') all.remove_suffix(1);
    std::vector<std::string> lines;
    // A line end closes a line and does not open another: text ending in one line end adds no
    // empty line, while two in a row keep the empty line between them.
    while (!all.empty()) {
        size_t end = all.find(static_cast<char>(kLineEnd));
        AddWrapped(all.substr(0, end), lines);
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    return lines;
}

std::string IndexFileName(int conference) {
    if (conference == kPersonalArea) return "PERSONAL.NDX";
    if (conference == kReplyArea) return "REPLY.NDX";
    char name[24];
    std::snprintf(name, sizeof name, conference < 1000 ? "%03d.NDX" : "%04d.NDX", conference);
    return name;
}

std::string FileInDirectory(const std::string& dir, const std::string& name) {
    return fs_::MatchExistingCase(JoinPath(dir, name));
}

QwkReader::QwkReader(std::string workDirectory) : m_workDir(std::move(workDirectory)) {}

void QwkReader::SetWorkDirectory(std::string dir) {
    m_workDir = std::move(dir);
    Reset();
}

// The last-read table, the error text and the work directory survive this call.
void QwkReader::Reset() {
    m_controlParsed = false;
    m_control = {};
    m_messagesWalked = false;
    m_messages.clear();
    m_byConference.clear();
    ForgetReplies();
    m_indexes.clear();
    m_entries.clear();
    m_position = 0;
    m_conference = 0;
    m_header = {};
    m_lines.clear();
}

void QwkReader::ForgetReplies() {
    m_repliesWalked = false;
    m_replies.clear();
    // Only the cached index goes; if the reply area is current, m_entries keeps its old copy until
    // LoadConferenceIndex runs again.
    m_indexes.erase(kReplyArea);
}

bool QwkReader::ParseControlDat() {
    // Resetting before the read means a failed parse leaves no data of the previous packet behind.
    Reset();
    std::vector<uint8_t> bytes;
    if (!ReadSmallFile(FileInDirectory(m_workDir, "CONTROL.DAT"), kControlLimit, bytes)) {
        m_error = "Error reading CONTROL.DAT file";
        return false;
    }
    ControlResult r = ParseControlText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!r.data) {
        m_error = r.error;
        return false;
    }
    m_control = std::move(*r.data);
    m_controlParsed = true;
    m_error.clear();
    // This has to follow the assignment of m_control, since the reply file's name is built from
    // its BBSID.
    DeleteIfEmpty(ReplyFilePath());
    DeleteIfEmpty(ReplyIndexPath());
    return true;
}

std::string QwkReader::ReplyFilePath() const {
    return FileInDirectory(m_workDir, m_control.bbsid + ".MSG");
}

std::string QwkReader::ReplyIndexPath() const { return FileInDirectory(m_workDir, "REPLY.NDX"); }

std::string QwkReader::MessagesPath() const { return FileInDirectory(m_workDir, "MESSAGES.DAT"); }

// Also fills m_byConference, so code that reads that map must call this first. A missing file is
// remembered as an empty list until Reset.
const std::vector<MessageSpan>& QwkReader::Messages() {
    if (!m_messagesWalked) {
        m_messages = WalkBlockFile(MessagesPath());
        for (const MessageSpan& s : m_messages) m_byConference[s.conference].push_back(s);
        m_messagesWalked = true;
    }
    return m_messages;
}

const std::vector<MessageSpan>& QwkReader::Replies() {
    if (!m_repliesWalked) {
        // The reply file's name is known only once CONTROL.DAT is parsed; until then there are no
        // replies.
        m_replies = m_controlParsed ? WalkBlockFile(ReplyFilePath()) : std::vector<MessageSpan>{};
        m_repliesWalked = true;
    }
    return m_replies;
}

std::optional<MessageSpan> QwkReader::Locate(int conference, int32_t block) {
    const std::vector<MessageSpan>& spans = conference == kReplyArea ? Replies() : Messages();
    auto it = std::lower_bound(spans.begin(), spans.end(), block,
                               [](const MessageSpan& s, int32_t b) { return s.block < b; });
    // The walk skips a real header when the message before it claims too much. If the header at
    // block 2 claims 5 blocks but the next header stands at block 5, the walk goes on at 7, and an
    // index entry for 5 is still found by looking at that block directly.
    if (it != spans.end() && it->block == block) return *it;
    // A header the walk stepped over (a block count too large that still fitted).
    return MessageAt(conference == kReplyArea ? ReplyFilePath() : MessagesPath(), block);
}

std::vector<int32_t> QwkReader::ResolveIndex(int conference) {
    // Besides giving the spans, the call to Messages fills m_byConference for the fallback at the
    // end.
    const std::vector<MessageSpan>& spans = conference == kReplyArea ? Replies() : Messages();
    std::vector<uint8_t> bytes;
    std::vector<NdxEntry> entries;
    if (ReadSmallFile(FileInDirectory(m_workDir, IndexFileName(conference)), 1L << 30, bytes))
        entries = DecodeNdx(bytes);

    std::vector<int32_t> blocks;
    bool allGood = true;
    for (const NdxEntry& e : entries) {
        if (Locate(conference, e.block))
            blocks.push_back(e.block);
        else
            allGood = false;
    }
    // The personal index cannot be rebuilt from the messages: keep what it bears out.
    if (conference == kPersonalArea) return blocks;
    // One bad entry discards the whole index, and an empty or missing index is treated the same
    // way; the list then comes from the walk, in block order.
    if (!entries.empty() && allGood) return blocks;
    blocks.clear();
    if (conference == kReplyArea) {
        for (const MessageSpan& s : spans) blocks.push_back(s.block);
    } else {
        auto it = m_byConference.find(conference);
        if (it != m_byConference.end())
            for (const MessageSpan& s : it->second) blocks.push_back(s.block);
    }
    return blocks;
}

const std::vector<int32_t>& QwkReader::Index(int conference) {
    auto it = m_indexes.find(conference);
    // An index is resolved once per conference. The returned reference stays valid while others
    // are added, because map elements do not move, but ends with Reset, or with ForgetReplies for
    // the reply area.
    if (it == m_indexes.end()) it = m_indexes.emplace(conference, ResolveIndex(conference)).first;
    return it->second;
}

int QwkReader::CountIndexEntries(int conference) {
    return static_cast<int>(Index(conference).size());
}

int QwkReader::LoadConferenceIndex(int conference) {
    m_conference = conference;
    m_entries = Index(conference);
    m_position = 0;
    int count = EntryCount();
    // The personal and reply areas have negative numbers and no slot in the last-read table, so
    // they start at position 0.
    if (conference >= 0 && conference < kLastReadEntries) {
        m_position = LastRead(conference);
        // A stored position of 12 with 10 entries becomes 9; with no entries it becomes 0.
        if (m_position >= count) m_position = count > 0 ? count - 1 : 0;
    }
    return count;
}

int32_t QwkReader::EntryBlock(int position) const {
    // Blocks count from 1, so 0 can stand for no entry; ReadQwkMessage turns it away along with
    // the title block.
    if (position < 0 || position >= EntryCount()) return 0;
    return m_entries[static_cast<size_t>(position)];
}

bool QwkReader::ReadQwkMessage() {
    int32_t block = EntryBlock(m_position);
    if (block < 2) return false;
    std::optional<MessageSpan> span = Locate(m_conference, block);
    if (!span) return false;
    fs_::DosFile f = fs_::DosFile::Open(
        m_conference == kReplyArea ? ReplyFilePath() : MessagesPath(), fs_::DosAccess::Read);
    if (!f.IsOpen()) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(span->blocks) * kBlockSize);
    if (f.Seek(static_cast<long>(block - 1) * static_cast<long>(kBlockSize)) < 0) return false;
    int got = f.Read(bytes.data(), static_cast<int>(bytes.size()));
    // A short read is accepted once the header block is complete, and the text then ends where the
    // data does. Header and lines are replaced only after this check.
    if (got < static_cast<int>(kBlockSize)) return false;
    bytes.resize(static_cast<size_t>(got));
    std::copy_n(bytes.begin(), kBlockSize, m_header.begin());
    m_lines = MessageLines(std::span<const uint8_t>(bytes).subspan(kBlockSize));
    return true;
}

// Stores the position of whichever area is current under the number passed in, so it must run
// before another conference is loaded. Positions above 65535 are stored as 65535 to fit the 16-bit
// entry.
void QwkReader::SaveLastRead(int conference) {
    if (conference < 0 || conference >= kLastReadEntries) return;
    int p = std::clamp(m_position, 0, 0xFFFF);
    platform::StoreLe16(&m_lastRead[static_cast<size_t>(conference) * 2], static_cast<uint16_t>(p));
}

int QwkReader::LastRead(int conference) const {
    if (conference < 0 || conference >= kLastReadEntries) return 0;
    size_t at = static_cast<size_t>(conference) * 2;
    return platform::LoadLe16(&m_lastRead[at]);
}

void QwkReader::LoadLastRead() {
    std::vector<uint8_t> bytes;
    // The limit equals the table size, which keeps the copy inside m_lastRead. A missing file
    // leaves the table as it was, and a shorter one replaces only the leading entries, so a caller
    // that wants zeros elsewhere calls ClearLastRead first.
    if (!ReadSmallFile(FileInDirectory(m_workDir, "LASTREAD.NDX"), kLastReadSize, bytes)) return;
    std::copy(bytes.begin(), bytes.end(), m_lastRead.begin());
}

bool QwkReader::WriteLastRead() {
    return WriteWorkFile(FileInDirectory(m_workDir, "LASTREAD.NDX"), m_lastRead.data(),
                         m_lastRead.size());
}

}  // namespace ov::qwk
