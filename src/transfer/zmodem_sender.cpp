#include "transfer/zmodem_sender.h"

#include <algorithm>
#include <cstdio>

namespace ov::transfer::zmodem {

namespace {

constexpr size_t kMinBlock = 64;
// Subpackets sent on a clean line before the size doubles.
constexpr int kCleanRunToGrow = 4;
// On a noisy line: the least window (four of the smallest subpackets), and how many
// windows of data the receiver confirms with no resend between before the window and
// the size double. Every resend halves both; growing slowly keeps what an error throws
// away near what the line's error rate makes worth risking.
constexpr size_t kMinSpan = 4 * kMinBlock;
constexpr size_t kConfirmedToGrow = 8;
// The least wait for an answer on a noisy line, however fast the answers came.
constexpr Millis kShortestWait = 300;
constexpr Millis kStaleInit = 1000;

}  // namespace

ZmodemSender::ZmodemSender(SendSource& source, TransferObserver& observer,
                           std::vector<std::string> paths, SenderOptions options)
    : m_source(source),
      m_observer(observer),
      m_paths(std::move(paths)),
      m_options(options),
      m_writer(m_out.Buffer()) {
    m_options.maxBlock = std::clamp(m_options.maxBlock, kMinBlock, kMaxSubpacket);
    m_options.startBlock = std::clamp(m_options.startBlock, kMinBlock, m_options.maxBlock);
    m_options.noisyWindow = std::max(m_options.noisyWindow, kMinSpan);
    m_options.repeats = std::max(m_options.repeats, 1);
    m_buffer.resize(m_options.maxBlock);
}

void ZmodemSender::Wait(State state, Millis now) {
    m_state = state;
    m_deadline = now + m_options.headerTimeout;
    if (m_noisy && m_answerTime >= 0 && state != State::kAwaitInit) {
        // On a noisy line a lost header leaves both sides waiting; the receiver's
        // answers so far tell how long one may take.
        m_deadline =
            now + std::clamp<Millis>(4 * m_answerTime, kShortestWait, m_options.headerTimeout);
    }
}

Millis ZmodemSender::NextDeadline() const {
    return m_state == State::kStreaming ? kNoDeadline : m_deadline;
}

void ZmodemSender::Start(Millis now) {
    m_observer.StepLabel("ZSINIT");
    m_writer.Raw("rz\r");
    m_writer.HexHeader(Header::AtPosition(kZrqinit, 0));
    m_attempts = m_options.attempts;
    m_observer.StepLabel("Get Recvr Info");
    Wait(State::kAwaitInit, now);
}

void ZmodemSender::Receive(std::span<const uint8_t> bytes, Millis now) {
    for (uint8_t byte : bytes) {
        // Checked before each byte because a header or cancel in the middle of the span can end
        // the session; the bytes behind it are then left unread.
        if (m_state == State::kDone) return;
        ReadEvent event = m_reader.Feed(byte);
        if (event == ReadEvent::kHeader) {
            OnHeader(m_reader.LastHeader(), now);
        } else if (event == ReadEvent::kCancel) {
            m_observer.StatusMessage("Cancelled");
            Fail(false);
        }
    }
}

void ZmodemSender::Poll(Millis now) {
    if (m_state == State::kDone) return;
    if (m_state == State::kStreaming) {
        Produce(now);
    } else if (now >= m_deadline) {
        OnTimeout(now);
    }
}

void ZmodemSender::Abort() {
    if (m_state == State::kDone) return;
    m_observer.StepLabel("Abort");
    // Queued file data goes first, before Fail queues the cancel sequence. In the reverse order
    // the cancel would be thrown away too.
    m_out.Discard();
    Fail(true);
}

void ZmodemSender::OnHeader(const Header& header, Millis now) {
    if (header.type == kZcan || header.type == kZabort) {
        Fail(false);
        return;
    }
    switch (m_state) {
        case State::kAwaitInit:
            OnInitHeader(header, now);
            return;
        case State::kOffer:
            OnOfferHeader(header, now);
            return;
        case State::kStreaming:
        case State::kAwaitAck:
        case State::kAwaitWindow:
        case State::kAwaitEofAck:
            OnDataHeader(header, now);
            return;
        case State::kFinishing:
            if (header.type == kZfin) {
                m_writer.Raw("OO");
                m_state = State::kDone;
                Finish(m_filesFailed == 0 && m_filesSkipped == 0);
            }
            return;
        case State::kDone:
            return;
    }
}

void ZmodemSender::OnInitHeader(const Header& header, Millis now) {
    switch (header.type) {
        case kZrinit:
            TakeReceiverInfo(header);
            NextFile(now);
            return;
        case kZchallenge:
            // Echoes the challenge value. The state stays kAwaitInit because the ZRINIT still has
            // to come.
            m_writer.HexHeader(Header::AtPosition(kZack, header.Position()));
            return;
        default:
            return;
    }
}

void ZmodemSender::TakeReceiverInfo(const Header& header) {
    uint8_t flags = header.Zf0();
    m_writer.SetEscapeControls((flags & kEscCtl) != 0);
    // The buffer length is in the first two header bytes, low byte first: 0x00 and 0x10 give 4096.
    m_window = header.data[0] | (header.data[1] << 8);
    if (m_window == 0 && (flags & (kCanFdx | kCanOvio)) != (kCanFdx | kCanOvio)) {
        m_window = 1;  // no overlapped input: every subpacket waits for its ZACK
    }
    // One block has to fit the receiver's buffer, so a window of 4096 lowers maxBlock from 8192 to
    // 4096. The window of 1 set above must fail this test, or blocks would shrink to a single
    // byte.
    if (m_window >= kMinBlock) {
        m_options.maxBlock = std::min(m_options.maxBlock, m_window);
        m_options.startBlock = std::min(m_options.startBlock, m_options.maxBlock);
    }
}

void ZmodemSender::OnOfferHeader(const Header& header, Millis now) {
    switch (header.type) {
        case kZrpos:
            BeginData(header.Position(), now);
            return;
        case kZskip:
            m_observer.StepLabel("ZSKIP");
            EndFile(FileOutcome::kSkipped, now);
            return;
        case kZcrc: {
            uint32_t length = header.Position();
            // A length of zero asks for the CRC of the whole file. The offer stays open
            // afterwards, since the receiver still has to choose between ZRPOS and ZSKIP.
            auto crc = m_source.PrefixCrc(length == 0 ? m_facts.size : length);
            m_writer.BinaryHeader(Header::AtPosition(kZcrc, crc.value_or(0)));
            Wait(State::kOffer, now);
            return;
        }
        case kZrinit:
            // A ZRINIT sent before our offer arrived is stale; a later one means the
            // offer was lost.
            if (now - m_offerSent >= kStaleInit) SendOffer(now);
            return;
        case kZnak:
            SendOffer(now);
            return;
        case kZfin:
            Fail(false);
            return;
        default:
            return;
    }
}

void ZmodemSender::OnDataHeader(const Header& header, Millis now) {
    switch (header.type) {
        case kZrpos:
            Resync(header.Position(), now);
            return;
        case kZack:
            TakeAck(header.Position(), now);
            return;
        case kZrinit:
            // The receiver asks for the next file only once it closed this one, which
            // it does on a ZEOF of the file's end; a probe may have been under way.
            if (m_eofSent) {
                m_out.Discard();
                EndFile(FileOutcome::kComplete, now);
            }
            return;
        case kZskip:
            m_out.Discard();
            EndFile(FileOutcome::kSkipped, now);
            return;
        case kZnak:
            if (m_state == State::kAwaitEofAck) SendEof(now);
            return;
        case kZfin:
            Fail(false);
            return;
        default:
            return;
    }
}

void ZmodemSender::OnTimeout(Millis now) {
    m_observer.StatusMessage("TIMEOUT");
    if (--m_attempts <= 0) {
        if (m_state == State::kFinishing) {
            // Every file was answered; the receiver's own ZFIN is a courtesy.
            m_state = State::kDone;
            Finish(m_filesFailed == 0 && m_filesSkipped == 0);
            return;
        }
        Fail(m_state != State::kAwaitInit);
        return;
    }
    switch (m_state) {
        case State::kAwaitInit:
            m_writer.Raw("rz\r");
            m_writer.HexHeader(Header::AtPosition(kZrqinit, 0));
            Wait(State::kAwaitInit, now);
            return;
        case State::kOffer:
            SendOffer(now);
            return;
        case State::kAwaitWindow:
            // The last ZACK may be lost: a ZCRCW at this position asks again and costs
            // no resend when everything arrived.
            m_writer.Subpacket({}, kZcrcw);
            Mark(m_position, now);  // its answer is timed from here, not from the data
            Wait(State::kAwaitAck, now);
            return;
        case State::kAwaitAck:
            BeginData(m_acked, now, false);
            return;
        case State::kAwaitEofAck:
            // A receiver that missed data ignores ZEOF and waits for its own time-out,
            // which another ZEOF would only restart; a ZDATA at the end makes it name
            // what it lacks, and one that has everything ends the file.
            BeginData(m_position, now, false);
            return;
        case State::kFinishing:
            m_writer.HexHeader(Header::AtPosition(kZfin, 0));
            Wait(State::kFinishing, now);
            return;
        default:
            return;
    }
}

void ZmodemSender::NextFile(Millis now) {
    while (m_nextPath < m_paths.size()) {
        const std::string& path = m_paths[m_nextPath++];
        m_facts = FileFacts{};
        std::string name;
        if (!m_source.Open(path, m_facts, name)) {
            m_file = FileReport{path, 0, 0, 0, 0};
            m_observer.StatusMessage("Error, File not Found");
            m_observer.FileEnded(m_file, FileOutcome::kFailed);
            ++m_filesFailed;
            continue;
        }
        m_fileOpen = true;
        m_file = FileReport{name, m_facts.size, m_facts.mtime, 0, 0};
        m_block = m_options.startBlock;
        m_cleanRun = 0;
        m_repeats = m_options.repeats;
        m_lineDepth = 0;
        m_eofSent = false;
        m_moved = 0;
        m_attempts = m_options.attempts;
        m_observer.FileStarted(m_file);
        SendOffer(now);
        return;
    }
    SendFin(now);
}

void ZmodemSender::SendOffer(Millis now) {
    m_observer.StepLabel("ZSHDR");
    std::vector<uint8_t> data(m_file.name.begin(), m_file.name.end());
    data.push_back(0);
    size_t left = m_paths.size() - m_nextPath;
    char info[96];
    // The time and mode are octal. The last number is the files still to go, this one included:
    // for the first of three, left is 2 and 3 is sent. n is the length the full text would need,
    // so it is capped at 95 below and a negative result counts as empty.
    int n = std::snprintf(info, sizeof info, "%llu %llo %o 0 %zu",
                          static_cast<unsigned long long>(m_facts.size),
                          static_cast<unsigned long long>(m_facts.mtime), m_facts.mode, left + 1);
    data.insert(data.end(), info,
                info + std::max(0, std::min(n, static_cast<int>(sizeof info) - 1)));
    data.push_back(0);
    if (data.size() > kMaxSubpacket) data.resize(kMaxSubpacket);
    m_writer.BinaryHeader(Header::WithFlags(kZfile, kZcbin, m_options.overwrite ? kZmclob : 0));
    m_writer.Subpacket(data, kZcrcw);
    m_offerSent = now;
    Wait(State::kOffer, now);
}

void ZmodemSender::BeginData(uint32_t position, Millis now, bool resyncPoint) {
    if (position > m_facts.size || !m_source.Seek(position)) {
        m_observer.StatusMessage("Seek error");
        Fail(true);
        return;
    }
    if (m_state == State::kOffer) m_file.offset = position;
    m_position = m_lastAsk = position;
    if (resyncPoint) {
        m_lastSync = m_acked = m_growFrom = position;
        m_repeatSeen = false;
    }
    m_observer.StepLabel("DATA");
    m_writer.BinaryHeader(Header::AtPosition(kZdata, position));
    Mark(position, now);
    m_state = State::kStreaming;
    m_deadline = kNoDeadline;
}

void ZmodemSender::Mark(uint32_t position, Millis now) {
    m_marks[m_nextMark] = Sent{position, now};
    m_nextMark = (m_nextMark + 1) % m_marks.size();
}

void ZmodemSender::TimeAnswer(uint32_t position, Millis now) {
    // The latest time the data up to position was queued; older marks of the same
    // position are from before a resend.
    Millis at = -1;
    for (const Sent& mark : m_marks) {
        if (mark.at >= 0 && mark.position == position) at = std::max(at, mark.at);
    }
    if (at < 0) return;
    // The slowest recent answer, slowly forgotten.
    Millis took = now - at;
    m_answerTime = std::max(took, m_answerTime - m_answerTime / 8);
}

uint32_t ZmodemSender::Written() const {
    // Queued bytes are counted as file data; escapes and framing make them a little
    // more, so the estimate errs toward less having gone out.
    size_t queued = std::min<size_t>(m_out.Size(), m_position - m_lastSync);
    return m_position - static_cast<uint32_t>(queued);
}

void ZmodemSender::Resync(uint32_t position, Millis now) {
    if (position == m_lastSync) {
        // A receiver that confirmed data past the resend point asked for it before.
        if (m_acked > m_lastSync) return;
        if (m_state == State::kStreaming && Written() - m_lastSync < m_lineDepth) {
            m_repeatSeen = true;
            return;
        }
    }
    TimeAnswer(position, now);
    // The receiver found the subpacket at position bad as it ended; all that went out
    // after that was still on the line and is thrown away there. Until as much again
    // has gone out, a repeat of this request may be the receiver reading that.
    uint32_t written = Written();
    uint64_t seen = static_cast<uint64_t>(position) + m_block;
    m_lineDepth = written > seen ? std::min<uint64_t>(written - seen, m_options.staleWindow) : 0;
    m_repeatSeen = false;
    m_out.Discard();
    if (position == m_lastSync) {
        if (--m_repeats <= 0) {
            m_observer.StatusMessage("Too many errors");
            Fail(true);
            return;
        }
    } else if (position > m_lastSync) {
        // The data got further: the line works.
        m_repeats = m_options.repeats;
        m_attempts = m_options.attempts;
    }
    // The first resend starts the noisy line's window at its least; it doubles as the
    // receiver confirms data, and every further resend halves it again.
    m_span = m_noisy ? std::max(kMinSpan, m_span / 2) : kMinSpan;
    m_noisy = true;
    m_block = std::max(kMinBlock, std::min(m_block / 2, m_span / 4));
    m_cleanRun = 0;
    m_observer.StepLabel("ZRPOS");
    BeginData(position, now);
}

void ZmodemSender::TakeAck(uint32_t position, Millis now) {
    // An answer to a subpacket from before the last resend may name any position.
    if (position < m_acked || position > m_position) return;
    if (position > m_acked) m_attempts = m_options.attempts;
    m_acked = position;
    TimeAnswer(position, now);
    if (m_acked > m_lastSync) m_repeatSeen = false;  // the resend's start arrived
    if (m_state == State::kAwaitAck) {
        if (m_acked == m_position) BeginData(m_position, now);
        return;
    }
    if (m_noisy && m_acked - m_growFrom >= kConfirmedToGrow * m_span) {
        m_span = std::min(m_span * 2, m_options.noisyWindow);
        m_block = std::min({m_block * 2, m_options.maxBlock, m_span / 4});
        m_growFrom = m_acked;
    }
    if (m_state == State::kAwaitWindow && m_position - m_acked < m_span) {
        m_state = State::kStreaming;
        m_deadline = kNoDeadline;
    }
}

void ZmodemSender::Produce(Millis now) {
    while (m_state == State::kStreaming && m_out.Size() < m_options.lowWater) {
        const bool asking = m_noisy && !Windowed();
        // At the file's end only the ZEOF is left, which waits for no window.
        if (asking && m_position - m_acked >= m_span && m_position < m_facts.size) {
            if (m_repeatSeen) {
                // The receiver kept asking for the last resend point and has confirmed
                // nothing since: the resend's start was lost, so it goes again.
                BeginData(m_lastSync, now);
                continue;
            }
            Wait(State::kAwaitWindow, now);
            return;
        }
        long n = m_source.Read({m_buffer.data(), m_block});
        if (n < 0) {
            m_observer.StatusMessage("Read error");
            Fail(true);
            return;
        }
        auto count = static_cast<size_t>(n);
        bool eof = count < m_block;
        bool windowEnd = Windowed() && m_position + count - m_acked + m_block > m_window;
        bool ask = asking && m_position + count - m_lastAsk >= m_span / 4;
        uint8_t end = eof ? kZcrce : windowEnd ? kZcrcw : ask ? kZcrcq : kZcrcg;
        m_writer.Subpacket({m_buffer.data(), count}, end);
        m_position += static_cast<uint32_t>(count);
        Mark(m_position, now);
        if (ask) m_lastAsk = m_position;
        m_moved += count;
        m_observer.Progress(m_position, m_moved);
        if (!m_noisy && ++m_cleanRun >= kCleanRunToGrow && m_block < m_options.maxBlock) {
            m_block = std::min(m_block * 2, m_options.maxBlock);
            m_cleanRun = 0;
        }
        if (eof && m_repeatSeen) {
            // The receiver kept asking for the last resend point: its start was
            // lost, so it goes again before the end is announced.
            BeginData(m_lastSync, now);
        } else if (eof) {
            SendEof(now);
        } else if (windowEnd) {
            Wait(State::kAwaitAck, now);
        }
    }
}

void ZmodemSender::SendEof(Millis now) {
    m_observer.StepLabel("ZEOF");
    m_writer.BinaryHeader(Header::AtPosition(kZeof, m_position));
    m_eofSent = m_position == m_facts.size;
    Wait(State::kAwaitEofAck, now);
}

void ZmodemSender::EndFile(FileOutcome outcome, Millis now) {
    if (m_fileOpen) m_source.Close();
    m_fileOpen = false;
    m_file.position = m_position;
    m_observer.FileEnded(m_file, outcome);
    if (outcome == FileOutcome::kComplete) ++m_filesComplete;
    if (outcome == FileOutcome::kSkipped) ++m_filesSkipped;
    if (outcome == FileOutcome::kFailed) ++m_filesFailed;
    // FileEnded may have led back into Abort, in which case no further file may be opened.
    if (m_state != State::kDone) NextFile(now);
}

void ZmodemSender::SendFin(Millis now) {
    m_observer.StepLabel("ZFIN");
    m_writer.HexHeader(Header::AtPosition(kZfin, 0));
    // The first two time-outs repeat ZFIN and the third ends the session, so it goes out at most
    // three times.
    m_attempts = 3;
    Wait(State::kFinishing, now);
}

void ZmodemSender::Fail(bool cancelPeer) {
    // Guards against reporting a file twice: EndFile clears the flag before its own callback, and
    // between files there is nothing to close.
    if (m_fileOpen) {
        m_source.Close();
        m_fileOpen = false;
        m_file.position = m_position;
        m_observer.FileEnded(m_file, FileOutcome::kFailed);
        ++m_filesFailed;
    }
    if (cancelPeer) m_writer.Cancel();
    m_state = State::kDone;
    m_deadline = kNoDeadline;
    Finish(false);
}

}  // namespace ov::transfer::zmodem
