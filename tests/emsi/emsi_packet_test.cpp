// EMSI packets: the sequences peers know by heart, the CRCs other mailers computed
// (ifcico's own packets in the shared recordings), and the fields we send.

#include "emsi/emsi_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_corpus.h"
#include "emsi/emsi_handshake.h"
#include "emsi_test_support.h"

namespace ov::emsi {
namespace {

// One reader takes the whole input a byte at a time, because it has to remember the earlier bytes
// of a packet until the last one arrives. Packets are kept in order of arrival whether or not they
// are valid, so a test can index them and check the valid flag itself.
std::vector<EmsiPacket> ReadPackets(std::string_view bytes, std::string* shown = nullptr) {
    EmsiReader reader;
    std::vector<EmsiPacket> packets;
    std::string show;
    for (char c : bytes)
        if (auto p = reader.Feed(static_cast<uint8_t>(c), show)) packets.push_back(*p);
    if (shown) *shown = show;
    return packets;
}

// Each short packet is two stars, the name, four hex digits of CRC-16 and a carriage return. The
// client identification puts further bytes after that carriage return, so they lie outside the
// packet.
TEST(EmsiPacket, ShortPacketsAreTheOnesMailersExpect) {
    EXPECT_EQ(ShortPacket(EmsiType::Req), "**EMSI_REQA77E\r");
    EXPECT_EQ(ShortPacket(EmsiType::Inq), "**EMSI_INQC816\r");
    EXPECT_EQ(ShortPacket(EmsiType::Ack), "**EMSI_ACKA490\r");
    EXPECT_EQ(ShortPacket(EmsiType::Cli), "**EMSI_CLIFA8C\r");
    EXPECT_EQ(ClientIdentification(), "**EMSI_CLIFA8C\r\x1b,\x1bOrvane1.0");
}

TEST(EmsiPacket, Crc32IsTheZmodemRegisterWithoutFinalInversion) {
    // The CRC-32 check value of "123456789" is 0xCBF43926 after inversion.
    EXPECT_EQ(EmsiCrc32("123456789"), ~0xCBF43926u);
    // 0x31C3 is the usual check value for polynomial 0x1021 with a zero start; a register starting
    // at 0xFFFF would give another number.
    EXPECT_EQ(EmsiCrc16("123456789"), 0x31C3);
}

TEST(EmsiPacket, IfcicoPacketsAreReadWithTheirCrcsRight) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    struct Row {
        const char* file;
        std::vector<EmsiType> types;
    } rows[] = {
        {.file = "ifcico_answerer_output.bin",
         .types = {EmsiType::Req, EmsiType::Ack, EmsiType::Ack, EmsiType::Dat, EmsiType::Dat,
                   EmsiType::Dat, EmsiType::Dat}},
        {.file = "ifcico_caller_output.bin",
         .types = {EmsiType::Inq, EmsiType::Inq, EmsiType::Dat, EmsiType::Ack}},
        {.file = "fsc0056_example_emsi_dat_sent_to_ifcico.bin", .types = {EmsiType::Dat}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto packets = ReadPackets(test::ReadAll(dir / row.file));
        // The counts must agree before the loop, which uses the packet's position to index
        // row.types.
        ASSERT_EQ(packets.size(), row.types.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].type, row.types[i]) << i;
            EXPECT_TRUE(packets[i].valid) << i;
        }
    }
}

// Taking the data out of the recorded packet and framing it again must give the same bytes, so the
// length field, the CRC, the case of the hex digits and the line end are all compared at once.
TEST(EmsiPacket, OurFramingOfTheFsc0056ExampleIsTheOneIfcicoAccepted) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    std::string recorded = test::ReadAll(dir / "fsc0056_example_emsi_dat_sent_to_ifcico.bin");
    auto packets = ReadPackets(recorded);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(DataPacket(EmsiType::Dat, packets[0].data), recorded);
}

TEST(EmsiPacket, Fsc0056ExampleParsesAsIfcicoParsedIt) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    auto packets = ReadPackets(test::ReadAll(dir / "fsc0056_example_emsi_dat_sent_to_ifcico.bin"));
    ASSERT_EQ(packets.size(), 1u);
    auto dat = ParseEmsiDat(packets[0].data);
    ASSERT_TRUE(dat);
    // ifcico_parsed_fsc0056_example.log: "AirMail [44] version 0.10/Beta-2".
    EXPECT_EQ(dat->addresses, std::vector<std::string>{"2:270/17"});
    EXPECT_EQ(dat->password, "");
    EXPECT_EQ(dat->mailerName, "AirMail");
    EXPECT_EQ(dat->productCode, "44");
    EXPECT_EQ(dat->mailerVersion, "0.10");
    EXPECT_EQ(dat->serial, "Beta-2");
    EXPECT_EQ(dat->systemName, "Advanced Engineering S.A.R.L.");
    EXPECT_EQ(dat->city, "Luxembourg");
    EXPECT_EQ(dat->sysop, "Joaquim Homrighausen");
    EXPECT_EQ(dat->phone, "-Unpublished-");
    EXPECT_EQ(dat->baud, "9600");
    EXPECT_EQ(dat->flags, "MO,XA,HST,V32B,V42B");
    EXPECT_TRUE(ListHasCode(dat->compatibility, "zap"));
}

