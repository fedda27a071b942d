// What ovxfer's receive does to its folder, with lrzsz (sz, sb, sx) or cat as the
// sender, joined through the relay: a name that cleans to nothing is stored under a
// generated one; a name already in place (a file, a FIFO) is kept as it is and the
// new file goes beside it; a ZMODEM file that ends before its announced size fails;
// a file-size limit fails the file and the exit code instead of killing ovxfer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "relay.h"
#include "transfer/zmodem_frame.h"
#include "transfer_test_support.h"

namespace ov::transfer::test {
namespace {

namespace fs = std::filesystem;

std::string Ovxfer() { return std::string(OV_BIN_DIR) + "/ovxfer"; }

std::string Text(const fs::path& path) {
    auto bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The regular files in a folder.
std::vector<std::string> RegularFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The received file starts with the data sent (XMODEM pads its last block).
bool StartsWith(const std::vector<uint8_t>& got, const std::vector<uint8_t>& sent) {
    return got.size() >= sent.size() && std::equal(sent.begin(), sent.end(), got.begin());
}

struct Sender {
    const char* protocol;           // ovxfer's --protocol
    std::vector<std::string> argv;  // the peer and its options; the file name follows
    bool namedByReceiver = false;   // XMODEM and ASCII: the receiver names the file
};

const Sender kSz{"zmodem", {"sz", "-q"}};
const Sender kSb{"ymodem", {"sb", "-q"}};
const Sender kSx{"xmodem", {"sx", "-q"}, true};
const Sender kCat{"ascii", {"cat"}, true};

class ReceiveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"sz", "sb", "sx"}) {
            if (FindProgram(p).empty()) GTEST_SKIP() << "lrzsz (" << p << ") is not installed";
        }
        fs::create_directories(m_dir / "src");
        fs::create_directories(m_dir / "dst");
    }

    // Sends src/name with the sender to ovxfer receiving into dst (as storeAs when
    // the receiver names the file), ovxfer run through the given prefix (prlimit).
    RelayResult Receive(const Sender& s, const std::string& name, const std::string& storeAs,
                        std::vector<std::string> prefix = {}, int timeoutMs = 30000) {
        Peer sender{.argv = s.argv, .cwd = m_dir / "src", .stderrPath = m_dir / "sender.err"};
        sender.argv.push_back(name);
        Peer receiver{.argv = prefix, .stderrPath = m_dir / "receiver.err"};
        for (std::string a :
             {Ovxfer(), std::string("receive"), std::string("--protocol"), std::string(s.protocol),
              std::string("--dir"), (m_dir / "dst").string()}) {
            receiver.argv.push_back(a);
        }
        if (s.namedByReceiver) receiver.argv.push_back(storeAs);
        LineFaults line;
        line.hangUpMs = 3000;  // a sender left waiting after ovxfer ended is hung up
        return RunJoined(sender, receiver, line, timeoutMs);
    }

    std::string Log() const {
        return "sender: " + Text(m_dir / "sender.err") +
               "\nreceiver: " + Text(m_dir / "receiver.err");
    }

    ScratchDir m_scratch;
    fs::path m_dir = m_scratch.Path();
};

// A name that leaves nothing once cleaned (blanks, control characters, dots and
// blanks) is stored under a generated name; the file arrives whole and the exit
// code says so.
TEST_F(ReceiveFolder, ANameThatCleansToNothingGetsAGeneratedOne) {
    const std::string names[] = {"   ", "\x01\x02\x7f", " . ."};
    for (const Sender* s : {&kSb, &kSz}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(s->protocol) + " name of " + std::to_string(name.size()));
            fs::remove_all(m_dir / "dst");
            fs::create_directories(m_dir / "dst");
            auto data = RandomBytes(3000, 5);
            WriteBytes(m_dir / "src" / name, data);
            RelayResult r = Receive(*s, name, "");
            ASSERT_FALSE(r.timedOut) << Log();
            EXPECT_EQ(r.exitB, 0) << Log();
            auto stored = RegularFiles(m_dir / "dst");
            ASSERT_EQ(stored.size(), 1u) << Log();
            EXPECT_EQ(stored[0], "UNNAMED.000");
            EXPECT_EQ(ReadBytes(m_dir / "dst" / stored[0]), data) << Log();
            fs::remove(m_dir / "src" / name);
        }
    }
}

enum class InPlace { kFile, kFifo };

