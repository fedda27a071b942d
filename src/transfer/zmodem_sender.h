#pragma once
// The ZMODEM sender: offers a batch of files to the peer and streams each one in
// CRC-32 subpackets without waiting for acknowledgements (or in acknowledged windows
// when the receiver asks for them), then closes the session with ZFIN.
//
// Subpackets start at 1,024 bytes, are halved on every ZRPOS the receiver sends and
// doubled again while the line stays clean, up to the largest size allowed (8,192).
//
// Once the receiver has asked for a resend the line is known to be noisy: from then
// on no more than a window of data goes ahead of the receiver's last ZACK, a ZCRCQ
// every quarter window asking for one, so an error costs at most a window of
// resending instead of all a deep line holds. The window starts at its least (256
// bytes) and doubles with every eight windows the receiver confirms with no resend
// between, up to noisyWindow; every resend halves it, and the subpackets (a quarter
// window at most) follow it. A repeat of the last ZRPOS counts as stale (the receiver
// still reading what was on the line before the resend) once the receiver confirmed
// data past it, or while less has gone out since the resend than the line held when
// the request came.
//
// On a noisy line a header can be lost either way, and then both sides wait. The
// sender times each answer (a ZACK or ZRPOS against when the data it names was
// queued) and waits a few times the slowest recent one before it probes: a ZCRCW
// at its position when a window waits for a ZACK (an answer costs no resend), a
// ZDATA at the file's end when ZEOF went unanswered (the receiver names what it
// lacks, or ends the file). A ZRINIT after a ZEOF of the file's end means the
// receiver has the whole file, whatever the sender was doing meanwhile.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"
#include "transfer/zmodem_frame.h"

namespace ov::transfer::zmodem {

struct SenderOptions {
    size_t startBlock = 1024;
    size_t maxBlock = kMaxSubpacket;
    bool overwrite = false;  // ask the receiver to replace an existing file (ZMCLOB)
    Millis headerTimeout = 10000;
    int attempts = 10;        // time-outs before the opening or a file gives up
    size_t lowWater = 16384;  // produce data while less than this is queued
    // After a resend began, a repeat of the same ZRPOS is taken for the receiver still
    // reading the stale stream only within what the line held, and never past this.
    size_t staleWindow = 65536;
    // Bytes sent ahead of the receiver's last ZACK once the line showed errors, at
    // the most.
    size_t noisyWindow = 8192;
    // Resends of one position, without progress, before the file is given up.
    int repeats = 20;
};

class ZmodemSender final : public ProtocolSession {
public:
    ZmodemSender(SendSource& source, TransferObserver& observer, std::vector<std::string> paths,
                 SenderOptions options = {});

    void Start(Millis now) override;
    void Receive(std::span<const uint8_t> bytes, Millis now) override;
    void Poll(Millis now) override;
    void Abort() override;
    Millis NextDeadline() const override;
    bool WantsToProduce() const override { return m_state == State::kStreaming; }

    int FilesComplete() const { return m_filesComplete; }
    int FilesFailed() const { return m_filesFailed; }
    int FilesSkipped() const { return m_filesSkipped; }
    size_t BlockLength() const { return m_block; }

private:
    enum class State : uint8_t {
        kAwaitInit,    // "rz" and ZRQINIT sent, waiting for ZRINIT
        kOffer,        // ZFILE sent, waiting for ZRPOS / ZSKIP / ZCRC
        kStreaming,    // subpackets flow
        kAwaitAck,     // a window (or a probe) ended with ZCRCW, waiting for ZACK
        kAwaitWindow,  // the noisy line's window is full mid-frame, waiting for ZACK
        kAwaitEofAck,  // ZEOF sent, waiting for ZRINIT
        kFinishing,    // ZFIN sent, waiting for the receiver's ZFIN
        kDone,
    };

    void OnHeader(const Header& header, Millis now);
    void OnInitHeader(const Header& header, Millis now);
    void OnOfferHeader(const Header& header, Millis now);
    void OnDataHeader(const Header& header, Millis now);
    void OnTimeout(Millis now);
    void TakeReceiverInfo(const Header& header);
    void NextFile(Millis now);
    void SendOffer(Millis now);
    // A ZDATA header at position and the data from there. At a resync point the
    // receiver has everything before position (it asked for it, or confirmed it),
    // and repeats of its request are counted against it; a probe of ours is neither.
    void BeginData(uint32_t position, Millis now, bool resyncPoint = true);
    void Resync(uint32_t position, Millis now);
    void Produce(Millis now);
    void SendEof(Millis now);
    void EndFile(FileOutcome outcome, Millis now);
    void SendFin(Millis now);
    void Fail(bool cancelPeer);
    void Wait(State state, Millis now);
    bool Windowed() const { return m_window > 0; }
    // The file position of what has gone to the line (what is still queued is not).
    uint32_t Written() const;
    void TakeAck(uint32_t position, Millis now);
    // The receiver's answer naming position came now: how long answers take.
    void TimeAnswer(uint32_t position, Millis now);
    void Mark(uint32_t position, Millis now);

    SendSource& m_source;
    TransferObserver& m_observer;
    std::vector<std::string> m_paths;
    SenderOptions m_options;
    FrameReader m_reader;
    FrameWriter m_writer;
    State m_state = State::kAwaitInit;
    Millis m_deadline = kNoDeadline;
    Millis m_offerSent = 0;
    int m_attempts = 0;
    size_t m_nextPath = 0;
    bool m_fileOpen = false;
    FileReport m_file;
    FileFacts m_facts;
    std::vector<uint8_t> m_buffer;
    size_t m_block = 1024;
    int m_cleanRun = 0;
    uint32_t m_position = 0;
    uint32_t m_lastSync = 0;
    uint32_t m_acked = 0;  // the receiver has everything before this
    int m_repeats = 0;
    bool m_repeatSeen = false;
    bool m_noisy = false;      // a ZRPOS came: subpackets ask for ZACKs (ZCRCQ)
    size_t m_span = 0;         // on a noisy line: bytes sent ahead of the last ZACK
    size_t m_lineDepth = 0;    // what the line held beyond the bad subpacket
    uint32_t m_lastAsk = 0;    // position of the last ZCRCQ
    uint32_t m_growFrom = 0;   // confirmed data since here counts toward a larger size
    Millis m_answerTime = -1;  // how long the receiver's answers took, at the most
    bool m_eofSent = false;    // ZEOF at the file's end went out
    // When the data up to each position was queued, for the latest subpackets.
    struct Sent {
        uint32_t position = 0;
        Millis at = -1;
    };
    std::array<Sent, 64> m_marks{};
    size_t m_nextMark = 0;
    size_t m_window = 0;  // bytes the receiver buffers before it must answer; 0: none
    uint64_t m_moved = 0;
    int m_filesComplete = 0;
    int m_filesFailed = 0;
    int m_filesSkipped = 0;
};

}  // namespace ov::transfer::zmodem
