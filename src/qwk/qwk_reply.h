#pragma once
// Replies: turning the editor's MSG.TMP into a QWK message in the reply file
// (BBSID.MSG, with REPLY.NDX beside it), and reading reply files back.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qwk/qwk_format.h"

namespace ov::qwk {

class QwkReader;

constexpr std::string_view kTagLine = "\r\n___ Orvane QWK Reader\r\n";

// The stored text of a reply: text + the tag line, every CR LF, lone CR and lone LF
// as one 0xE3, cut at the first Ctrl-Z, padded with blanks to a multiple of 128.
std::vector<uint8_t> ConvertReplyText(std::string_view text);

struct ReplyFields {
    std::string from{};
    std::string to{};
    std::string subject{};
    int conference = 0;
    bool isPrivate = false;
    std::optional<long> answered{};  // the number of the message answered
    std::tm when{};                  // local time of writing
};

// The header of a reply whose converted text has textBytes bytes: the conference in
// the number field and the binary word, "mm-dd-yy" with the year of the century, the
// answered message's number in the reference field (blanks for a new message), the
// block count, the active flag, logical number 0.
Block BuildReplyHeader(const ReplyFields& fields, size_t textBytes);

// The first block of a new reply file: the BBSID, then blanks.
Block ReplyTitleBlock(std::string_view bbsid);

// Appends MSG.TMP of the work directory as a reply to the reader's reply file (made
// with its title block when new) and its entry to REPLY.NDX; MSG.TMP is deleted only
// once both are on disk. Returns 1 when written, 0 when MSG.TMP or a reply file could
// not be used.
int WriteReply(QwkReader& reader, const ReplyFields& fields);

struct ReplyMessage {
    Block header{};
    std::vector<uint8_t> text;  // the text blocks
};

struct ReplyFile {
    std::string bbsid;  // from the first block; empty when it holds a title instead
    std::vector<ReplyMessage> messages;
};

struct ReplyFileResult {
    std::optional<ReplyFile> file;
    std::string error;
};

// Reads a reply file's bytes. The first block holds the BBSID or, as some programs
// write it, a "Produced by" title. A file shorter than a block, one not made of whole
// blocks, a message without a header or one running past the end is refused.
ReplyFileResult ParseReplyFile(std::span<const uint8_t> bytes);

// A reply file's bytes: title block with the BBSID, then every message.
std::vector<uint8_t> BuildReplyFile(std::string_view bbsid,
                                    const std::vector<ReplyMessage>& messages);

}  // namespace ov::qwk
