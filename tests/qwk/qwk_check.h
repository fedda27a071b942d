#pragma once
// An independent reading of reply files and index files, written from the published
// QWK documents (positions counted from 1 as they count them), sharing no code with
// the reader under test. It says what is wrong in words, so a failing test shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace qwkcheck {

struct Message {
    char status = 0;
    std::string number, date, time, to, from, subject, password, reference, blocks;
    int active = 0;
    int conference = 0;
    int logical = 0;
    char netTag = 0;
    std::vector<std::string> lines;  // the text cut at each 227
    int blockCount = 0;              // blocks the message takes, header included
};

struct ReplyFile {
    std::string firstBlock;  // the BBSID record, trailing blanks cut
    std::vector<Message> messages;
    std::vector<std::string> problems;
};

inline std::string Field(const std::string& rec, int pos, int len) {
    std::string s = rec.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline ReplyFile ReadReplyFile(const std::string& bytes) {
    ReplyFile out;
    if (bytes.size() % 128 != 0) out.problems.push_back("size is not a multiple of 128");
    size_t records = bytes.size() / 128;
    if (records == 0) {
        out.problems.push_back("no packet header record");
        return out;
    }
    out.firstBlock = Field(bytes.substr(0, 128), 1, 128);
    size_t r = 1;
    while (r < records) {
        std::string rec = bytes.substr(r * 128, 128);
        Message m;
        m.status = rec[0];
        m.number = Field(rec, 2, 7);
        m.date = Field(rec, 9, 8);
        m.time = Field(rec, 17, 5);
        m.to = Field(rec, 22, 25);
        m.from = Field(rec, 47, 25);
        m.subject = Field(rec, 72, 25);
        m.password = Field(rec, 97, 12);
        m.reference = Field(rec, 109, 8);
        m.blocks = Field(rec, 117, 6);
        m.active = static_cast<uint8_t>(rec[122]);
        m.conference = static_cast<uint8_t>(rec[123]) + 256 * static_cast<uint8_t>(rec[124]);
        m.logical = static_cast<uint8_t>(rec[125]) + 256 * static_cast<uint8_t>(rec[126]);
        m.netTag = rec[127];
        // Left justified by the documents; some boards right-justify it.
        std::string count =
            m.blocks.substr(std::min(m.blocks.find_first_not_of(' '), m.blocks.size()));
        int n = count.empty() ? -1 : 0;
        for (char c : count) {
            if (c < '0' || c > '9') {
                n = -1;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (n < 1 || r + static_cast<size_t>(n) > records) {
            out.problems.push_back("record " + std::to_string(r + 1) + ": block count '" +
                                   m.blocks + "' does not fit the file");
            return out;
        }
        m.blockCount = n;
        std::string text = bytes.substr((r + 1) * 128, static_cast<size_t>(n - 1) * 128);
        size_t lastEnd = text.rfind('\xE3');
        if (n > 1) {
            if (lastEnd == std::string::npos) {
                out.problems.push_back("message text without a 227 line end");
            } else {
                for (size_t i = lastEnd + 1; i < text.size(); ++i)
                    if (text[i] != ' ') {
                        out.problems.push_back("last block not padded with blanks");
                        break;
                    }
                // A whole block of padding would mean the count is one too high.
                if (text.size() - (lastEnd + 1) >= 128)
                    out.problems.push_back("a block of padding only");
            }
            if (text.find_first_of("\r\n") != std::string::npos)
                out.problems.push_back("CR or LF left in the text");
            std::string line;
            for (size_t i = 0; i < (lastEnd == std::string::npos ? text.size() : lastEnd + 1);
                 ++i) {
                if (text[i] == '\xE3') {
                    m.lines.push_back(line);
                    line.clear();
                } else {
                    line += text[i];
                }
            }
        }
        out.messages.push_back(std::move(m));
        r += static_cast<size_t>(n);
    }
    return out;
}

// The record numbers of an index file, by the quick conversion the NDX document gives:
// ((x AND NOT $ff000000) OR $00800000) SHR (24 - ((x SHR 24) AND $7f)).
inline std::vector<long> ReadIndex(const std::string& bytes) {
    std::vector<long> out;
    for (size_t i = 0; i + 5 <= bytes.size(); i += 5) {
        uint32_t x = 0;
        for (int k = 3; k >= 0; --k) x = (x << 8) | static_cast<uint8_t>(bytes[i + k]);
        uint32_t shift = 24 - ((x >> 24) & 0x7F);
        out.push_back(static_cast<long>(((x & ~0xFF000000u) | 0x00800000u) >> shift));
    }
    return out;
}

}  // namespace qwkcheck
