#pragma once
// The outbound directory of a FidoNet-style mailer, as names and rules (no file access):
//
//   outbound/00ff000f.flo        flow file of net 255 node 15 in our own zone
//   outbound.003/00ff000f.cut    crash mail packet for zone 3 (zones above 4095: 4 digits)
//   outbound/00ff000f.pnt/00000005.hlo   hold flow file of point 5 of that node
//   outbound/00ff000f.bsy        the node is in a session
//
// The third letter of a flow file (.?LO) or a packet (.?UT) is the flavour: F (packets:
// O) normal, C crash, D direct, H hold. Hold mail goes only to a node that calls us.
// Flow-file lines name files to send; "#" truncates the file after sending, "^" deletes
// it, "~" marks a line already done.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::emsi {

struct FidoAddress {
    uint32_t zone = 0, net = 0, node = 0, point = 0;
    bool operator==(const FidoAddress&) const = default;
};

// "2:240/1234.5" (a "\" may stand for "/"; an "@domain" is dropped). The zone has at
// most 5 digits before ":", the net at most 5 before the slash; numbers above 65535 are
// not valid.
std::optional<FidoAddress> ParseFidoAddress(std::string_view text);

// "00ff000f": net and node as eight lower-case hex digits.
std::string NodeBaseName(const FidoAddress& address);

// Where a node's files live, relative to the outbound directory's parent:
// `folder` ("outbound", "outbound.003", "outbound/00ff000f.pnt") and `base`
// ("00ff000f", or "00000005" for a point). outboundName is the last component of the
// outbound directory; ourZone is the zone whose mail is in it without an extension.
struct NodeFiles {
    std::string folder;
    std::string base;
    std::string Busy() const { return base + ".bsy"; }
};
NodeFiles NodeFilesFor(std::string_view outboundName, uint32_t ourZone, const FidoAddress& address);

enum class OutboundKind { Flow, Packet, Request };
struct OutboundFile {
    std::string name;  // as listed
    OutboundKind kind = OutboundKind::Flow;
    char flavour = 'F';  // 'F' (normal), 'C', 'D', 'H'
};

// What a listed name is for node base `base`, ignoring case ("00FF000F.CUT" is a crash
// packet, ifreq's ".req" a request); nullopt for other nodes' files and other names.
std::optional<OutboundFile> ClassifyOutboundName(std::string_view name, std::string_view base);

// The files of a node to handle, in listing order; hold flavours only when holdToo
// (the node called us).
std::vector<OutboundFile> FilesToSend(const std::vector<std::string>& listing,
                                      std::string_view base, bool holdToo);

// A name for sending a mail packet: "180b180b.pkt" for 21 December 2026 (4096 + year +
// month + day, as four hex digits twice) at attempt 0; later attempts (the name was
// taken) count up in the last four digits.
std::string PacketSendName(int year, int month, int day, uint32_t attempt);

enum class FlowAction { Keep, Truncate, Delete };
struct FlowEntry {
    std::string path;  // as written, prefix removed, CR and the ends' blanks trimmed
    FlowAction action = FlowAction::Keep;
    std::size_t lineStart = 0;  // offset of the line in the flow file (for MarkFlowLineSent)
};

// The lines still to send in a flow file's text: lines of any length, an unterminated
// last line included, empty lines and "~" lines skipped. At most maxEntries are read.
std::vector<FlowEntry> ReadFlowFile(std::string_view text, std::size_t maxEntries = 10000);

// The flow file's text with the line at lineStart marked done ("~" over its first
// character).
std::string MarkFlowLineSent(std::string text, std::size_t lineStart);

// True when every line of the text is done or empty (the flow file can go).
bool FlowFileDone(std::string_view text);

// The ZMODEM subpacket size for sending to a mailer with these EMSI compatibility
// codes: 8,192 bytes when they offer ZedZap ("ZAP"), else 1,024.
std::size_t ZmodemSubpacketFor(std::string_view compatibility);

// The host path a flow-file entry names. Absolute paths (and DOS drive paths) name
// files anywhere, as mailers write them; a relative one is taken inside the outbound
// folder and refused ("") when it climbs out of it with "..".
std::string FlowEntryPath(const std::string& folder, std::string_view entry);

}  // namespace ov::emsi
