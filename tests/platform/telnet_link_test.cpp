// The telnet layer on its own: bytes from the far end fed at every chunk size, with
// what goes back to it recorded as well as the data for the modem.

#include "platform/telnet_link.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::platform {
namespace {

using namespace std::string_literals;

struct Recorder : TelnetLink::Sink {
    std::string received, sent;
    void Received(std::string_view d) override { received += d; }
    void Send(std::string_view b) override { sent += b; }
};

const std::string kOffers = "\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03"s;

struct TelnetCase {
    const char* name;
    modem::LineProtocol protocol = modem::LineProtocol::kAuto;
    std::string fromFar;   // what the far end sends first
    std::string data;      // then we send this
    std::string sent;      // everything the far end receives
    std::string received;  // the data for the modem
    TelnetLink::Mode mode;
};

class TelnetLinkTest : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetLinkTest, AtEveryChunkSize) {
    const TelnetCase& c = GetParam();
    for (size_t chunk = 1; chunk <= std::max<size_t>(c.fromFar.size(), 1); ++chunk) {
        Recorder r;
        TelnetLink link(r, c.protocol, false, 0);
        for (size_t i = 0; i < c.fromFar.size(); i += chunk)
            link.FromNetwork(std::string_view(c.fromFar).substr(i, chunk), 10);
        link.SendData(c.data);
        link.Tick(5000);  // past every wait for an answer
        EXPECT_EQ(r.sent, c.sent) << "chunk " << chunk;
        EXPECT_EQ(r.received, c.received) << "chunk " << chunk;
        EXPECT_EQ(link.CurrentMode(), c.mode);
    }
}

const TelnetCase kTelnetCases[] = {
    {.name = "BinaryAgreed",
     .fromFar = "\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03"
                "a\xff\xff\r\0b"s,
     .data = "x\xff\r\0\ry"s,
     .sent = kOffers + "x\xff\xff\r\0\ry"s,
     .received = "a\xff\r\0b"s,
     .mode = TelnetLink::Mode::kTelnet},
    {.name = "BinaryRefused",
     .fromFar = "\xff\xfe\x00\xff\xfc\x00x\r\0y\r\n"s,
     .data = "a\rb\r\n"s,
     .sent = kOffers + "a\r\0b\r\n"s,
     .received = "x\ry\r\n"s,
     .mode = TelnetLink::Mode::kTelnet},
    {.name = "UnknownOptionRefused",
     .fromFar = "\xff\xfd\x63\xff\xfb\x64"s,
     .data = "",
     .sent = kOffers + "\xff\xfc\x63\xff\xfe\x64"s,
     .received = "",
     .mode = TelnetLink::Mode::kTelnet},
    {.name = "TerminalTypeAndSize",
     .fromFar = "\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\xff\xfd\x1f"s,
     .data = "",
     .sent = kOffers + "\xff\xfb\x18\xff\xfa\x18\x00"
                       "ANSI\xff\xf0"
                       "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s,
     .received = "",
     .mode = TelnetLink::Mode::kTelnet},
    {.name = "RawWhenDataComesFirst",
     .fromFar = "Welcome\r\n\xff\xfb\x01"s,
     .data = "\xff\r\0"s,
     .sent = "\xff\r\0"s,
     .received = "Welcome\r\n\xff\xfb\x01"s,
     .mode = TelnetLink::Mode::kRaw},
    {.name = "RawWhenSilent",
     .fromFar = "",
     .data = "plain\xff\r"s,
     .sent = "plain\xff\r"s,
     .received = "",
     .mode = TelnetLink::Mode::kRaw},
    {.name = "RawAsked",
     .protocol = modem::LineProtocol::kRaw,
     .fromFar = "\xff\xfd\x00"s,
     .data = "\xff"s,
     .sent = "\xff"s,
     .received = "\xff\xfd\x00"s,
     .mode = TelnetLink::Mode::kRaw},
    {.name = "TelnetAsked",
     .protocol = modem::LineProtocol::kTelnet,
     .fromFar = "",
     .data = "\xff"s,
     .sent = kOffers + "\xff\xff"s,
     .received = "",
     .mode = TelnetLink::Mode::kTelnet},
};

INSTANTIATE_TEST_SUITE_P(Telnet, TelnetLinkTest, ::testing::ValuesIn(kTelnetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetLinkAnswer, OffersEchoAndWaitsForTheCaller) {
    Recorder r;
    TelnetLink link(r, modem::LineProtocol::kAuto, true, 0);
    EXPECT_EQ(r.sent, kOffers + "\xff\xfb\x01"s);
    link.SendData("plain");  // the same bytes in either protocol: not held
    EXPECT_EQ(r.sent, kOffers + "\xff\xfb\x01plain"s);
    link.FromNetwork("\xff\xfd\x00\xff\xfb\x00\xff\xfd\x01"s, 10);
    EXPECT_EQ(link.CurrentMode(), TelnetLink::Mode::kTelnet);
    EXPECT_TRUE(link.LocalBinary());
    EXPECT_TRUE(link.RemoteBinary());
}

// Bytes held while the far end's protocol is not known keep their place: what is sent
// while the options are still settling goes after them, never before.
TEST(TelnetLinkOrder, HeldBytesAreNeverOvertaken) {
    Recorder r;
    TelnetLink link(r, modem::LineProtocol::kAuto, false, 0);
    link.SendData("a");
    link.SendData("\r");  // held: its form depends on the protocol
    link.SendData("b");
    link.FromNetwork("\xff\xfb\x00"s, 10);  // telnet, binary not settled yet
    link.SendData("c");
    link.FromNetwork("\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03"s, 20);
    link.SendData("d");
    link.Tick(5000);
    std::string data;
    for (size_t i = 0; i < r.sent.size(); ++i) {
        if (static_cast<unsigned char>(r.sent[i]) == 0xff) {
            i += 2;  // an option command
            continue;
        }
        data += r.sent[i];
    }
    EXPECT_EQ(data, "a\rbcd");
}

}  // namespace
}  // namespace ov::platform
