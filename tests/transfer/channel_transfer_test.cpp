// Transfers through the program's serial channel with lrzsz on the other end: the
// port map's exec: entry runs sz, rz, sx, rx, sb, rb or cat on a pseudo-terminal, and
// the transfer runs one engine step per turn as the main loop drives it. A download
// lands in the download directory (and in recv.log); an upload reaches the peer. A
// receive keeps what is in its folder (files, FIFOs), names a file whose name cleans
// to nothing, and fails a ZMODEM file that ends before its announced size.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "config/parameter_record.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "serial/serial_channel.h"
#include "transfer/line/channel_transfer.h"
#include "transfer/zmodem_frame.h"
#include "transfer_test_support.h"

namespace ov::transfer {
namespace {

namespace fld = config::fld;
using test::ReadBytes;

Millis Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class ChannelTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::FindProgram("sz").empty()) GTEST_SKIP() << "lrzsz is not installed";
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 8);
        prm.SetByte(fld::kDataBits, 8);
        prm.SetByte(fld::kLockBaud, 1);
        std::filesystem::create_directories(m_dir / "src");
        std::filesystem::create_directories(m_dir / "dst");
    }
    void TearDown() override { serial::Close(); }

    void OpenPeer(const std::string& command) {
        std::ofstream(m_dir / "PORTS.INI") << "COM1=exec:" << command << "\n";
        serial::SetPortMapFile(m_dir / "PORTS.INI");
        serial::LoadLineSettings(serial::Settings());
        ASSERT_EQ(serial::Open(serial::Settings()), 0);
    }

    // The main loop's part: a step per turn, waiting on the line when idle.
    void RunToEnd(ChannelTransfer& transfer) {
        Millis end = Now() + 60000;
        while (transfer.Active() && Now() < end) {
            transfer.Step(Now());
            if (!transfer.HasWork()) {
                pollfd p{serial::PollDescriptor(), POLLIN, 0};
                ::poll(&p, 1, 20);
            }
        }
        EXPECT_FALSE(transfer.Active());
    }

    serial::ChannelState m_channel;
    platform::ScopedInstall<serial::ChannelState> m_installed{m_channel};
    test::ScratchDir m_scratch;
    std::filesystem::path m_dir = m_scratch.Path();
};

TEST_F(ChannelTransferTest, DownloadLandsInTheDirectoryAndTheLog) {
    auto bytes = test::RandomBytes(200000, 9);
    test::WriteBytes(m_dir / "src/dl.bin", bytes);
    OpenPeer("cd '" + (m_dir / "src").string() + "' && exec sz -q dl.bin");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartReceive(1, m_dir / "dst", m_dir / "recv.log", Now()));
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded());
    EXPECT_EQ(ReadBytes(m_dir / "dst/dl.bin"), bytes);
    auto log = ReadBytes(m_dir / "recv.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("\r\nFILENAME: DL.BIN\r\nFILESIZE: 200000 "),
              std::string::npos);
}

TEST_F(ChannelTransferTest, UploadReachesRz) {
    auto bytes = test::RandomBytes(150000, 10);
    test::WriteBytes(m_dir / "src/up.bin", bytes);
    OpenPeer("cd '" + (m_dir / "dst").string() + "' && exec rz -q");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartSend(1, {m_dir / "src/up.bin"}, Now()));
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded());
    // rz closes the file before it answers ZEOF; give it a moment to go.
    for (int i = 0; i < 100 && ReadBytes(m_dir / "dst/up.bin") != bytes; ++i) {
        ::poll(nullptr, 0, 20);
    }
    EXPECT_EQ(ReadBytes(m_dir / "dst/up.bin"), bytes);
}

// Every other protocol of the list, both ways, against lrzsz (and cat for ASCII) on
// the channel. XMODEM files are whole blocks long, so no padding is involved.
struct ChannelRow {
    const char* name;
    int protocol;
    bool send;
    const char* peer;    // run in src/ (a send's peer: in dst/)
    const char* picked;  // XMODEM and ASCII receive: the picked file
    const char* stored;  // the file's name in dst/
    size_t size = 20480;
};

class ChannelProtocolTest : public ChannelTransferTest,
                            public ::testing::WithParamInterface<ChannelRow> {};

