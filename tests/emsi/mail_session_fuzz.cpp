// Arbitrary bytes from the peer of a mail session: the first byte picks the role
// (answering with the handshake, calling with the handshake, answering after it); the
// rest arrives in chunks with the clock moving on. The session never queues without
// bound and always ends when the line drops.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../transfer/memory_files.h"
#include "emsi/mail_session.h"

using namespace ov;
using namespace ov::emsi;

namespace {

// One packet to send; whatever becomes of it is noted.
class OnePacket final : public MailOutbox {
public:
    std::vector<std::string> Prepare() override { return {"180b180b.pkt"}; }
    void FileEnded(std::size_t index, bool) override {
        if (index != 0 || ended++) std::abort();
    }
    void Finish() override {}
    int ended = 0;
};

class Quiet final : public transfer::TransferObserver {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    transfer::test::MemoryStore store;
    transfer::test::MemorySource source;
    source.files["180b180b.pkt"].bytes.assign(3000, 0x5A);
    Quiet quiet;
    OutboxFor outbox = [](const EmsiDat&) { return std::make_unique<OnePacket>(); };
    MailFiles files{store, source, outbox, quiet};
    OurEmsiData ours{.address = "2:270/17", .password = "Secret"};
    std::unique_ptr<MailSession> session;
    switch (data[0] % 3) {
        case 0:
            session = std::make_unique<MailSession>(
                ours, [](const std::vector<std::string>&) { return std::string("secret"); }, files);
            break;
        case 1:
            session = std::make_unique<MailSession>(ours, files);
            break;
        default: {
            EmsiDat remote;
            remote.addresses = {"2:999/999"};
            remote.compatibility = "ZAP,ZMO";
            session = std::make_unique<MailSession>(MailRole::Answer, remote, std::string(), files);
        }
    }
    transfer::Millis now = 1000;
    session->Start(now);
    constexpr size_t kChunk = 97;
    for (size_t at = 1; at < size && !session->Finished(); at += kChunk) {
        size_t n = std::min(kChunk, size - at);
        session->Receive({data + at, n}, now);
        session->Poll(now);
        if (session->Out().Size() > 4 * MailSession::kAhead) std::abort();
        session->Out().Consumed(session->Out().Size());
        session->TakeShown();
        now += 700;
    }
    session->CarrierLost();
    if (!session->Finished()) std::abort();
    return 0;
}