// A name already in the folder, as a file or a FIFO, is left as it is: the new file
// is stored beside it with its last character changed, and ovxfer never waits on
// the FIFO.
TEST_F(ReceiveFolder, ANameInPlaceIsKept) {
    for (const Sender* s : {&kSz, &kSb, &kSx, &kCat}) {
        for (InPlace in : {InPlace::kFile, InPlace::kFifo}) {
            SCOPED_TRACE(std::string(s->protocol) + (in == InPlace::kFile ? " file" : " FIFO"));
            fs::remove_all(m_dir / "dst");
            fs::create_directories(m_dir / "dst");
            std::string text;
            for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
            std::vector<uint8_t> data(text.begin(), text.end());
            WriteBytes(m_dir / "src/new.txt", data);
            const fs::path old = m_dir / "dst/new.txt";
            if (in == InPlace::kFile) {
                WriteBytes(old, {'o', 'l', 'd'});
            } else {
                ASSERT_EQ(::mkfifo(old.c_str(), 0644), 0);
            }
            RelayResult r = Receive(*s, "new.txt", "new.txt", {}, 20000);
            ASSERT_FALSE(r.timedOut) << Log();
            EXPECT_EQ(r.exitB, 0) << Log();
            if (in == InPlace::kFile) {
                EXPECT_EQ(Text(old), "old");
            } else {
                EXPECT_EQ(fs::status(old).type(), fs::file_type::fifo);
            }
            EXPECT_TRUE(StartsWith(ReadBytes(m_dir / "dst/new.tx0"), data)) << Log();
        }
    }
}

// A ZMODEM sender whose ZEOF comes at 400 of the 1,000 bytes it announced: the file
// is reported failed ("Short file") and the exit code is not 0. The sender is a
// scripted stream (no lrzsz program sends short), then waits until ovxfer hangs up.
TEST_F(ReceiveFolder, AZmodemFileEndingBeforeItsSizeFails) {
    using namespace zmodem;
    std::vector<uint8_t> stream;
    FrameWriter writer(stream);
    writer.Raw("rz\r");
    writer.BinaryHeader(Header::WithFlags(kZfile, kZcbin));
    std::string info = std::string("short.bin") + '\0' + "1000 0 100644" + '\0';
    writer.Subpacket({reinterpret_cast<const uint8_t*>(info.data()), info.size()}, kZcrcw);
    auto data = RandomBytes(400, 3);
    writer.BinaryHeader(Header::AtPosition(kZdata, 0));
    writer.Subpacket(data, kZcrce);
    writer.BinaryHeader(Header::AtPosition(kZeof, 400));
    writer.HexHeader(Header::AtPosition(kZfin, 0));
    writer.Raw("OO");
    WriteBytes(m_dir / "src/stream.bin", stream);

    Peer sender{.argv = {"sh", "-c", "cat stream.bin && cat >/dev/null"}, .cwd = m_dir / "src"};
    Peer receiver{.argv = {Ovxfer(), "receive", "--protocol", "zmodem", "--dir", m_dir / "dst"},
                  .stderrPath = m_dir / "receiver.err"};
    RelayResult r = RunJoined(sender, receiver, {}, 30000);
    ASSERT_FALSE(r.timedOut) << Log();
    EXPECT_NE(r.exitB, 0) << Log();
    std::string log = Text(m_dir / "receiver.err");
    EXPECT_NE(log.find("Short file"), std::string::npos) << log;
    EXPECT_NE(log.find("short.bin: FAILED at 400"), std::string::npos) << log;
}

// Under a file-size limit of 16 KiB a larger file fails with a clear status and
// exit code 1; ovxfer is not killed by SIGXFSZ, also when the whole file is still
// buffered at its end.
TEST_F(ReceiveFolder, AFileSizeLimitFailsTheFile) {
    if (FindProgram("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
    struct Row {
        const Sender* sender;
        size_t size;
    };
    for (Row row : {Row{&kSz, 40000}, Row{&kSz, 300000}, Row{&kSb, 40000}, Row{&kSx, 40000}}) {
        SCOPED_TRACE(std::string(row.sender->protocol) + " " + std::to_string(row.size));
        fs::remove_all(m_dir / "dst");
        fs::create_directories(m_dir / "dst");
        WriteBytes(m_dir / "src/big.bin", RandomBytes(row.size, 9));
        RelayResult r = Receive(*row.sender, "big.bin", "big.bin", {"prlimit", "--fsize=16384"});
        ASSERT_FALSE(r.timedOut) << Log();
        EXPECT_EQ(r.exitB, 1) << Log();
        std::string log = Text(m_dir / "receiver.err");
        EXPECT_NE(log.find("big.bin: FAILED"), std::string::npos) << log;
        EXPECT_EQ(log.find("complete"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace ov::transfer::test
