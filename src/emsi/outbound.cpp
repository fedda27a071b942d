/*
 * Turns a node's address into outbound file names, picks that node's files out of a listing, and
 * reads and marks flow-file text. A parsed address goes through NodeFilesFor to a folder and base
 * name, and FilesToSend matches listed names against that base. ReadFlowFile then yields the
 * pending lines, whose paths FlowEntryPath maps to the host. Marking a line keeps the text's
 * length, so the lineStart offsets from one read stay valid while its lines are marked one after
 * another.
 */
#include "emsi/outbound.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "emsi/emsi_packet.h"
#include "platform/dos_path.h"

namespace ov::emsi {

namespace {

// The five-character limit keeps v at 99999 or less, so the sum cannot overflow before the range
// check: "65535" passes, "65536" does not. Signs and blanks are refused, leading zeros are
// accepted.
std::optional<uint32_t> Decimal(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v > 0xFFFF) return std::nullopt;
    return v;
}

// digits is a minimum width, not a limit: a value too large for it prints in full.
std::string LowerHex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", digits, static_cast<unsigned>(value));
    return buf;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// LF is not trimmed because ReadFlowFile has already cut the text there.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::optional<FidoAddress> ParseFidoAddress(std::string_view text) {
    // Without an "@", find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('@'));
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    std::size_t slash = rest.find_first_of("/\\");
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view nodePart = rest.substr(slash + 1);
    std::string_view pointPart;
    if (std::size_t dot = nodePart.find('.'); dot != std::string_view::npos) {
        pointPart = nodePart.substr(dot + 1);
        nodePart = nodePart.substr(0, dot);
    }
    auto zone = Decimal(text.substr(0, colon));
    auto net = Decimal(rest.substr(0, slash));
    auto node = Decimal(nodePart);
    // A missing point and an empty one ("2:240/1234.") both mean point 0, the node itself.
    auto point = pointPart.empty() ? std::optional<uint32_t>(0) : Decimal(pointPart);
    if (!zone || !net || !node || !point) return std::nullopt;
    return FidoAddress{.zone = *zone, .net = *net, .node = *node, .point = *point};
}

std::string NodeBaseName(const FidoAddress& address) {
    return LowerHex(address.net, 4) + LowerHex(address.node, 4);
}

NodeFiles NodeFilesFor(std::string_view outboundName, uint32_t ourZone,
                       const FidoAddress& address) {
    NodeFiles files;
    files.folder = std::string(outboundName);
    // Zone 0 stands for an address without a zone and is treated as ours, so it gets no extension.
    if (address.zone != ourZone && address.zone != 0)
        files.folder += "." + LowerHex(address.zone, address.zone > 0xFFF ? 4 : 3);
    files.base = NodeBaseName(address);
    if (address.point != 0) {
        // The folder takes the node's base name before the next line replaces it with the point
        // number.
        files.folder += "/" + files.base + ".pnt";
        files.base = LowerHex(address.point, 8);
    }
    return files;
}

std::optional<OutboundFile> ClassifyOutboundName(std::string_view name, std::string_view base) {
    std::string lower = Lower(name);
    // The length test comes first: it keeps the index of the dot in range and leaves exactly three
    // letters for ext.
    if (lower.size() != base.size() + 4 || lower.compare(0, base.size(), Lower(base)) != 0 ||
        lower[base.size()] != '.')
        return std::nullopt;
    std::string_view ext = std::string_view(lower).substr(base.size() + 1);
    OutboundFile file{.name = std::string(name), .kind = OutboundKind::Flow, .flavour = 'F'};
    // A request keeps flavour F, so FilesToSend passes it whatever holdToo says.
    if (ext == "req") {
        file.kind = OutboundKind::Request;
        return file;
    }
    char f = ext[0];
    if (ext.substr(1) == "lo" && (f == 'f' || f == 'c' || f == 'd' || f == 'h')) {
        file.flavour = static_cast<char>(std::toupper(static_cast<unsigned char>(f)));
        return file;
    }
    // Packets write the normal flavour as "o"; it is stored as F so that both kinds share one set
    // of flavours.
    if (ext.substr(1) == "ut" && (f == 'o' || f == 'c' || f == 'd' || f == 'h')) {
        file.kind = OutboundKind::Packet;
        file.flavour =
            f == 'o' ? 'F' : static_cast<char>(std::toupper(static_cast<unsigned char>(f)));
        return file;
    }
    return std::nullopt;
}

std::vector<OutboundFile> FilesToSend(const std::vector<std::string>& listing,
                                      std::string_view base, bool holdToo) {
    std::vector<OutboundFile> out;
    for (const auto& name : listing) {
        auto file = ClassifyOutboundName(name, base);
        if (file && (holdToo || file->flavour != 'H')) out.push_back(std::move(*file));
    }
    return out;
}

std::string PacketSendName(int year, int month, int day, uint32_t attempt) {
    auto stamp = static_cast<uint32_t>(4096 + year + month + day) & 0xFFFF;
    // Only the second half counts attempts: attempt 1 on 21 December 2026 gives "180b180c.pkt".
    // The mask wraps it within four digits.
    return LowerHex(stamp, 4) + LowerHex((stamp + attempt) & 0xFFFF, 4) + ".pkt";
}

std::vector<FlowEntry> ReadFlowFile(std::string_view text, std::size_t maxEntries) {
    std::vector<FlowEntry> entries;
    std::size_t pos = 0;
    // The limit counts entries kept, not lines read; skipped lines cost nothing.
    while (pos < text.size() && entries.size() < maxEntries) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        FlowEntry entry{.path = {}, .action = FlowAction::Keep, .lineStart = pos};
        // pos moves on before any continue, or a skipped line would be read forever. For
        // "~a\n^b\r\n" the first line is skipped and the second gives path "b", Delete and
        // lineStart 3.
        pos = end + 1;
        if (line.empty() || line[0] == '~') continue;
        if (line[0] == '#' || line[0] == '^') {
            entry.action = line[0] == '#' ? FlowAction::Truncate : FlowAction::Delete;
            line = Trim(std::string_view(line).substr(1));
        }
        if (line.empty()) continue;
        entry.path = std::move(line);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string MarkFlowLineSent(std::string text, std::size_t lineStart) {
    // Leading blanks stay; the line's first character becomes "~".
    std::size_t at = lineStart;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    // A "#" or "^" prefix is overwritten too, which is enough for ReadFlowFile to skip the line. A
    // blank line or an offset past the end changes nothing.
    if (at < text.size() && text[at] != '\n' && text[at] != '\r') text[at] = '~';
    return text;
}

// One pending entry settles the answer, so reading stops at the first. Empty text counts as done.
bool FlowFileDone(std::string_view text) { return ReadFlowFile(text, 1).empty(); }

std::size_t ZmodemSubpacketFor(std::string_view compatibility) {
    return ListHasCode(compatibility, "ZAP") ? 8192 : 1024;
}

std::string FlowEntryPath(const std::string& folder, std::string_view entry) {
    if (entry.empty()) return {};
    // Drive paths are taken out first, since a POSIX filesystem path would see "C:" as a relative
    // name.
    if (platform::HasDriveLetter(entry)) return platform::ResolveDosPath(entry);
    std::filesystem::path p{std::string(entry)};
    if (p.is_absolute()) return p.lexically_normal().string();
    // Normalising first folds inner steps, so only a real climb still starts with "..": "a/../b"
    // becomes "b", while "a/../../b" becomes "../b" and is refused.
    std::filesystem::path rel = p.lexically_normal();
    if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
    return (std::filesystem::path(folder) / rel).string();
}

}  // namespace ov::emsi