TEST_P(ChannelProtocolTest, FileArrivesWhole) {
    const ChannelRow& row = GetParam();
    auto bytes = test::RandomBytes(row.size, 11);
    if (row.protocol == 6) {
        for (auto& b : bytes) b = static_cast<uint8_t>('a' + b % 26);
    }
    test::WriteBytes(m_dir / "src/f.bin", bytes);
    if (row.protocol == 6 && !row.send) {
        auto ended = bytes;
        ended.push_back(0x1A);
        test::WriteBytes(m_dir / "src/f.bin", ended);
    }
    std::string dir = m_dir / (row.send ? "dst" : "src");
    OpenPeer("cd '" + dir + "' && exec " + row.peer);
    ChannelTransfer transfer;
    if (row.send) {
        ASSERT_TRUE(transfer.StartSend(row.protocol, {m_dir / "src/f.bin"}, Now()));
    } else {
        ASSERT_TRUE(transfer.StartReceive(row.protocol, m_dir / "dst", m_dir / "recv.log", Now(),
                                          row.picked));
    }
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded()) << transfer.Status().StatusText();
    std::string stored = m_dir / "dst" / row.stored;
    for (int i = 0; i < 100 && ReadBytes(stored) != bytes; ++i) ::poll(nullptr, 0, 20);
    EXPECT_EQ(ReadBytes(stored), bytes);
}

const ChannelRow kChannelRows[] = {
    {"YmodemGFromSb", 2, false, "sb -qk f.bin", "", "f.bin"},
    {"YmodemFromSb", 3, false, "sb -q f.bin", "", "f.bin", 5000},
    {"Xmodem1kFromSx", 4, false, "sx -qk f.bin", "/elsewhere/picked.bin", "picked.bin"},
    {"XmodemFromSx", 5, false, "sx -q f.bin", "/elsewhere/picked.bin", "picked.bin"},
    // cat sends at once: it waits until the receive has surely started.
    {"AsciiFromCat", 6, false, "sh -c 'sleep 1; exec cat f.bin'", "/elsewhere/text.txt", "text.txt",
     3000},
    {"YmodemGToRb", 2, true, "rb -q", "", "f.bin", 5000},
    {"YmodemToRb", 3, true, "rb -q", "", "f.bin", 5000},
    {"Xmodem1kToRx", 4, true, "rx -qc got.bin", "", "got.bin"},
    {"XmodemToRx", 5, true, "rx -q got.bin", "", "got.bin"},
    {"AsciiToCat", 6, true, "sh -c 'cat > got.txt'", "", "got.txt", 3000},
};

