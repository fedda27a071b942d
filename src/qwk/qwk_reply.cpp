/*
 * Adds a reply to the reader's reply file and its index, and converts whole reply files to and
 * from a list of messages. WriteReply takes the editor's text from MSG.TMP, converts and pads it,
 * puts a header in front and appends both to the reply file before it adds the index entry.
 * ParseReplyFile and BuildReplyFile work purely in memory. Both sides rely on the same layout: a
 * title block first, then messages of whole 128-byte blocks whose header counts itself.
 */
#include "qwk/qwk_reply.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/dos_file.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reader.h"

namespace ov::qwk {

namespace {

constexpr size_t kReplyTextLimit = 16u << 20;
constexpr size_t kReplyFileLimit = 256u << 20;

// The format must take exactly one long; output beyond 31 characters is cut.
std::string Printf(const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool StartsWithTitle(std::span<const uint8_t> block) {
    constexpr std::string_view kProduced = "produced by";
    if (block.size() < kProduced.size()) return false;
    for (size_t i = 0; i < kProduced.size(); ++i)
        if (std::tolower(block[i]) != kProduced[i]) return false;
    return true;
}

// The bytes must not lie inside the vector being extended, since the insertion may move its
// storage.
bool Append(std::vector<uint8_t>& to, std::span<const uint8_t> bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace

std::vector<uint8_t> ConvertReplyText(std::string_view text) {
    // Ctrl-Z ends what the editor wrote; the tag line follows it.
    text = text.substr(0, text.find('\x1a'));
    std::string all(text);
    // Added before the conversion, so line ends in the tag line are translated too.
    all += kTagLine;
    std::vector<uint8_t> out;
    out.reserve(all.size() + kBlockSize);
    for (size_t i = 0; i < all.size(); ++i) {
        char c = all[i];
        if (c == '\r') {
            out.push_back(kLineEnd);
            // CR LF counts as one line end, while a lone CR or a lone LF each make one of their
            // own.
            if (i + 1 < all.size() && all[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out.push_back(kLineEnd);
        } else {
            out.push_back(static_cast<uint8_t>(c));
        }
    }
    // Rounds up to whole blocks: 130 bytes become 256, while 128 stay 128. MessageLines drops the
    // blanks again on reading.
    size_t padded = (out.size() + kBlockSize - 1) / kBlockSize * kBlockSize;
    out.resize(padded, ' ');
    return out;
}

// Requires textBytes to be a multiple of the block size, as ConvertReplyText delivers it; a
// remainder would not be counted.
Block BuildReplyHeader(const ReplyFields& f, size_t textBytes) {
    QwkHeader h;
    h.status = f.isPrivate ? '*' : ' ';
    // In a reply the message number field carries the conference number, left-justified in 7
    // characters.
    h.number = Printf("%-7ld", f.conference);
    char date[16];
    // tm_mon counts from 0 and tm_year from 1900, so year 124 is written as 24. The added 100
    // keeps years before 1900 from giving a negative number.
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", (f.when.tm_mon + 1) % 100,
                  f.when.tm_mday % 100, ((f.when.tm_year % 100) + 100) % 100);
    h.date = date;
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", f.when.tm_hour % 100, f.when.tm_min % 100);
    h.time = time;
    h.to = f.to;
    h.from = f.from;
    h.subject = f.subject;
    h.password.clear();
    h.reference = f.answered ? Printf("%-8ld", *f.answered) : std::string();
    // The header is one of the blocks: 256 bytes of text give 3.
    h.blocks = Printf("%-6ld", static_cast<long>(textBytes / kBlockSize + 1));
    h.active = kActiveFlag;
    h.conference = static_cast<uint16_t>(f.conference);
    h.logical = 0;
    h.netTag = ' ';
    return EncodeHeader(h);
}

Block ReplyTitleBlock(std::string_view bbsid) {
    Block b;
    b.fill(' ');
    std::copy_n(bbsid.begin(), std::min(bbsid.size(), kBlockSize), b.begin());
    return b;
}

// Returns 1 when both reply file and index were written, otherwise 0. CONTROL.DAT must have been
// parsed, because its BBSID names the reply file and fills a new title block.
int WriteReply(QwkReader& reader, const ReplyFields& fields) {
    if (!reader.ControlParsed()) return 0;
    std::string msgTmp = FileInDirectory(reader.WorkDirectory(), "MSG.TMP");
    std::optional<std::vector<uint8_t>> text = ReadFileBytes(msgTmp, kReplyTextLimit);
    if (!text) return 0;
    std::vector<uint8_t> body = ConvertReplyText(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));

    std::string replyPath = reader.ReplyFilePath();
    std::vector<uint8_t> file;
    if (ov::platform::DosFileExists(replyPath)) {
        std::optional<std::vector<uint8_t>> old = ReadWorkFile(replyPath, kReplyFileLimit);
        // An existing reply file that cannot be read stops the call; going on would replace the
        // earlier replies with a file holding just this one.
        if (!old) return 0;
        file = std::move(*old);
    }
    if (file.size() < kBlockSize) {
        Block title = ReplyTitleBlock(reader.Control().bbsid);
        file.assign(title.begin(), title.end());
    }
    // Fills a partial last block with blanks so that the new header starts on a block boundary.
    file.resize((file.size() + kBlockSize - 1) / kBlockSize * kBlockSize, ' ');
    // Taken before anything is appended, with blocks counted from 1: a file of only the title
    // block puts the header at block 2.
    int32_t headerBlock = static_cast<int32_t>(file.size() / kBlockSize + 1);
    Block header = BuildReplyHeader(fields, body.size());
    Append(file, header);
    Append(file, body);
    if (!WriteWorkFile(replyPath, file.data(), file.size())) return 0;

    std::string ndxPath = reader.ReplyIndexPath();
    std::vector<uint8_t> ndx;
    if (ov::platform::DosFileExists(ndxPath))
        ndx = ReadWorkFile(ndxPath, kReplyFileLimit).value_or(ndx);
    // Drops a partial entry at the end; otherwise the new entry would be out of step with the
    // entry size.
    ndx.resize(ndx.size() / kNdxEntrySize * kNdxEntrySize);
    Append(ndx, EncodeNdxEntry({headerBlock, 0}));
    if (!WriteWorkFile(ndxPath, ndx.data(), ndx.size())) return 0;

    // The text is deleted only after both writes succeeded, so a failed write leaves it in
    // MSG.TMP.
    ov::platform::DosDelete(msgTmp);
    // The reader may have cached the reply walk and index from before this message.
    reader.ForgetReplies();
    return 1;
}

// Stricter than the walk in the reader: the first block that does not fit ends the parse with an
// error, and file is set only when every block is accounted for. A lone valid title block gives a
// file without messages.
ReplyFileResult ParseReplyFile(std::span<const uint8_t> bytes) {
    ReplyFileResult r;
    if (bytes.size() < kBlockSize) {
        r.error = "The reply file is truncated: " + std::to_string(bytes.size()) +
                  " bytes, less than its first 128-byte block.";
        return r;
    }
    if (bytes.size() % kBlockSize != 0) {
        r.error = "The reply file is truncated: " + std::to_string(bytes.size()) +
                  " bytes are not whole 128-byte blocks.";
        return r;
    }
    ReplyFile file;
    std::span<const uint8_t> title = bytes.first(kBlockSize);
    // A title beginning with "produced by", in either letter case, is accepted in place of a BBSID
    // and leaves bbsid unset.
    if (!StartsWithTitle(title)) {
        std::string id;
        for (uint8_t c : title) {
            if (c == ' ' || c == 0) break;
            id += static_cast<char>(c);
        }
        if (!ValidBbsid(id)) {
            r.error = "The reply file does not start with a BBSID.";
            return r;
        }
        file.bbsid = id;
    }
    size_t count = bytes.size() / kBlockSize;
    size_t n = 2;
    while (n <= count) {
        std::span<const uint8_t, kBlockSize> block(bytes.data() + (n - 1) * kBlockSize, kBlockSize);
        if (!LooksLikeHeader(block)) {
            r.error = "Block " + std::to_string(n) + " of the reply file is not a message header.";
            return r;
        }
        long blocks = DecimalField(DecodeHeader(block).blocks).value_or(0);
        // An unreadable count becomes 0 and is refused here too. With 5 blocks in the file and a
        // header at block 4, at most 2 are allowed.
        if (blocks < 1 || static_cast<size_t>(blocks) > count - n + 1) {
            r.error = "The reply at block " + std::to_string(n) +
                      " runs past the end of the file: it is truncated.";
            return r;
        }
        ReplyMessage m;
        std::copy(block.begin(), block.end(), m.header.begin());
        // Since n counts from 1, offset n * 128 is the block right after the header. The padding
        // stays in the text, so BuildReplyFile can write it back unchanged.
        auto text = bytes.subspan(n * kBlockSize, static_cast<size_t>(blocks - 1) * kBlockSize);
        m.text.assign(text.begin(), text.end());
        file.messages.push_back(std::move(m));
        n += static_cast<size_t>(blocks);
    }
    r.file = std::move(file);
    return r;
}

// Copies headers and texts as they are, so each text must already be whole blocks that agree with
// the count in its header.
std::vector<uint8_t> BuildReplyFile(std::string_view bbsid,
                                    const std::vector<ReplyMessage>& messages) {
    Block title = ReplyTitleBlock(bbsid);
    std::vector<uint8_t> out(title.begin(), title.end());
    for (const ReplyMessage& m : messages) {
        Append(out, m.header);
        Append(out, m.text);
    }
    return out;
}

}  // namespace ov::qwk
