// Outbound names and flow files: what a caller's address finds, and what a flow file
// lists.

#include "emsi/outbound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::emsi {
namespace {

// Each row gives a text and what must come of it; nullopt means the parse must fail. A base name
// is net and node as four hex digits each: 2:255/15 gives 00ff and 000f. A point moves the node
// part into the folder name with .pnt and takes the base for itself, so 2:240/1234.5 is 00000005
// inside 00f004d2.pnt. A backslash passes before the node but not in place of the colon.
TEST(Outbound, AddressesAndTheFilesTheyFind) {
    struct Row {
        const char* text;
        std::optional<FidoAddress> address;
        const char* folder;
        const char* base;
    } rows[] = {
        {.text = "2:255/15",
         .address = FidoAddress{.zone = 2, .net = 255, .node = 15},
         .folder = "out",
         .base = "00ff000f"},
        {.text = "2\\255\\15", .address = std::nullopt, .folder = "", .base = ""},
        {.text = "2:255\\15",
         .address = FidoAddress{.zone = 2, .net = 255, .node = 15},
         .folder = "out",
         .base = "00ff000f"},
        {.text = "2:240/1234.5",
         .address = FidoAddress{.zone = 2, .net = 240, .node = 1234, .point = 5},
         .folder = "out/00f004d2.pnt",
         .base = "00000005"},
        {.text = "3:10/1@fidonet",
         .address = FidoAddress{.zone = 3, .net = 10, .node = 1},
         .folder = "out.003",
         .base = "000a0001"},
        {.text = "5000:1/2",
         .address = FidoAddress{.zone = 5000, .net = 1, .node = 2},
         .folder = "out.1388",
         .base = "00010002"},
        {.text = "2:123456/1", .address = std::nullopt, .folder = "", .base = ""},
        {.text = "2:99999/1", .address = std::nullopt, .folder = "", .base = ""},
        {.text = "2:1/../x", .address = std::nullopt, .folder = "", .base = ""},
        {.text = "", .address = std::nullopt, .folder = "", .base = ""},
    };
    // Rows that fail to parse leave the loop early, so their empty folder and base are
    // placeholders and are not compared.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto address = ParseFidoAddress(row.text);
        EXPECT_EQ(address, row.address);
        if (!address) continue;
        // The 2 is the zone whose files lie in the plain folder. Other zones add theirs in hex
        // with at least three digits: zone 3 gives out.003 and zone 5000 gives out.1388.
        NodeFiles files = NodeFilesFor("out", 2, *address);
        EXPECT_EQ(files.folder, row.folder);
        EXPECT_EQ(files.base, row.base);
        EXPECT_EQ(files.Busy(), std::string(row.base) + ".bsy");
    }
}

// The last argument says whether held files may go. With false the .hut and .HLO entries drop out
// and the rest keep their listing order. The .bsy and .pkt names, the other node's file and the
// name with a leading x are left out both times.
TEST(Outbound, NamesAreClassifiedIgnoringCaseAndHoldOnlyForCallers) {
    const std::vector<std::string> listing = {
        "00ff000f.flo", "00FF000F.CUT", "00ff000f.hut", "00ff000f.req", "00ff000f.HLO",
        "00ff000f.bsy", "00ff0010.out", "00ff000f.pkt", "00ff000f.out", "x00ff000f.flo"};
    auto names = [](const std::vector<OutboundFile>& files) {
        std::string out;
        for (const auto& f : files) out += f.name + ":" + f.flavour + " ";
        return out;
    };
    EXPECT_EQ(names(FilesToSend(listing, "00ff000f", true)),
              "00ff000f.flo:F 00FF000F.CUT:C 00ff000f.hut:H 00ff000f.req:F 00ff000f.HLO:H "
              "00ff000f.out:F ");
    EXPECT_EQ(names(FilesToSend(listing, "00ff000f", false)),
              "00ff000f.flo:F 00FF000F.CUT:C 00ff000f.req:F 00ff000f.out:F ");
    EXPECT_EQ(ClassifyOutboundName("00ff000f.req", "00ff000f")->kind, OutboundKind::Request);
    EXPECT_EQ(ClassifyOutboundName("00ff000f.dut", "00ff000f")->kind, OutboundKind::Packet);
}