TEST(EmsiPacket, IfcicoDatIsReadByFieldNameWithItsExtensionsFirst) {
    OV_SHARED_OR_SKIP(dir, "corpus/fidonet/emsi");
    auto packets = ReadPackets(test::ReadAll(dir / "ifcico_caller_output.bin"));
    // Two INQs come before the DAT, which puts it at index 2; the count is asserted first so that
    // the index is in range.
    ASSERT_EQ(packets.size(), 4u);
    auto dat = ParseEmsiDat(packets[2].data);
    ASSERT_TRUE(dat);
    EXPECT_EQ(dat->addresses, std::vector<std::string>{"2:999/999"});
    EXPECT_EQ(dat->mailerName, "ifcico");
    EXPECT_EQ(dat->serial, "Thu Mar 23 09:30:41 2023");
    EXPECT_EQ(dat->systemName, "== A Debian GNU/Linux BBS ==");
    EXPECT_EQ(dat->sysop, "User Name");
    EXPECT_EQ(dat->flags, "XA,V32B,V42B");
    // Extensions are kept as name and value pairs in the order received, and the bracketed parts
    // of a value come back as a list, here with one entry.
    ASSERT_EQ(dat->extensions.size(), 3u);
    EXPECT_EQ(dat->extensions[0].first, "TRX#");
    EXPECT_EQ(dat->extensions[0].second.brackets, std::vector<std::string>{"6B29F9AE"});
    EXPECT_EQ(dat->extensions[1].first, "TZUTC");
    EXPECT_TRUE(ListHasCode(dat->compatibility, "ZAP"));
    // Codes are compared whole: ZA is only the beginning of ZAP and must not match it.
    EXPECT_FALSE(ListHasCode(dat->compatibility, "ZA"));
}

TEST(EmsiPacket, DamagedPacketsAreRecognisedButNotValid) {
    const std::string good = DataPacket(EmsiType::Dat, "{EMSI}{1:2/3}{}{8N1}{ZMO}{}{x}{1}{0}");
    std::string badCrc = good;
    // The last byte is the carriage return, so size() - 2 is the final CRC digit. A '0' becomes
    // '1' and any other digit becomes '0', which changes the digit whatever it was.
    badCrc[good.size() - 2] = badCrc[good.size() - 2] == '0' ? '1' : '0';
    std::string badLength = good;
    // "**EMSI_DAT" takes offsets 0 to 9, the length 10 to 13 and "{EMSI}" 14 to 19, so the X lands
    // between the first two fields. The data is then one byte longer than its length field says.
    badLength.insert(20, "X");
    std::string isi = DataPacket(EmsiType::Isi, "{A,B,1,2}{Sys}{Here}{Op}");
    // An ISI sent with the final inversion of its CRC-32 is as good.
    std::string body = isi.substr(2, isi.size() - 2 - 8 - 1);
    char inverted[9];
    std::snprintf(inverted, sizeof inverted, "%08X", ~EmsiCrc32(body));
    std::string isiInverted = "**" + body + inverted + "\r";
    // The type comes from the name even when the rest is wrong, and valid is judged separately.
    // Hex digits of the CRC may be lower case, but a lower-case name leaves INQ invalid. An
    // unknown name counts as valid although 1234 is arbitrary. An extra leading star is tolerated,
    // while a missing CRC, or a length of FFFF with six bytes of data, makes the packet invalid. A
    // line longer than kMaxPacketLine still yields one packet, of unknown type.
    struct Row {
        std::string bytes;
        EmsiType type;
        bool valid;
    } rows[] = {
        {.bytes = good, .type = EmsiType::Dat, .valid = true},
        {.bytes = badCrc, .type = EmsiType::Dat, .valid = false},
        {.bytes = badLength, .type = EmsiType::Dat, .valid = false},
        {.bytes = isi, .type = EmsiType::Isi, .valid = true},
        {.bytes = isiInverted, .type = EmsiType::Isi, .valid = true},
        {.bytes = "**emsi_inqc816\r", .type = EmsiType::Inq, .valid = false},
        {.bytes = "**EMSI_ACKa490\r", .type = EmsiType::Ack, .valid = true},
        {.bytes = "**EMSI_XYZ1234\r", .type = EmsiType::Unknown, .valid = true},
        {.bytes = "***EMSI_NAK\r", .type = EmsiType::Nak, .valid = false},
        {.bytes = "**EMSI_DAT\r", .type = EmsiType::Dat, .valid = false},
        {.bytes = "**EMSI_DATFFFF{EMSI}\r", .type = EmsiType::Dat, .valid = false},
        {.bytes = "**" + std::string(kMaxPacketLine + 10, 'A') + "\r",
         .type = EmsiType::Unknown,
         .valid = false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes.substr(0, 40));
        auto packets = ReadPackets(row.bytes);
        // A damaged packet is reported exactly once instead of being dropped, so that a handshake
        // can react to it.
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].type, row.type);
        EXPECT_EQ(packets[0].valid, row.valid);
    }
}

