// Whole mail sessions against Debian's ifcico on 127.0.0.1: ifcico calls our answering
// side (with -t0 and with its telnet mode -t1), and our calling side reaches ifcico answering under
// socat. Each row puts mail in both outbounds and checks what arrived on either side byte for byte,
// what is left in the outbound (flow files, their "#" and "^" files, packets, requests, locks) and
// what ifcico logged about our session password.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/param_name.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "emsi/files/outbound_directory.h"
#include "emsi/mail_session.h"
#include "ifcico_support.h"
#include "transfer/files/posix_files.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;
using test::IfcicoSetup;
using test::NowMs;

// The connection as our side sees it: a non-blocking socket with a send queue.
class Wire {
public:
    explicit Wire(int fd) : m_fd(fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    ~Wire() { close(m_fd); }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // Bytes received since the last call; false once the peer has closed.
    bool Read(std::string& data) {
        char buf[16384];
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n == 0) return false;
        data.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
        return true;
    }
    void Write(std::string_view bytes) {
        m_out += bytes;
        Flush();
    }
    int Fd() const { return m_fd; }
    // Bytes the socket has not taken yet.
    size_t Pending() {
        Flush();
        return m_out.size();
    }

private:
    void Flush() {
        while (!m_out.empty()) {
            ssize_t n = send(m_fd, m_out.data(), m_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) return;
            m_out.erase(0, static_cast<size_t>(n));
        }
    }
    int m_fd;
    std::string m_out;
};