TEST(Outbound, PacketNamesCarryTheDateAndCountUp) {
    // The last argument is added to the number in the name, so the same date with 1 turns the
    // final b into c.
    EXPECT_EQ(PacketSendName(2026, 12, 21, 0), "180b180b.pkt");
    EXPECT_EQ(PacketSendName(2026, 12, 21, 1), "180b180c.pkt");
}

TEST(Outbound, FlowFileLinesKeepSpacesLengthAndTheLastLine) {
    const std::string long_name = "/var/spool/" + std::string(200, 'a');
    // The text has six lines, but the one already marked with ~ and the empty one yield no entry,
    // which leaves four. Spaces around a path are trimmed while those inside it stay, and the last
    // line counts without a line end.
    const std::string text =
        "#/tmp/my file.txt\r\n^  /tmp/gone.pkt \n~/tmp/done\n\n" + long_name + "\n/tmp/last";
    auto entries = ReadFlowFile(text);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "/tmp/my file.txt");
    EXPECT_EQ(entries[0].action, FlowAction::Truncate);
    EXPECT_EQ(entries[1].path, "/tmp/gone.pkt");
    EXPECT_EQ(entries[1].action, FlowAction::Delete);
    EXPECT_EQ(entries[2].path, long_name);
    EXPECT_EQ(entries[2].action, FlowAction::Keep);
    EXPECT_EQ(entries[3].path, "/tmp/last");

    std::string marked = text;
    // The line starts were taken from the unmarked text. They stay right through the loop because
    // a mark overwrites one character and never changes the length, as the final size check
    // confirms.
    for (const auto& e : entries) {
        // Checked before each mark, so a single unsent line is enough to keep the file from being
        // done.
        EXPECT_FALSE(FlowFileDone(marked));
        marked = MarkFlowLineSent(marked, e.lineStart);
    }
    EXPECT_TRUE(FlowFileDone(marked));
    EXPECT_EQ(marked.substr(0, 19), "~/tmp/my file.txt\r\n");
    EXPECT_EQ(marked.size(), text.size());
}

// ZAP has to be a whole item of the comma-separated list, in either case; ZAPX does not count and
// falls back to 1024.
TEST(Outbound, ZedZapCallersGetEightKilobyteSubpackets) {
    EXPECT_EQ(ZmodemSubpacketFor("TCP,HYD,ZAP,ZMO,XMA,EII"), 8192u);
    EXPECT_EQ(ZmodemSubpacketFor("zap"), 8192u);
    EXPECT_EQ(ZmodemSubpacketFor("ZMO,ZAPX"), 1024u);
    EXPECT_EQ(ZmodemSubpacketFor(""), 1024u);
}

// An absolute path is taken as it stands. A relative one is resolved first and judged by where it
// ends up: sub/../a.zip stays inside, while a/../../b climbs out and gives an empty string. The
// folder itself is no file, so a dot is empty too.
TEST(Outbound, FlowEntryPathsStayInsideWhenRelative) {
    EXPECT_EQ(FlowEntryPath("/srv/out", "/srv/files/a.zip"), "/srv/files/a.zip");
    EXPECT_EQ(FlowEntryPath("/srv/out", "sub/a.zip"), "/srv/out/sub/a.zip");
    EXPECT_EQ(FlowEntryPath("/srv/out", "sub/../a.zip"), "/srv/out/a.zip");
    EXPECT_EQ(FlowEntryPath("/srv/out", "../etc/passwd"), "");
    EXPECT_EQ(FlowEntryPath("/srv/out", "a/../../b"), "");
    EXPECT_EQ(FlowEntryPath("/srv/out", "."), "");
}

}  // namespace
}  // namespace ov::emsi
