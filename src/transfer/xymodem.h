#pragma once
// The block protocols: XMODEM (128-byte blocks), XMODEM-1K (1,024-byte blocks),
// YMODEM (a batch, each file announced in block 0) and YMODEM-G (the same batch
// streamed without acknowledgements). One sender and one receiver serve all four.
//
// A block on the line is SOH (128 data bytes) or STX (1,024), the block number and
// its complement, the data (the last block padded with 0x1A) and the check: CRC-16,
// high byte first, or in checksum mode one byte, the sum of the data. The receiver
// chooses the mode with its start byte: "C" (CRC), "G" (CRC, streaming) or NAK
// (checksum).

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"

namespace ov::transfer::xymodem {

inline constexpr uint8_t kSoh = 0x01;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kPad = 0x1A;
inline constexpr uint8_t kStartCrc = 'C';
inline constexpr uint8_t kStartStream = 'G';

struct SenderOptions {
    size_t block = 1024;  // 128 or 1,024
    bool batch = false;   // YMODEM: every file announced in block 0, an empty block 0 ends
    // The wait for the receiver's first start byte. Bytes that are not a start byte
    // (a banner, line noise) do not shorten it.
    Millis startWait = 60000;
    Millis answer = 10000;    // an ACK or NAK for a block (the block is sent again)
    int retries = 10;         // NAKs and time-outs for one block before giving up
    Millis eotAnswer = 3000;  // the answer to EOT
    int eotTries = 10;
    Millis restartWait = 10000;  // YMODEM: the start byte for the data after block 0
    size_t lowWater = 8192;      // streaming: produce blocks while less is queued
};

class BlockSender final : public ProtocolSession {
public:
    BlockSender(SendSource& source, TransferObserver& observer, std::vector<std::string> paths,
                SenderOptions options = {});

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override;
    bool WantsToProduce() const override { return m_state == State::kStreaming; }

    int FilesComplete() const { return m_filesComplete; }
    int FilesFailed() const { return m_filesFailed; }
    uint8_t Mode() const { return m_mode; }

private:
    enum class State : uint8_t {
        kAwaitStart,      // waiting for "C", "G" or NAK
        kAwaitBlock0Ack,  // YMODEM block 0 sent
        kAwaitDataStart,  // block 0 acknowledged, waiting for the start of the data
        kAwaitAnswer,     // a data block sent, waiting for ACK or NAK
        kStreaming,       // YMODEM-G: blocks flow
        kAwaitEotAck,     // EOT sent
        kAwaitFinalAck,   // the empty block 0 sent
        kDone,
    };

    void OnByte(uint8_t byte, Millis now);
    void OnStart(uint8_t byte, Millis now);
    bool OpenNext(Millis now);
    void SendBlock0(Millis now);
    void SendEndOfBatch(Millis now);
    bool ReadBlock();
    void SendCurrent(Millis now);
    void NextBlock(Millis now);
    void Produce(Millis now);
    void SendEot(Millis now);
    void EndFile(FileOutcome outcome, Millis now);
    void Retry(std::string_view text, Millis now);
    void Fail(bool cancelPeer);
    void Wait(State state, Millis now, Millis span);

    SendSource& m_source;
    TransferObserver& m_observer;
    std::vector<std::string> m_paths;
    SenderOptions m_options;
    State m_state = State::kAwaitStart;
    Millis m_deadline = kNoDeadline;
    uint8_t m_mode = 0;  // the start byte in force; 0 before the first
    size_t m_nextPath = 0;
    bool m_fileOpen = false;
    bool m_endOfFile = false;
    bool m_readFailed = false;
    FileReport m_file;
    std::vector<uint8_t> m_block;  // the current block as it goes on the line
    uint8_t m_number = 1;
    uint64_t m_done = 0;  // bytes of the file acknowledged (streamed)
    int m_retries = 0;
    int m_cancels = 0;
    int m_filesComplete = 0;
    int m_filesFailed = 0;
};

struct ReceiverOptions {
    uint8_t start = kStartCrc;    // "C", "G" or NAK (checksum)
    bool batch = false;           // YMODEM: names come from block 0
    std::string name = {};        // XMODEM: the name to store the file under
    Millis startInterval = 3000;  // the start byte is repeated this often
    int startTries = 20;
    Millis header = 10000;  // silence between blocks before a NAK
    Millis body = 3000;     // silence inside a block
    int errors = 10;        // bad blocks or time-outs in a row before giving up
};

class BlockReceiver final : public ProtocolSession {
public:
    BlockReceiver(ReceiveStore& store, TransferObserver& observer, ReceiverOptions options);

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override { return m_deadline; }

    int FilesComplete() const { return m_filesComplete; }
    int FilesFailed() const { return m_filesFailed; }

private:
    enum class State : uint8_t {
        kStart,       // sending the start byte, waiting for the first block
        kHeader,      // waiting for SOH, STX, EOT or CAN
        kBody,        // reading a block
        kEotConfirm,  // the first EOT answered with NAK, waiting for the second
        kDone,
    };

    void OnByte(uint8_t byte, Millis now);
    void OnBlock(Millis now);
    bool BeginBatchFile(std::string_view data, Millis now);
    void OnEot(Millis now);
    void Bad(std::string_view text, Millis now);
    // Closes the open file; true when it is complete and all of it was stored.
    bool EndFile(FileOutcome outcome);
    void Fail(std::string_view text, bool cancelPeer);
    void SendStart(Millis now);
    void Send(uint8_t byte) { m_out.Buffer().push_back(byte); }
    void Wait(State state, Millis now, Millis span);
    size_t CheckLength() const { return m_options.start == kNak ? 1 : 2; }
    bool Streaming() const { return m_options.start == kStartStream; }

    ReceiveStore& m_store;
    TransferObserver& m_observer;
    ReceiverOptions m_options;
    State m_state = State::kStart;
    Millis m_deadline = kNoDeadline;
    int m_startTries = 0;
    int m_errors = 0;
    int m_cancels = 0;
    bool m_started = false;  // the first block of this file arrived
    bool m_purging = false;  // dropping the rest of a damaged block
    uint8_t m_expected = 1;
    bool m_awaitBlock0 = false;   // YMODEM: the next block names a file or ends the batch
    size_t m_length = 0;          // the block being read: 128 or 1,024
    std::vector<uint8_t> m_body;  // number, complement, data, check
    bool m_fileOpen = false;
    FileReport m_file;
    bool m_sized = false;  // block 0 announced a size: the file is cut to it
    uint64_t m_written = 0;
    int m_filesComplete = 0;
    int m_filesFailed = 0;
};

}  // namespace ov::transfer::xymodem