INSTANTIATE_TEST_SUITE_P(Lrzsz, ChannelProtocolTest, ::testing::ValuesIn(kChannelRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A time limit cancels a transfer that still runs when it is reached, whatever the
// peer does; one that ends in time is not touched.
struct LimitRow {
    const char* name;
    bool send;
    const char* peer;
    Millis limit;
    bool cut;
};

class ChannelTimeLimitTest : public ChannelTransferTest,
                             public ::testing::WithParamInterface<LimitRow> {};

TEST_P(ChannelTimeLimitTest, EndsTheTransferWhenReached) {
    const LimitRow& row = GetParam();
    auto bytes = test::RandomBytes(20000, 12);
    test::WriteBytes(m_dir / "src/f.bin", bytes);
    OpenPeer("cd '" + (m_dir / (row.send ? "dst" : "src")).string() + "' && exec " + row.peer);
    ChannelTransfer transfer;
    const Millis start = Now();
    if (row.send) {
        ASSERT_TRUE(transfer.StartSend(1, {m_dir / "src/f.bin"}, start));
    } else {
        ASSERT_TRUE(transfer.StartReceive(1, m_dir / "dst", m_dir / "recv.log", start));
    }
    transfer.SetTimeLimit(start + row.limit);
    RunToEnd(transfer);
    EXPECT_EQ(transfer.TimedOut(), row.cut) << transfer.Status().StatusText();
    EXPECT_EQ(transfer.LastSucceeded(), !row.cut);
    if (row.cut) {
        // Well before the protocol's own patience with a silent peer would run out.
        EXPECT_LT(Now() - start, row.limit + 8000);
    }
}

const LimitRow kLimitRows[] = {
    {.name = "SendToASilentPeer", .send = true, .peer = "sleep 60", .limit = 300, .cut = true},
    {.name = "ReceiveFromASilentPeer",
     .send = false,
     .peer = "sleep 60",
     .limit = 300,
     .cut = true},
    {.name = "AReceiveInTime", .send = false, .peer = "sz -q f.bin", .limit = 60000, .cut = false},
};

INSTANTIATE_TEST_SUITE_P(Limits, ChannelTimeLimitTest, ::testing::ValuesIn(kLimitRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A receive that keeps what is in place and has a quota, against sz: a file of the
// name already there (or a link of the name) is refused, never resumed or replaced;
// a file over the quota is refused before any of it is stored.
struct KeepRow {
    const char* name;
    const char* inPlace;  // "" none, "prefix": the first half of the file, "link": a link
    uint64_t quota;
    bool stored;  // f.bin in dst/ holds the whole file afterwards
};

class ChannelKeepTest : public ChannelTransferTest,
                        public ::testing::WithParamInterface<KeepRow> {};

TEST_P(ChannelKeepTest, NothingInPlaceIsTouched) {
    const KeepRow& row = GetParam();
    auto bytes = test::RandomBytes(40000, 13);
    test::WriteBytes(m_dir / "src/f.bin", bytes);
    const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + 20000);
    const std::vector<uint8_t> other = test::RandomBytes(100, 14);
    if (std::string_view(row.inPlace) == "prefix") test::WriteBytes(m_dir / "dst/f.bin", half);
    if (std::string_view(row.inPlace) == "link") {
        test::WriteBytes(m_dir / "other.bin", other);
        std::filesystem::create_symlink(m_dir / "other.bin", m_dir / "dst/f.bin");
    }
    OpenPeer("cd '" + (m_dir / "src").string() + "' && exec sz -q f.bin");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartReceive(1, m_dir / "dst", m_dir / "recv.log", Now(), {},
                                      {.keepExisting = true, .quota = row.quota}));
    RunToEnd(transfer);
    EXPECT_EQ(transfer.LastSucceeded(), row.stored) << transfer.Status().StatusText();
    if (row.stored) {
        EXPECT_EQ(ReadBytes(m_dir / "dst/f.bin"), bytes);
    }
    if (std::string_view(row.inPlace) == "prefix") {
        EXPECT_EQ(ReadBytes(m_dir / "dst/f.bin"), half);
    }
    if (std::string_view(row.inPlace) == "link") {
        EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "dst/f.bin"));
        EXPECT_EQ(ReadBytes(m_dir / "other.bin"), other);
    }
    if (!row.stored && *row.inPlace == '\0') {
        EXPECT_FALSE(std::filesystem::exists(m_dir / "dst/f.bin"));
    }
    // Nothing under another name either.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir / "dst"))
        ++entries;
    EXPECT_EQ(entries, row.stored || *row.inPlace != '\0' ? 1u : 0u);
}

const KeepRow kKeepRows[] = {
    {.name = "NewFileWithinTheQuota", .inPlace = "", .quota = 1 << 20, .stored = true},
    {.name = "AHalfFileInPlaceIsNotResumed",
     .inPlace = "prefix",
     .quota = 1 << 20,
     .stored = false},
    {.name = "ALinkOfTheNameIsNotFollowed", .inPlace = "link", .quota = 1 << 20, .stored = false},
    {.name = "OverTheQuota", .inPlace = "", .quota = 39999, .stored = false},
};

INSTANTIATE_TEST_SUITE_P(Keep, ChannelKeepTest, ::testing::ValuesIn(kKeepRows),
                         [](const auto& info) { return std::string(info.param.name); });

// What a receive does to its folder, as ovxfer's receive does: a name that cleans to
// nothing is stored under a generated one; a name in place, a file or a FIFO, is kept
// and the new file goes beside it, and the FIFO is never opened.
enum class InPlace { kNothing, kFile, kFifo };

struct FolderRow {
    const char* name;
    int protocol;
    const char* peer;    // run in src/, sending the file named sent
    const char* sent;    // the file's name in src/
    const char* picked;  // XMODEM and ASCII: the picked file
    InPlace inPlace;     // what dst/ holds under the stored name beforehand
    const char* stored;  // where the new file lands in dst/
};

class ChannelFolderTest : public ChannelTransferTest,
                          public ::testing::WithParamInterface<FolderRow> {};

