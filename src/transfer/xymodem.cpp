/*
 * Sends and receives files block by block over XMODEM and YMODEM, including the streaming form
 * without an answer to each block. Both classes are state machines that take the time from their
 * caller: Start begins, Receive feeds in the peer's bytes, and Poll acts when a deadline has
 * passed or a stream needs more data. Wait sets state and deadline together. In a batch, block 0
 * names the file that follows, and a block 0 without a name ends the run. Once the state is kDone,
 * further bytes, polls and aborts change nothing.
 */
#include "transfer/xymodem.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "transfer/crc.h"
#include "transfer/received_name.h"

namespace ov::transfer::xymodem {

namespace {

constexpr int kCancelRun = 6;       // CAN bytes in a row that end a send
constexpr int kReceiveCancels = 3;  // CAN bytes in a row that end a receive
// ParseFileInfo reads no more than this many characters of the text behind the name.
constexpr size_t kMaxNumberText = 69;
constexpr Millis kPurgeQuiet = 300;  // the line is quiet again after a damaged block
constexpr uint8_t kBs = 0x08;

// Eight CANs exceed both limits above, so a peer that counts the same way stops even when the line
// loses two of them. The backspaces wipe the CANs from a command line if the peer has already left
// the transfer.
void SendCancel(std::vector<uint8_t>& out) {
    out.insert(out.end(), 8, kCan);
    out.insert(out.end(), 8, kBs);
}

// The block as it goes on the line around data: header, number, complement, data
// (already in place at offset 3) and the check.
void Seal(std::vector<uint8_t>& block, uint8_t number, bool crc) {
    // The length comes from the block's size, so the check must not be appended yet: 131 bytes
    // give 128 and SOH, 1027 give 1024 and STX. Number 5 goes out with complement 250, and the
    // receiver tests that the two add up to 255.
    size_t length = block.size() - 3;
    block[0] = length == 128 ? kSoh : kStx;
    block[1] = number;
    block[2] = static_cast<uint8_t>(255 - number);
    std::span<const uint8_t> data(block.data() + 3, length);
    // The high byte goes first. OnBlock relies on that when it runs the CRC over data and check
    // together and expects 0.
    if (crc) {
        uint16_t check = Crc16Update(0, data);
        block.push_back(static_cast<uint8_t>(check >> 8));
        block.push_back(static_cast<uint8_t>(check));
    } else {
        unsigned sum = 0;
        for (uint8_t b : data) sum += b;
        block.push_back(static_cast<uint8_t>(sum));
    }
}

// The size (decimal), modification time and mode (octal) after the name in block 0.
bool ParseFileInfo(std::string_view info, FileReport& file) {
    // The copy ends in NUL, which strtoull needs and a string_view does not promise.
    std::string text(info.substr(0, std::min(info.size(), kMaxNumberText)));
    // Without a leading digit the size counts as unknown, and the receiver then keeps the padding
    // of the last block as data.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    file.size = std::strtoull(text.c_str(), &end, 10);
    // The time is octal: "1000 17" means 1000 bytes and a time of 15 seconds. The mode behind it
    // is not read.
    if (end && *end == ' ') file.mtime = std::strtoll(end + 1, nullptr, 8);
    if (file.mtime < 0) file.mtime = 0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Sender

BlockSender::BlockSender(SendSource& source, TransferObserver& observer,
                         std::vector<std::string> paths, SenderOptions options)
    : m_source(source), m_observer(observer), m_paths(std::move(paths)), m_options(options) {
    // Other block settings are brought to one of two lengths: 2048 becomes 1024, 512 becomes 128.
    // Without a batch there is no block 0 to announce a second file, so just the first path is
    // kept.
    m_options.block = m_options.block >= 1024 ? 1024 : 128;
    if (!m_options.batch && m_paths.size() > 1) m_paths.resize(1);
}

void BlockSender::Wait(State state, Millis now, Millis span) {
    m_state = state;
    m_deadline = now + span;
}

// A stream waits for no answer and so has no deadline; it moves on only when Poll is called, which
// refills the output.
Millis BlockSender::NextDeadline() const {
    return m_state == State::kStreaming || m_state == State::kDone ? kNoDeadline : m_deadline;
}

void BlockSender::Start(Millis now) {
    m_observer.StepLabel("Init");
    // A batch goes on even when no file could be opened: OnStart then finds none open and sends
    // the empty block 0, so the receiver is told that the batch is over.
    if (!OpenNext(now) && !m_options.batch) {
        m_state = State::kDone;
        Finish(false);
        return;
    }
    Wait(State::kAwaitStart, now, m_options.startWait);
}

// Paths that do not open are reported, counted as failed and passed over, so the rest of a batch
// still goes. False means that the list is used up. The block number is not reset here; SendBlock0
// and OnStart do that.
bool BlockSender::OpenNext(Millis) {
    while (m_nextPath < m_paths.size()) {
        FileFacts facts;
        std::string name;
        const std::string& path = m_paths[m_nextPath++];
        if (m_source.Open(path, facts, name)) {
            m_fileOpen = true;
            m_endOfFile = false;
            m_done = 0;
            m_file = FileReport{};
            m_file.name = name;
            m_file.size = facts.size;
            m_file.mtime = facts.mtime;
            m_observer.FileStarted(m_file);
            return true;
        }
        m_observer.StatusMessage("Open file fail");
        FileReport failed;
        failed.name = path;
        m_observer.FileEnded(failed, FileOutcome::kFailed);
        ++m_filesFailed;
    }
    return false;
}

void BlockSender::Receive(std::span<const uint8_t> bytes, Millis now) {
    for (uint8_t byte : bytes) {
        // A byte may end the transfer, and whatever follows it in the same buffer is then dropped.
        if (m_state == State::kDone) return;
        OnByte(byte, now);
    }
}

void BlockSender::OnByte(uint8_t byte, Millis now) {
    // CANs are counted before the state is looked at, so the peer can also stop a stream, where
    // other bytes are ignored. Any other byte breaks the run. No cancel goes back, as the peer has
    // already given up.
    if (byte == kCan) {
        if (++m_cancels >= kCancelRun) {
            m_observer.StatusMessage("Got ZCAN");
            Fail(false);
        }
        return;
    }
    m_cancels = 0;
    switch (m_state) {
        case State::kAwaitStart:
            if (byte == kStartCrc || byte == kStartStream || byte == kNak) OnStart(byte, now);
            return;
        case State::kAwaitBlock0Ack:
            if (byte == kAck) {
                // This ACK does not start the data yet: the receiver asks for it with another
                // start byte.
                Wait(State::kAwaitDataStart, now, m_options.restartWait);
            } else if (byte == kNak) {
                Retry("NAK", now);
            }
            return;
        case State::kAwaitDataStart:
            if (byte == kStartCrc || byte == kStartStream || byte == kNak) NextBlock(now);
            return;
        case State::kAwaitAnswer:
            if (byte == kAck) {
                m_observer.StepLabel("ACK");
                // Counts the data without the three leading bytes and the check: 1029 - 3 - 2 =
                // 1024 with a CRC, 132 - 3 - 1 = 128 with a sum. Padding is still included until
                // SendEot caps the total.
                m_done += m_block.size() - 3 - (m_mode == kNak ? 1 : 2);
                NextBlock(now);
            } else if (byte == kNak) {
                m_observer.StepLabel("NAK");
                Retry("NAK", now);
            }
            return;
        case State::kAwaitEotAck:
            if (byte == kAck) {
                EndFile(FileOutcome::kComplete, now);
            } else if (byte == kNak) {
                Retry("NAK", now);
            }
            return;
        case State::kAwaitFinalAck:
            if (byte == kAck) {
                m_state = State::kDone;
                Finish(m_filesFailed == 0);
            } else if (byte == kNak) {
                Retry("NAK", now);
            }
            return;
        case State::kStreaming:
        case State::kDone:
            return;
    }
}

// A NAK sets the mode only while none is set, whereas the other two start bytes replace it. The
// mode decides the kind of check and whether each block waits for an answer. Without a batch the
// data begins at once, and with block 1, because NextBlock counts up before it seals.
void BlockSender::OnStart(uint8_t byte, Millis now) {
    // A later file's start keeps the mode the receiver chose first.
    if (m_mode == 0 || byte != kNak) m_mode = byte;
    m_retries = m_options.retries;
    if (m_options.batch) {
        if (m_fileOpen) {
            SendBlock0(now);
        } else {
            SendEndOfBatch(now);
        }
        return;
    }
    m_number = 0;
    NextBlock(now);
}

void BlockSender::SendBlock0(Millis now) {
    // Name, NUL, "size mtime mode", NUL, zeros.
    m_block.assign(3 + m_options.block, 0);
    // Capitals A to Z in the name go out as small letters. For a 1000-byte A.TXT the text is
    // "a.txt", a NUL, then "1000", the time in octal and a fixed mode.
    std::string info = m_file.name;
    std::transform(info.begin(), info.end(), info.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    info.push_back('\0');
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%llu %llo 100644",
                  static_cast<unsigned long long>(m_file.size),
                  static_cast<unsigned long long>(m_file.mtime));
    info += numbers;
    // Stopping one byte short of the block leaves a zero from the assign above at the end, so the
    // text is terminated however long the name is.
    if (info.size() >= m_options.block) info.resize(m_options.block - 1);
    std::copy(info.begin(), info.end(), m_block.begin() + 3);
    Seal(m_block, 0, m_mode != kNak);
    m_number = 0;
    SendCurrent(now);
    if (m_mode == kStartStream) {
        // A streaming receiver acknowledges block 0 or not; its next "G" starts the data.
        Wait(State::kAwaitDataStart, now, m_options.restartWait);
    } else {
        Wait(State::kAwaitBlock0Ack, now, m_options.answer);
    }
}

// An all-zero block has an empty name, which the receiver takes as the end of the batch. It is 128
// bytes long whatever the block option says.
void BlockSender::SendEndOfBatch(Millis now) {
    m_observer.StepLabel("ZEOF");
    m_block.assign(3 + 128, 0);
    Seal(m_block, 0, m_mode != kNak);
    SendCurrent(now);
    Wait(State::kAwaitFinalAck, now, m_options.eotAnswer);
}

// Read may deliver less than was asked for, so the loop goes on until the block is full or the
// source returns 0. False means that there is nothing to send; m_readFailed tells an error from
// the end of the file.
bool BlockSender::ReadBlock() {
    m_block.assign(3 + m_options.block, kPad);
    std::span<uint8_t> data(m_block.data() + 3, m_options.block);
    size_t got = 0;
    while (got < data.size()) {
        long n = m_source.Read(data.subspan(got));
        if (n < 0) {
            m_readFailed = true;
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // A file of exactly 1024 bytes fills a 1024-byte block and leaves m_endOfFile unset; the next
    // call reads nothing and returns false. With 100 bytes left the block shrinks to 128, with 300
    // left it stays at 1024 and carries 724 bytes of padding.
    if (got < data.size()) m_endOfFile = true;
    if (got == 0) return false;
    // The padding of a short last block is not file data.
    if (got < data.size()) m_block.resize(3 + (got <= 128 ? 128 : data.size()));
    return true;
}

// m_block is copied and not emptied, so Retry can queue the same bytes again, whether they are a
// block, an EOT or the end of the batch.
void BlockSender::SendCurrent(Millis) {
    auto& out = m_out.Buffer();
    out.insert(out.end(), m_block.begin(), m_block.end());
}

void BlockSender::NextBlock(Millis now) {
    m_observer.Progress(m_done, m_done);
    // In streaming mode the first call switches the state, and Produce does the reading and
    // sending from then on.
    if (m_mode == kStartStream && m_state != State::kStreaming) {
        m_state = State::kStreaming;
        m_deadline = kNoDeadline;
        Produce(now);
        return;
    }
    if (m_endOfFile || !ReadBlock()) {
        SendEot(now);
        return;
    }
    m_observer.StepLabel("Data");
    // Seal takes the number as eight bits, so 255 is followed by 0 on the line. Each new block
    // starts with a full count of retries.
    ++m_number;
    Seal(m_block, m_number, m_mode != kNak);
    m_retries = m_options.retries;
    SendCurrent(now);
    Wait(State::kAwaitAnswer, now, m_options.answer);
}

void BlockSender::Produce(Millis now) {
    // Filling only up to the low-water mark keeps a large file from being read into the queue at
    // once. When the loop stops there the state stays kStreaming, and the next Poll carries on.
    while (m_state == State::kStreaming && m_out.Size() < m_options.lowWater) {
        if (m_endOfFile || !ReadBlock()) {
            SendEot(now);
            return;
        }
        ++m_number;
        Seal(m_block, m_number, true);
        SendCurrent(now);
        // Data counts as done once it is queued, as no answer will confirm it. A stream uses the
        // two-byte CRC, hence 3 + 2 = 5. The first progress value is capped because the padding of
        // the last block can carry m_done past the file's size.
        m_done += m_block.size() - 5;
        m_observer.Progress(std::min(m_done, m_file.size), m_done);
    }
}

void BlockSender::SendEot(Millis now) {
    // ReadBlock returns false after an error too. An EOT at this point would tell the receiver
    // that the file is finished, so the transfer is cancelled instead.
    if (m_readFailed) {
        m_observer.StatusMessage("Read fail");
        Fail(true);
        return;
    }
    m_observer.StepLabel("ZEOF");
    // Takes the padding out of the total: 1300 bytes sent in 1024-byte blocks have counted as 2048
    // so far.
    m_done = std::min(m_done, m_file.size);
    m_block.assign(1, kEot);
    SendCurrent(now);
    m_retries = m_options.eotTries;
    Wait(State::kAwaitEotAck, now, m_options.eotAnswer);
}

void BlockSender::Retry(std::string_view text, Millis now) {
    // With m_retries at 2 the block goes out twice more, and the third failure ends the transfer.
    // NAKs and timeouts draw on the same count.
    if (--m_retries < 0) {
        m_observer.StatusMessage(text == "NAK" ? "NAK" : "TIMEOUT");
        Fail(true);
        return;
    }
    SendCurrent(now);
    Millis span = m_state == State::kAwaitEotAck || m_state == State::kAwaitFinalAck
                      ? m_options.eotAnswer
                      : m_options.answer;
    Wait(m_state, now, span);
}

void BlockSender::Poll(Millis now) {
    if (m_state == State::kDone) return;
    if (m_state == State::kStreaming) {
        Produce(now);
        return;
    }
    if (now < m_deadline) return;
    switch (m_state) {
        case State::kAwaitStart:
            m_observer.StatusMessage("TIMEOUT");
            Fail(true);
            return;
        case State::kAwaitDataStart:
            NextBlock(now);  // the start byte was lost: the data goes anyway
            return;
        case State::kAwaitFinalAck:
            // The receiver had every file; its answer to the end of the batch is a
            // courtesy and it may have gone already.
            m_state = State::kDone;
            Finish(m_filesFailed == 0);
            return;
        default:
            m_observer.StatusMessage("TIMEOUT");
            Retry("TIMEOUT", now);
            return;
    }
}

// Closes and reports the current file before the next is opened. After the last one OpenNext finds
// nothing, yet the wait is still needed: the receiver's next start byte makes OnStart send the end
// of the batch.
void BlockSender::EndFile(FileOutcome outcome, Millis now) {
    if (m_fileOpen) {
        m_source.Close();
        m_fileOpen = false;
        m_file.position = outcome == FileOutcome::kComplete ? m_file.size : m_done;
        m_observer.FileEnded(m_file, outcome);
        (outcome == FileOutcome::kComplete ? m_filesComplete : m_filesFailed)++;
    }
    if (!m_options.batch || outcome != FileOutcome::kComplete) {
        m_state = State::kDone;
        Finish(outcome == FileOutcome::kComplete && m_filesFailed == 0);
        return;
    }
    OpenNext(now);
    Wait(State::kAwaitStart, now, m_options.startWait);
}

void BlockSender::Fail(bool cancelPeer) {
    if (m_state == State::kDone) return;
    if (cancelPeer) SendCancel(m_out.Buffer());
    if (m_fileOpen) {
        m_source.Close();
        m_fileOpen = false;
        m_file.position = m_done;
        m_observer.FileEnded(m_file, FileOutcome::kFailed);
        ++m_filesFailed;
    }
    m_state = State::kDone;
    Finish(false);
}

void BlockSender::Abort() {
    if (m_state == State::kDone) return;
    m_observer.StepLabel("Abort");
    // The queue is emptied first so that the cancel from Fail does not wait behind unsent blocks.
    m_out.Discard();
    // Every block was acknowledged before the EOT went: a receiver that hangs up in
    // answer to it (its ACK lost with the line) has the whole file. One that took the
    // last file may hang up before its answer to the end of the batch is read.
    if (m_state == State::kAwaitEotAck && m_mode != kStartStream) {
        // With the batch flag off EndFile finishes at once instead of opening the next path. The
        // time 0 is not used on that way.
        m_options.batch = false;
        EndFile(FileOutcome::kComplete, 0);
        return;
    }
    if (m_state == State::kAwaitFinalAck) {
        m_state = State::kDone;
        Finish(m_filesFailed == 0);
        return;
    }
    Fail(true);
}

// ---------------------------------------------------------------------------------
// Receiver

BlockReceiver::BlockReceiver(ReceiveStore& store, TransferObserver& observer,
                             ReceiverOptions options)
    : m_store(store), m_observer(observer), m_options(std::move(options)) {
    if (m_options.start != kStartStream && m_options.start != kNak) m_options.start = kStartCrc;
}

void BlockReceiver::Wait(State state, Millis now, Millis span) {
    m_state = state;
    m_deadline = now + span;
}

void BlockReceiver::Start(Millis now) {
    m_observer.StepLabel("Init");
    m_awaitBlock0 = m_options.batch;
    // No block 0 will name the file here, so it is opened under the name from the options before
    // the first start byte asks for data.
    if (!m_options.batch) {
        m_file = FileReport{};
        m_file.name = FreeName(m_store, ReceivedName(m_store, m_options.name));
        if (m_file.name.empty() || !m_store.Open(m_file.name, 0)) {
            m_observer.StatusMessage("Open file fail");
            m_state = State::kDone;
            Finish(false);
            return;
        }
        m_fileOpen = true;
        m_observer.FileStarted(m_file);
    }
    m_startTries = m_options.startTries;
    SendStart(now);
}

void BlockReceiver::SendStart(Millis now) {
    Send(m_options.start);
    // With startTries at 3, three start bytes go out, and Poll fails the transfer when the third
    // interval passes in silence.
    --m_startTries;
    Wait(State::kStart, now, m_options.startInterval);
}

void BlockReceiver::Receive(std::span<const uint8_t> bytes, Millis now) {
    for (uint8_t byte : bytes) {
        if (m_state == State::kDone) return;
        OnByte(byte, now);
    }
}

void BlockReceiver::OnByte(uint8_t byte, Millis now) {
    // This test must come first: inside a body a CAN or EOT value is plain data.
    if (m_state == State::kBody) {
        m_body.push_back(byte);
        // The body is number, complement, data and check: 2 + 1024 + 2 = 1028 bytes with a CRC, 2
        // + 128 + 1 = 131 with a sum. Each byte moves the deadline, which therefore limits the gap
        // between bytes and not the time for the whole block.
        if (m_body.size() == 2 + m_length + CheckLength()) {
            OnBlock(now);
        } else {
            m_deadline = now + m_options.body;
        }
        return;
    }
    // The rest of a damaged block is dropped unread, CANs included, since its data could look like
    // a header. Each byte prolongs the purge, and Poll asks again once the line is quiet.
    if (m_purging) {
        m_deadline = now + kPurgeQuiet;
        return;
    }
    if (byte == kCan) {
        if (++m_cancels >= kReceiveCancels) Fail("Got ZCAN", false);
        return;
    }
    m_cancels = 0;
    switch (byte) {
        case kSoh:
        case kStx:
            m_length = byte == kSoh ? 128 : 1024;
            m_body.clear();
            Wait(State::kBody, now, m_options.body);
            return;
        case kEot:
            if (m_awaitBlock0) {
                Send(kAck);  // the previous file's EOT again: our ACK was lost
                return;
            }
            // The second EOT ends the file, or the first one in a stream. If a block header
            // arrives instead of the second, the block is read as usual and the file goes on.
            if (m_state == State::kEotConfirm || Streaming()) {
                OnEot(now);
            } else {
                // A single EOT may be noise: the sender confirms with a second one.
                Send(kNak);
                Wait(State::kEotConfirm, now, m_options.body);
            }
            return;
        default:
            return;
    }
}

void BlockReceiver::OnBlock(Millis now) {
    uint8_t number = m_body[0];
    uint8_t complement = m_body[1];
    std::span<const uint8_t> data(m_body.data() + 2, m_length);
    bool good;
    if (CheckLength() == 2) {
        // A CRC that runs on over its own two check bytes comes out as 0 when nothing was damaged.
        good = Crc16Update(0, {m_body.data() + 2, m_length + 2}) == 0;
    } else {
        unsigned sum = 0;
        for (uint8_t b : data) sum += b;
        good = static_cast<uint8_t>(sum) == m_body[2 + m_length];
    }
    if (!good || static_cast<uint8_t>(number + complement) != 255) {
        Bad("CRC", now);
        return;
    }
    if (m_awaitBlock0) {
        if (number != 0) {
            Bad("Bad Pkt Num", now);
            return;
        }
        m_errors = 0;
        // False means that the transfer is already over, through the end of the batch or a
        // failure, so nothing more may be sent here.
        if (!BeginBatchFile({reinterpret_cast<const char*>(data.data()), data.size()}, now)) return;
        // The ACK takes block 0, and the start byte after it asks for the data. If the ACK is
        // lost, the repeated block 0 equals m_expected - 1 and is acknowledged again below.
        Send(kAck);
        m_awaitBlock0 = false;
        m_expected = 1;
        m_startTries = m_options.startTries;
        SendStart(now);
        return;
    }
    if (number == m_expected) {
        m_errors = 0;
        m_started = true;
        m_expected = static_cast<uint8_t>(m_expected + 1);
        size_t keep = data.size();
        // Cuts off the padding: for a 1300-byte file the second 1024-byte block keeps 276 bytes.
        // Later blocks keep 0 and are still acknowledged. As m_written cannot pass the size this
        // way, the subtraction does not go below zero.
        if (m_sized) keep = static_cast<size_t>(std::min<uint64_t>(keep, m_file.size - m_written));
        // The write comes before the ACK, because the sender moves on to the next block after it
        // and will not repeat this one.
        if (keep > 0 && !m_store.Write(data.first(keep))) {
            Fail("Write fail", true);
            return;
        }
        m_written += keep;
        m_observer.Progress(m_written, m_written);
        m_observer.StepLabel("ACK");
        if (!Streaming()) Send(kAck);
        Wait(State::kHeader, now, m_options.header);
    } else if (number == static_cast<uint8_t>(m_expected - 1) && !Streaming()) {
        Send(kAck);  // a repeat: our ACK was lost
        Wait(State::kHeader, now, m_options.header);
    } else {
        Bad("Bad Pkt Num", now);
    }
}

bool BlockReceiver::BeginBatchFile(std::string_view data, Millis now) {
    size_t nul = data.find('\0');
    std::string_view received = data.substr(0, nul);
    if (received.empty()) {
        // The end of the batch.
        Send(kAck);
        m_state = State::kDone;
        // Success needs at least one whole file, so a batch that ends before any file counts as
        // failed.
        Finish(m_filesFailed == 0 && m_filesComplete > 0);
        return false;
    }
    m_file = FileReport{};
    m_written = 0;
    m_started = false;
    // Without a NUL or a readable size the length stays unknown, and the EOT alone decides where
    // the file ends.
    m_sized = nul != std::string_view::npos && ParseFileInfo(data.substr(nul + 1), m_file);
    m_file.name = FreeName(m_store, ReceivedName(m_store, received));
    if (m_file.name.empty() || !m_store.Open(m_file.name, 0)) {
        m_observer.StatusMessage(m_file.name.empty() ? "No free name" : "Open file fail");
        if (m_file.name.empty()) m_file.name = std::string(received.substr(0, 128));
        // The file was not opened, so EndFile will skip it when Fail calls it. That is why it is
        // reported and counted here, and why Fail gets no text: the message is already out.
        m_observer.FileEnded(m_file, FileOutcome::kFailed);
        ++m_filesFailed;
        Fail({}, true);
        return false;
    }
    m_fileOpen = true;
    m_observer.FileStarted(m_file);
    (void)now;
    return true;
}

void BlockReceiver::OnEot(Millis now) {
    m_observer.StepLabel("EOT");
    Send(kAck);
    // A known size must be reached exactly; a file of unknown size counts as whole at any length.
    bool whole = !m_sized || m_written == m_file.size;
    if (!whole) m_observer.StatusMessage("Short file");
    // The result is taken over because closing the store can still turn a whole file into a failed
    // one.
    whole = EndFile(whole ? FileOutcome::kComplete : FileOutcome::kFailed);
    if (!m_options.batch || !whole) {
        m_state = State::kDone;
        Finish(whole && m_filesFailed == 0);
        return;
    }
    // The next block must be a block 0 again, and the start byte sent below asks for it. Until
    // then a repeated EOT is just acknowledged.
    m_awaitBlock0 = true;
    m_started = false;
    m_errors = 0;
    m_startTries = m_options.startTries;
    SendStart(now);
}

void BlockReceiver::Bad(std::string_view text, Millis now) {
    m_observer.StatusMessage(text);
    if (Streaming()) {
        // Nothing is sent again in a stream: the file cannot be completed.
        Fail({}, true);
        return;
    }
    // With errors at 10, the eleventh bad block or timeout ends the transfer. An accepted new
    // block sets the count back to 0, a repeated one does not.
    if (++m_errors > m_options.errors) {
        Fail("TIMEOUT", true);
        return;
    }
    m_observer.StepLabel("NAK");
    // Let the rest of a damaged block go by before asking for it again.
    m_purging = true;
    Wait(State::kHeader, now, kPurgeQuiet);
}

void BlockReceiver::Poll(Millis now) {
    if (m_state == State::kDone || now < m_deadline) return;
    if (m_purging) {
        m_purging = false;
        Send(m_state == State::kStart ? m_options.start : kNak);
        Wait(m_state, now, m_state == State::kStart ? m_options.startInterval : m_options.header);
        return;
    }
    switch (m_state) {
        case State::kStart:
            if (m_startTries <= 0) {
                Fail("TIMEOUT", true);
            } else {
                SendStart(now);
            }
            return;
        case State::kEotConfirm:
            // No second EOT came, so the first is taken for noise, and the NAK asks the sender to
            // go on.
            Send(kNak);
            Wait(State::kHeader, now, m_options.header);
            return;
        default:
            // Silence is handled like a damaged block: it counts as an error, and outside a stream
            // the NAK follows after a further quiet spell.
            Bad("TIMEOUT", now);
            return;
    }
}

bool BlockReceiver::EndFile(FileOutcome outcome) {
    // With no file open nothing is closed, reported or counted, so Fail can call this in any
    // state.
    if (!m_fileOpen) return false;
    m_fileOpen = false;
    bool complete = outcome == FileOutcome::kComplete;
    // Data may fail to reach the store as late as the close, so a file counts as complete only
    // after that. The sender's modification time is passed on for whole files only.
    if (!m_store.Close(complete, complete ? m_file.mtime : 0) && complete) {
        m_observer.StatusMessage("Write fail");
        complete = false;
        outcome = FileOutcome::kFailed;
    }
    m_file.position = m_written;
    m_observer.FileEnded(m_file, outcome);
    (complete ? m_filesComplete : m_filesFailed)++;
    return complete;
}

void BlockReceiver::Fail(std::string_view text, bool cancelPeer) {
    if (m_state == State::kDone) return;
    if (!text.empty()) m_observer.StatusMessage(text);
    if (cancelPeer) SendCancel(m_out.Buffer());
    EndFile(FileOutcome::kFailed);
    m_state = State::kDone;
    Finish(false);
}

void BlockReceiver::Abort() {
    if (m_state == State::kDone) return;
    m_observer.StepLabel("Abort");
    m_out.Discard();
    // Each of these conditions matters: with a file open, or one failed, or none received yet, the
    // hang-up is a failure and goes through Fail.
    if (m_awaitBlock0 && !m_fileOpen && m_filesComplete > 0 && m_filesFailed == 0) {
        // Between the files of a batch every file announced has arrived whole: a
        // sender that hangs up after its last file has not spoiled any of them.
        SendCancel(m_out.Buffer());
        m_state = State::kDone;
        Finish(true);
        return;
    }
    Fail({}, true);
}

}  // namespace ov::transfer::xymodem
