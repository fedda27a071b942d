#pragma once
// ASCII send: the bytes of a text file go out as if typed, up to the first
// end-of-file character, optionally with LF after every CR and with a pause after
// every line. ASCII receive: what arrives is stored until the end-of-file
// character, the connection ends or the line stays quiet.

#include <cstdint>
#include <string>

#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"

namespace ov::transfer::ascii {

struct SendOptions {
    uint8_t eof = 0x1A;      // the send stops before the first of these
    bool lfAfterCr = false;  // every CR sent is followed by LF
    Millis lineDelay = 0;    // pause after each line end (CR, or LF not after CR)
    size_t lowWater = 4096;  // produce while less than this is queued
};

class AsciiSender final : public ProtocolSession {
public:
    AsciiSender(SendSource& source, TransferObserver& observer, std::string path,
                SendOptions options = {});

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t>, Millis) override {}
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override { return m_resume; }
    bool WantsToProduce() const override { return !Finished() && m_resume == kNoDeadline; }

    uint64_t BytesRead() const { return m_read; }

private:
    void End(FileOutcome outcome);

    SendSource& m_source;
    TransferObserver& m_observer;
    std::string m_path;
    SendOptions m_options;
    FileReport m_file;
    bool m_open = false;
    uint8_t m_block[128];
    size_t m_blockSize = 0;  // bytes of the current block still to send from m_next
    size_t m_next = 0;
    bool m_last = false;  // the current block is the last one
    uint64_t m_read = 0;
    Millis m_resume = kNoDeadline;  // while a line pause runs
};

struct ReceiveOptions {
    std::string name = {};
    uint8_t eof = 0x1A;    // stored up to it, then the receive ends
    Millis quiet = 10000;  // silence that ends the receive
};

class AsciiReceiver final : public ProtocolSession {
public:
    AsciiReceiver(ReceiveStore& store, TransferObserver& observer, ReceiveOptions options);

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override { return m_deadline; }

private:
    void End(bool complete);

    ReceiveStore& m_store;
    TransferObserver& m_observer;
    ReceiveOptions m_options;
    FileReport m_file;
    bool m_open = false;
    Millis m_deadline = kNoDeadline;
};

}  // namespace ov::transfer::ascii