TEST_P(ChannelFolderTest, KeepsWhatIsInPlace) {
    const FolderRow& row = GetParam();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    test::WriteBytes(m_dir / "src" / row.sent, bytes);
    const std::filesystem::path old = m_dir / "dst/new.txt";
    if (row.inPlace == InPlace::kFile) test::WriteBytes(old, {'o', 'l', 'd'});
    if (row.inPlace == InPlace::kFifo) {
        ASSERT_EQ(::mkfifo(old.c_str(), 0644), 0);
    }
    OpenPeer("cd '" + (m_dir / "src").string() + "' && exec " + row.peer);
    ChannelTransfer transfer;
    ASSERT_TRUE(
        transfer.StartReceive(row.protocol, m_dir / "dst", m_dir / "recv.log", Now(), row.picked));
    RunToEnd(transfer);
    EXPECT_TRUE(transfer.LastSucceeded()) << transfer.Status().StatusText();
    if (row.inPlace == InPlace::kFile) {
        EXPECT_EQ(ReadBytes(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    if (row.inPlace == InPlace::kFifo) {
        EXPECT_EQ(std::filesystem::status(old).type(), std::filesystem::file_type::fifo);
    }
    // XMODEM pads its last block.
    auto got = ReadBytes(m_dir / "dst" / row.stored);
    ASSERT_GE(got.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
}

// cat's text and ^Z, the line kept up after them until the port closes.
#define OV_CAT_PEER "sh -c 'cat new.txt; printf \"\\032\"; exec cat >/dev/null'"
const FolderRow kFolderRows[] = {
    {"BlankNameFromSb", 3, "sb -q '   '", "   ", "", InPlace::kNothing, "UNNAMED.000"},
    {"DotsFromSz", 1, "sz -q ' . .'", " . .", "", InPlace::kNothing, "UNNAMED.000"},
    {"ControlsFromSz", 1, "sz -q \"$(printf '\\001\\002')\"", "\x01\x02", "", InPlace::kNothing,
     "UNNAMED.000"},
    {"FileInPlaceFromCat", 6, OV_CAT_PEER, "new.txt", "/elsewhere/new.txt", InPlace::kFile,
     "new.tx0"},
    {"FifoInPlaceFromCat", 6, OV_CAT_PEER, "new.txt", "/elsewhere/new.txt", InPlace::kFifo,
     "new.tx0"},
    {"FifoInPlaceFromSz", 1, "sz -q new.txt", "new.txt", "", InPlace::kFifo, "new.tx0"},
    {"FifoInPlaceFromSb", 3, "sb -q new.txt", "new.txt", "", InPlace::kFifo, "new.tx0"},
    {"FifoInPlaceFromSx", 5, "sx -q new.txt", "new.txt", "/elsewhere/new.txt", InPlace::kFifo,
     "new.tx0"},
};
#undef OV_CAT_PEER

INSTANTIATE_TEST_SUITE_P(Folder, ChannelFolderTest, ::testing::ValuesIn(kFolderRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A ZMODEM sender whose ZEOF comes at 400 of the 1,000 bytes it announced (a scripted
// stream: no lrzsz program sends short): the receive fails and the file is not
// logged as received.
TEST_F(ChannelTransferTest, AZmodemFileEndingBeforeItsSizeFails) {
    using namespace zmodem;
    std::vector<uint8_t> stream;
    FrameWriter writer(stream);
    writer.Raw("rz\r");
    writer.BinaryHeader(Header::WithFlags(kZfile, kZcbin));
    std::string info = std::string("short.bin") + '\0' + "1000 0 100644" + '\0';
    writer.Subpacket({reinterpret_cast<const uint8_t*>(info.data()), info.size()}, kZcrcw);
    writer.BinaryHeader(Header::AtPosition(kZdata, 0));
    writer.Subpacket(test::RandomBytes(400, 3), kZcrce);
    writer.BinaryHeader(Header::AtPosition(kZeof, 400));
    writer.HexHeader(Header::AtPosition(kZfin, 0));
    writer.Raw("OO");
    test::WriteBytes(m_dir / "src/stream.bin", stream);
    OpenPeer("cd '" + (m_dir / "src").string() + "' && cat stream.bin && cat >/dev/null");
    ChannelTransfer transfer;
    ASSERT_TRUE(transfer.StartReceive(1, m_dir / "dst", m_dir / "recv.log", Now()));
    RunToEnd(transfer);
    EXPECT_FALSE(transfer.LastSucceeded());
    // recv.log lists the files that arrived.
    auto log = ReadBytes(m_dir / "recv.log");
    EXPECT_EQ(std::string(log.begin(), log.end()).find("SHORT.BIN"), std::string::npos);
}

TEST_F(ChannelTransferTest, NothingStartsWithoutAProtocolOrAPickedFile) {
    ChannelTransfer transfer;
    EXPECT_FALSE(transfer.StartReceive(5, m_dir / "dst", m_dir / "recv.log", Now()));
    EXPECT_FALSE(transfer.StartReceive(7, m_dir / "dst", m_dir / "recv.log", Now(), "x"));
    EXPECT_FALSE(transfer.StartSend(0, {"x"}, Now()));
    EXPECT_FALSE(transfer.Active());
}

}  // namespace
}  // namespace ov::transfer