// Runs a session on the wire until it has ended and its last bytes are out, or limit
// passes. Returns the milliseconds the handshake took.
uint64_t RunOnWire(MailSession& session, Wire& wire, uint64_t limitMs) {
    uint64_t started = NowMs(), end = started + limitMs, handshake = 0;
    session.Start(static_cast<transfer::Millis>(started));
    while (NowMs() < end) {
        if (!handshake && session.Handshake() != HandshakeResult::Running)
            handshake = NowMs() - started;
        while (session.Out().Size() > 0 && wire.Pending() < 65536) {
            auto front = session.Out().Front();
            size_t n = std::min<size_t>(front.size(), 16384);
            wire.Write({reinterpret_cast<const char*>(front.data()), n});
            session.Out().Consumed(n);
            session.Poll(static_cast<transfer::Millis>(NowMs()));
        }
        if (session.Finished() && session.Out().Size() == 0 && wire.Pending() == 0) break;
        pollfd p{.fd = wire.Fd(), .events = POLLIN, .revents = 0};
        if (wire.Pending() > 0) p.events |= POLLOUT;
        bool busy = session.WantsToProduce() || session.Out().Size() > 0;
        poll(&p, 1, busy ? 0 : 20);
        std::string data;
        if (!wire.Read(data)) {
            session.CarrierLost();
            break;
        }
        auto now = static_cast<transfer::Millis>(NowMs());
        if (!data.empty())
            session.Receive({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, now);
        session.Poll(now);
    }
    return handshake ? handshake : NowMs() - started;
}

class NullObserver final : public transfer::TransferObserver {};

std::string Bytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (auto& c : out) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

// Our side of a row: a scratch program folder with the outbound, the inbound and the
// mail settings of the record.
class OurSide {
public:
    OurSide() {
        char pattern[] = "/tmp/ov_mail_ours_XXXXXX";
        m_dir = mkdtemp(pattern);
        fs::create_directories(Inbound());
        fs::create_directories(Outbound());
        WriteMailNode(m_prm, 0, {.address = "2:270/17", .name = "Orvane interop"});
        m_prm.SetText(config::Field{7732, 72}, "2:270/17");
        m_prm.SetText(config::Field{7660, 72}, "Orvane interop");
        m_prm.SetText(config::Field{7588, 72}, "Test Operator");
        m_prm.SetText(config::Field{8092, 72}, "XA");
    }
    ~OurSide() { fs::remove_all(m_dir); }
    OurSide(const OurSide&) = delete;
    OurSide& operator=(const OurSide&) = delete;

    fs::path Inbound() const { return m_dir / "INBOUND"; }
    fs::path Outbound() const { return m_dir / "OUTBOUND"; }
    fs::path Files() const { return m_dir / "files"; }
    config::ParameterRecord& Prm() { return m_prm; }

    // The outbox for a remote, as the program makes it.
    OutboxFor Outbox(bool holdToo) {
        return [this, holdToo](const EmsiDat& remote) -> std::unique_ptr<MailOutbox> {
            std::time_t t = std::time(nullptr);
            OutboundSetup setup{.directory = Outbound().string(),
                                .ourZone = OurZone(m_prm),
                                .holdToo = holdToo,
                                .date = {}};
            localtime_r(&t, &setup.date);
            return std::make_unique<OutboundDirectory>(setup, ReleasableAddresses(m_prm, remote));
        };
    }

private:
    fs::path m_dir;
    config::ParameterRecord m_prm;
};

// What a row puts in our outbound for ifcico's node, relative to the outbound's parent.
struct Mail {
    std::string folder;  // "OUTBOUND", "OUTBOUND.003", "OUTBOUND/03e703e7.pnt"
    std::string base;    // "03e703e7" or "00000005"
};

struct Row {
    const char* what;
    std::string ifcicoAddress = "2:999/999";
    std::string ifcicoPassword = "Secret";  // what ifcico holds for us
    std::string ourPassword = "Secret";     // what our node table holds for ifcico
    bool released = true;                   // the session went ahead
    bool telnet = false;
    Mail mail{.folder = "OUTBOUND", .base = "03e703e7"};
    std::string packetExt = "cut";
    bool request = false;
    bool flow = false;
    bool busy = false;  // another session holds the node's lock
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

const Row kRows[] = {
    {.what = "password equal, crash packet", .flow = true},
    {.what = "password in other case", .ourPassword = "sECRET"},
    {.what = "password different", .ourPassword = "other", .released = false, .flow = true},
    {.what = "no passwords", .ifcicoPassword = "", .ourPassword = "", .request = true},
    {.what = "telnet, flow file", .telnet = true, .flow = true},
    {.what = "node busy elsewhere", .flow = true, .busy = true},
    {.what = "a point",
     .ifcicoAddress = "2:999/999.5",
     .mail = {.folder = "OUTBOUND/03e703e7.pnt", .base = "00000005"},
     .packetExt = "out"},
    {.what = "another zone",
     .ifcicoAddress = "3:999/999",
     .mail = {.folder = "OUTBOUND.003", .base = "03e703e7"},
     .packetExt = "hut"},
};

// Mail for ifcico's node in our outbound, and the files to compare afterwards.
struct Placed {
    std::string packet;                        // the packet's bytes
    std::map<std::string, std::string> files;  // flow-file entries: name -> bytes
    std::string flowFile, requestFile, packetFile;
    fs::path truncated, deleted, kept;
};

Placed PlaceOurMail(OurSide& ours, const Row& row) {
    Placed p;
    fs::path folder = ours.Outbound().parent_path() / row.mail.folder;
    p.packet = Bytes(3000, 1);
    p.packetFile = (folder / (row.mail.base + "." + row.packetExt)).string();
    Put(p.packetFile, p.packet);
    if (row.busy) Put(folder / (row.mail.base + ".bsy"), "");
    if (row.request) {
        p.requestFile = (folder / (row.mail.base + ".req")).string();
        Put(p.requestFile, "FILES\r\n");
    }
    if (row.flow) {
        p.truncated = ours.Files() / "trunc.zip";
        p.deleted = ours.Files() / "gone.arc";
        p.kept = ours.Files() / "keep me.txt";
        p.files = {{"trunc.zip", Bytes(20000, 2)},
                   {"gone.arc", Bytes(70000, 3)},
                   {"keep me.txt", Bytes(100, 4)}};
        for (const auto& [name, bytes] : p.files) Put(ours.Files() / name, bytes);
        p.flowFile = (folder / (row.mail.base + ".FLO")).string();
        Put(p.flowFile, "#" + p.truncated.string() + "\r\n^" + p.deleted.string() + "\n" +
                            ours.Files().string() + "/missing.zip\n" + p.kept.string());
    }
    return p;
}

// ifcico's mail for us: a flow file naming one file, in its outbound for our zone.
std::string PlaceIfcicoMail(const IfcicoSetup& setup, const Row& row) {
    std::string bytes = Bytes(12345, 9);
    fs::path file = setup.Dir() / "pub/forov.bin";
    Put(file, bytes);
    fs::path outbound = setup.Outbound();
    if (row.ifcicoAddress[0] != '2') outbound += ".002";
    Put(outbound / "010e0011.flo", file.string() + "\n");
    return bytes;
}

std::string Contents(const fs::path& path) { return test::ReadAll(path); }

// The plain files of a folder (ifcico keeps work folders in its inbound).
std::map<std::string, std::string> PlainFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = Contents(entry.path());
    return files;
}

// Equal bytes, reported by size (the contents are random).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << got.size() << " bytes differ from the " << want.size() << " expected";
}

