#pragma once
// The ZMODEM receiver: takes a batch of files from the peer into a ReceiveStore.
//
// Existing files are never overwritten. A file of the same name is resumed only when
// the peer confirms (ZCRC) that it is a true prefix of the file sent, skipped when it
// is the whole file already, and otherwise the new file is stored under a new name
// (the last character of the name becomes 0, 1, ... 9, A ... Z). A store that takes
// no existing file refuses such a name instead, and a file larger than the store's
// room is refused before any of it is stored.

#include <cstdint>
#include <string>

#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"
#include "transfer/zmodem_frame.h"

namespace ov::transfer::zmodem {

struct ReceiverOptions {
    Millis header = 10000;  // waiting for a header (ZRINIT is sent again)
    Millis data = 5000;     // silence inside a file before ZRPOS is sent again
    Millis linger = 1000;   // after the final ZFIN, for the peer's "OO"
    // What ZRINIT announces: full duplex, overlapped input, CRC-32, and a buffer
    // size of 0 (no limit).
    uint8_t flags = kCanFdx | kCanOvio | kCanFc32;
    uint16_t bufferSize = 0;
};

class ZmodemReceiver final : public ProtocolSession {
public:
    ZmodemReceiver(ReceiveStore& store, TransferObserver& observer, ReceiverOptions timings = {});

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override { return m_deadline; }

    int FilesComplete() const { return m_filesComplete; }
    int FilesFailed() const { return m_filesFailed; }

private:
    enum class State : uint8_t {
        kNegotiate,    // ZRINIT sent, waiting for ZFILE / ZSINIT / ZFIN
        kFileInfo,     // reading the ZFILE subpacket
        kSinitData,    // reading the ZSINIT subpacket
        kCommandData,  // reading a ZCOMMAND subpacket (never run)
        kAwaitCrc,     // ZCRC asked for an existing file's prefix
        kAwaitData,    // ZRPOS sent, waiting for ZDATA at our position
        kData,         // reading data subpackets
        kClosing,      // ZFIN answered, waiting briefly for "OO"
        kDone,
    };

    void OnEvent(ReadEvent event, Millis now);
    void OnHeader(const Header& header, Millis now);
    void OnNegotiateHeader(const Header& header, Millis now);
    void OnDataHeader(const Header& header, Millis now);
    void OnSubpacket(Millis now);
    void OnDamage(std::string_view text, Millis now);
    void OnTimeout(Millis now);

    void SendInit(Millis now);
    void SendHex(const Header& header) { m_writer.HexHeader(header); }
    void SendRpos(Millis now);
    bool SpendNegotiation();
    bool SpendRetry();
    void BeginFile(Millis now);
    // Refuses the announced file (ZSKIP) and waits for the next.
    void SkipFile(std::string_view why, Millis now);
    void ChooseNewName();
    void OpenTarget(uint64_t offset, Millis now);
    void EndFile(FileOutcome outcome);
    void EndTransfer(bool cancelPeer);
    void Wait(State state, Millis now, Millis span);

    ReceiveStore& m_store;
    TransferObserver& m_observer;
    ReceiverOptions m_timings;
    FrameReader m_reader;
    FrameWriter m_writer;
    State m_state = State::kNegotiate;
    Millis m_deadline = kNoDeadline;
    uint8_t m_nextInit = kZrinit;
    int m_negotiation = 20;
    int m_retries = 0;
    bool m_fileOpen = false;
    FileReport m_file;
    uint32_t m_position = 0;
    uint64_t m_moved = 0;
    uint64_t m_existingSize = 0;
    bool m_sizeAnnounced = false;  // the file's header gave its size: a ZEOF short of it fails
    int m_filesComplete = 0;
    int m_filesFailed = 0;
    int m_crcAsks = 0;
};

}  // namespace ov::transfer::zmodem