TEST(EmsiPacket, TextBetweenPacketsIsShownWithoutStars) {
    std::string shown;
    auto packets = ReadPackets("Hello *world* \r**EMSI_REQA77E\rbye", &shown);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, EmsiType::Req);
    // The carriage return that ends the packet is swallowed with it, while the one before the
    // packet belongs to the text and stays.
    EXPECT_EQ(shown, "Hello world \rbye");
}

TEST(EmsiPacket, OurDatHasOurFieldOrderAndQuoting) {
    // The rows cover field order, quoting and length. Addresses share one field, separated by
    // spaces. Inside square brackets a ']' is doubled, a backslash becomes \5C, the byte E9
    // becomes \E9 and a '}' stays as it is. In the last row, 60 flag characters are cut to 47.
    struct Row {
        OurEmsiData ours;
        std::string fields;
    } rows[] = {
        {.ours = {.address = "2:999/1",
                  .password = "Secret",
                  .systemName = "Sys",
                  .location = "Town",
                  .sysop = "Op",
                  .phone = "-Unpublished-",
                  .baud = "33600",
                  .flags = "XA"},
         .fields = "{EMSI}{2:999/1}{Secret}{8N1}{ZAP,ZMO}{}{Orvane for Windows}{1.0}{00000}{IDENT}"
                   "{[Sys][Town][Op][-Unpublished-][33600][XA]}"},
        {.ours = {.address = "2:999/1",
                  .aka1 = "2:999/2",
                  .aka2 = "21:1/100",
                  .systemName = "A}B]C\\",
                  .location = "Caf\xE9"},
         .fields =
             "{EMSI}{2:999/1 2:999/2 21:1/100}{}{8N1}{ZAP,ZMO}{}{Orvane for Windows}{1.0}{00000}"
             "{IDENT}{[A}B]]C\\5C][Caf\\E9][][][][]}"},
        {.ours = {.address = "1:1/1", .flags = std::string(60, 'F')},
         .fields =
             "{EMSI}{1:1/1}{}{8N1}{ZAP,ZMO}{}{Orvane for Windows}{1.0}{00000}{IDENT}{[][][][][][" +
             std::string(47, 'F') + "]}"},
    };
    for (const auto& row : rows) {
        std::string fields = EmsiDatFields(row.ours);
        EXPECT_EQ(fields, row.fields);
        // Parsing must undo the quoting exactly. The flags are not compared here, since the cut
        // ones cannot come back whole.
        auto back = ParseEmsiDat(fields);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->systemName, row.ours.systemName);
        EXPECT_EQ(back->city, row.ours.location);
    }
}

TEST(EmsiPacket, IciCarriesTheEntryPasswordOrNothing) {
    IemsiLoginData login{.name = "Jane Doe", .password = ""};
    EXPECT_EQ(
        EmsiIciFields(login),
        "{Jane Doe}{}{}{}{}{}{}{ANSI,24,80,0}{Zap,ZMO}{CHT,TAB,ASCII8}{}{Orvane for Windows}{}");
    login.password = "entry";
    login.name = std::string(40, 'n');
    // The 40-character name is cut to 32. With its braces that is 34 characters, four empty fields
    // add 8 and "{entry}" adds 7, which makes the 49 compared here.
    EXPECT_EQ(EmsiIciFields(login).substr(0, 49), "{" + std::string(32, 'n') + "}{}{}{}{}{entry}");
    std::string packet = DataPacket(EmsiType::Ici, EmsiIciFields(login));
    // The length is four hex digits: 0072 is 114, the number of characters in the fields with the
    // shortened name and the password.
    EXPECT_EQ(packet.substr(0, 14), "**EMSI_ICI" + std::string("0072"));
}

TEST(EmsiPacket, FieldsThatDoNotCloseAreRefused) {
    // In order: a last field without its brace, a stray character between fields, a bracket left
    // open inside a field, and well-formed fields that stop too early. The ISI below also has too
    // few fields.
    for (std::string_view data :
         {"{EMSI}{1:1/1", "{EMSI}x{1:1/1}", "{EMSI}{[a][b}", "{EMSI}{1:1/1}"})
        EXPECT_FALSE(ParseEmsiDat(data)) << data;
    EXPECT_FALSE(ParseEmsiIsi("{a}{b}{c}"));
}

}  // namespace
}  // namespace ov::emsi