void CheckOurOutbound(const OurSide& ours, const Row& row, const Placed& p, bool sent) {
    fs::path folder = ours.Outbound().parent_path() / row.mail.folder;
    EXPECT_EQ(fs::exists(folder / (row.mail.base + ".bsy")), row.busy);
    EXPECT_EQ(fs::exists(p.packetFile), !sent);
    if (!p.requestFile.empty()) {
        EXPECT_EQ(fs::exists(p.requestFile), !sent);
    }
    if (p.flowFile.empty()) return;
    EXPECT_EQ(fs::exists(p.flowFile), !sent);
    EXPECT_TRUE(SameBytes(Contents(p.truncated), sent ? "" : p.files.at("trunc.zip")));
    EXPECT_EQ(fs::exists(p.deleted), !sent);
    EXPECT_TRUE(SameBytes(Contents(p.kept), p.files.at("keep me.txt")));
}

// What ifcico received from us: the packet under a .pkt name, the flow files' files
// and the request, byte for byte.
void CheckIfcicoInbound(const IfcicoSetup& setup, const Row& row, const Placed& p) {
    std::map<std::string, std::string> got = PlainFiles(setup.Inbound());
    int packets = 0;
    for (const auto& [name, bytes] : got)
        if (name.ends_with(".pkt") && bytes == p.packet) ++packets;
    EXPECT_EQ(packets, 1);
    for (const auto& [name, bytes] : p.files) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_TRUE(SameBytes(got[name], bytes)) << name;
    }
    if (row.request) {
        EXPECT_TRUE(Has(setup.Log(), row.mail.base + ".req")) << setup.Log();
    }
}

class MailInterop : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (access(test::kIfcico, X_OK) != 0)
            GTEST_SKIP() << "skipped: needs Debian's ifcico (" << test::kIfcico << ")";
        if (access(test::kSocat, X_OK) != 0) GTEST_SKIP() << "skipped: needs socat";
    }
};

class IfcicoCallsUs : public MailInterop {};
class WeCallIfcico : public MailInterop {};

TEST_P(IfcicoCallsUs, OurAnsweringSideServesIt) {
    const Row& row = GetParam();
    OurSide ours;
    WriteMailNode(ours.Prm(), 1, {.address = row.ifcicoAddress, .password = row.ourPassword});
    Placed placed = PlaceOurMail(ours, row);
    IfcicoSetup setup(row.ifcicoPassword, row.ifcicoAddress);
    std::string theirs = PlaceIfcicoMail(setup, row);

    int listener = -1;
    uint16_t port = test::FreePort(listener);
    ASSERT_EQ(listen(listener, 1), 0);
    pid_t pid = test::Spawn({test::kIfcico, "-I" + setup.Config(), "-r1",
                             "-a127.0.0.1:" + std::to_string(port), row.telnet ? "-t1" : "-t0",
                             "f17.n270.z2"});
    pollfd p{.fd = listener, .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    // ifcico's telnet mode negotiates binary but then passes IAC bytes in its ZMODEM
    // data undoubled both ways: a line that decodes telnet loses them, so our side of
    // that row takes the bytes as they come (the negotiation is noise before EMSI).
    Wire wire(accept(listener, nullptr, nullptr));
    close(listener);

    transfer::DirectoryStore inbound(ours.Inbound().string());
    transfer::PathSource source;
    NullObserver observer;
    config::ParameterRecord& prm = ours.Prm();
    MailSession session(
        OurEmsiDataFrom(prm),
        [&prm](const std::vector<std::string>& a) { return SessionPasswordFor(prm, a); },
        {inbound, source, ours.Outbox(true), observer});
    uint64_t started = NowMs();
    uint64_t handshake = RunOnWire(session, wire, 90000);
    uint64_t took = NowMs() - started;
    test::Reap(pid);
    std::string log = setup.Log();
    std::cout << "ifcico calling us, " << row.what << ": handshake " << handshake << " ms, session "
              << took << " ms\n";

    ASSERT_TRUE(session.Remote()) << log;
    EXPECT_EQ(session.Remote()->addresses, std::vector<std::string>{row.ifcicoAddress});
    if (!row.released) {
        EXPECT_EQ(session.Result(), MailResult::Refused);
        EXPECT_TRUE(fs::is_empty(ours.Inbound()));
        EXPECT_TRUE(PlainFiles(setup.Inbound()).empty()) << log;
        CheckOurOutbound(ours, row, placed, false);
        return;
    }
    EXPECT_EQ(session.Result(), MailResult::Done) << log;
    EXPECT_EQ(session.SendBlock(), 8192u);  // ifcico offers ZAP
    EXPECT_TRUE(SameBytes(Contents(ours.Inbound() / "forov.bin"), theirs));
    if (row.busy) {
        EXPECT_TRUE(PlainFiles(setup.Inbound()).empty());
        CheckOurOutbound(ours, row, placed, false);
        return;
    }
    CheckIfcicoInbound(setup, row, placed);
    CheckOurOutbound(ours, row, placed, true);
}

TEST_P(WeCallIfcico, AnsweringUnderSocat) {
    const Row& row = GetParam();
    OurSide ours;
    WriteMailNode(ours.Prm(), 1, {.address = row.ifcicoAddress, .password = row.ourPassword});
    Placed placed = PlaceOurMail(ours, row);
    IfcicoSetup setup(row.ifcicoPassword, row.ifcicoAddress);
    std::string theirs = PlaceIfcicoMail(setup, row);

    int probe = -1;
    uint16_t port = test::FreePort(probe);
    close(probe);
    pid_t pid = test::Spawn({test::kSocat,
                             "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                             "EXEC:" + std::string(test::kIfcico) + " -I" + setup.Config()});
    int fd = test::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    Wire wire(fd);

    transfer::DirectoryStore inbound(ours.Inbound().string());
    transfer::PathSource source;
    NullObserver observer;
    MailSession session(OurEmsiDataFrom(ours.Prm(), row.ourPassword),
                        {inbound, source, ours.Outbox(false), observer});
    uint64_t started = NowMs();
    uint64_t handshake = RunOnWire(session, wire, 90000);
    uint64_t took = NowMs() - started;
    test::Reap(pid);
    std::string log = setup.Log();
    std::cout << "calling ifcico, " << row.what << ": handshake " << handshake << " ms, session "
              << took << " ms\n";

    // A password match among differently spelt passwords is ifcico's to judge; it
    // compares ignoring case as well.
    if (!row.released) {
        EXPECT_EQ(session.Result(), MailResult::Refused) << log;
        EXPECT_TRUE(Has(log, "bad password presented")) << log;
        EXPECT_TRUE(fs::is_empty(ours.Inbound()));
        EXPECT_TRUE(PlainFiles(setup.Inbound()).empty()) << log;
        CheckOurOutbound(ours, row, placed, false);
        return;
    }
    ASSERT_EQ(session.Result(), MailResult::Done) << log;
    if (!row.ifcicoPassword.empty()) {
        EXPECT_TRUE(Has(log, "remote gave correct password")) << log;
    }
    EXPECT_TRUE(SameBytes(Contents(ours.Inbound() / "forov.bin"), theirs));
    // Hold mail waits for the node to call us.
    bool hold = row.packetExt == "hut";
    if (hold) {
        EXPECT_TRUE(fs::exists(placed.packetFile));
        return;
    }
    if (row.busy) {
        EXPECT_TRUE(PlainFiles(setup.Inbound()).empty());
        CheckOurOutbound(ours, row, placed, false);
        return;
    }
    CheckIfcicoInbound(setup, row, placed);
    CheckOurOutbound(ours, row, placed, true);
}

// A line that drops while we wait for the acknowledgement of our EMSI_DAT: the session
// ends at once with its own result, nothing sent, nothing locked.
TEST(MailRelay, CarrierDropInTheAckWaitEndsTheCallAtOnce) {
    OurSide ours;
    Row row{.what = "dropped", .flow = true};
    WriteMailNode(ours.Prm(), 1, {.address = "2:999/999", .password = "Secret"});
    Placed placed = PlaceOurMail(ours, row);
    int listener = -1;
    uint16_t port = test::FreePort(listener);
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread peer([listener] {
        int fd = accept(listener, nullptr, nullptr);
        std::string seen;
        char buf[4096];
        (void)!write(fd, "**EMSI_REQA77E\r", 15);
        while (seen.find("**EMSI_DAT") == std::string::npos) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        close(fd);
    });
    Wire wire(test::ConnectLoopback(port));
    transfer::DirectoryStore inbound(ours.Inbound().string());
    transfer::PathSource source;
    NullObserver observer;
    MailSession session(OurEmsiDataFrom(ours.Prm(), "Secret"),
                        {inbound, source, ours.Outbox(false), observer});
    RunOnWire(session, wire, 90000);
    peer.join();
    close(listener);
    EXPECT_EQ(session.Result(), MailResult::CarrierLost);
    EXPECT_EQ(session.Handshake(), HandshakeResult::CarrierLost);
    CheckOurOutbound(ours, row, placed, false);
}

// ifcico calls with -t0 and -t1; ifcico answering under socat speaks raw TCP only.
INSTANTIATE_TEST_SUITE_P(Rows, IfcicoCallsUs, ::testing::ValuesIn(kRows), ov::test::NameFromWhat{});
std::vector<Row> RawRows() {
    std::vector<Row> rows;
    for (const Row& r : kRows)
        if (!r.telnet) rows.push_back(r);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, WeCallIfcico, ::testing::ValuesIn(RawRows()),
                         ov::test::NameFromWhat{});

}  // namespace
}  // namespace ov::emsi
