/*
 * Receives a ZMODEM batch by answering the sender's frames and writing file data to the store.
 * Received bytes pass through the frame reader, whose events drive a state machine: negotiation,
 * file information, an optional CRC comparison with an existing file, data, then closing. Replies
 * are appended to the session's output buffer, and the next file is asked for only once the
 * current one is closed or skipped. Separate budgets limit failures in negotiation and in data,
 * and Poll turns a passed deadline into a repeat or an end. Start has to run first, as it fills
 * the negotiation budget and sends the first header.
 */
#include "transfer/zmodem_receiver.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "transfer/received_name.h"

namespace ov::transfer::zmodem {

namespace {

constexpr int kNegotiationBudget = 20;
// Refilled by each good data subpacket, so it limits failures without progress and not failures
// over a whole file.
constexpr int kRetryBudget = 50;
// Counts the first request too: three ZCRC headers go out before the comparison is given up.
constexpr int kCrcAsks = 3;
constexpr size_t kFileGarbageLimit = 32768;
constexpr size_t kSearchGarbageLimit = 65536;
constexpr size_t kMaxNumberText = 69;

// The announced size (decimal) and modification time (octal) that follow the name;
// whether a size was there at all.
bool ParseFileInfo(std::string_view info, FileReport& file) {
    // The copy provides the terminating NUL strtoull needs, which a string_view does not promise.
    std::string text(info.substr(0, std::min(info.size(), kMaxNumberText)));
    char* end = nullptr;
    file.size = std::strtoull(text.c_str(), &end, 10);
    const bool sized = end != text.c_str();
    if (end && *end == ' ') file.mtime = std::strtoll(end + 1, nullptr, 8);
    if (file.mtime < 0) file.mtime = 0;
    return sized;
}

}  // namespace

ZmodemReceiver::ZmodemReceiver(ReceiveStore& store, TransferObserver& observer,
                               ReceiverOptions timings)
    : m_store(store), m_observer(observer), m_timings(timings), m_writer(m_out.Buffer()) {}

void ZmodemReceiver::Start(Millis now) {
    m_reader.SetGarbageLimit(kSearchGarbageLimit);
    m_negotiation = kNegotiationBudget;
    m_observer.StepLabel("ZRINIT");
    SendInit(now);
}

// State and deadline change together, so a new state never inherits the time left from the one
// before.
void ZmodemReceiver::Wait(State state, Millis now, Millis span) {
    m_state = state;
    m_deadline = now + span;
}

void ZmodemReceiver::Receive(std::span<const uint8_t> bytes, Millis now) {
    if (m_state == State::kDone || bytes.empty()) return;
    // While data is due, the deadline measures silence: any arriving bytes push it back. In the
    // other states received bytes alone do not, so noise cannot postpone a repeat.
    if (m_state == State::kData || m_state == State::kAwaitData) m_deadline = now + m_timings.data;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // File data takes the bulk path. FeedPlain stops at the first byte that needs decoding,
        // and that byte goes through Feed below; when the run reaches the end of the input there
        // is no such byte, hence the break before the index is used.
        if (m_state == State::kData) {
            i += m_reader.FeedPlain(bytes.subspan(i));
            if (i == bytes.size()) break;
        }
        uint8_t byte = bytes[i];
        // The sender signs off with "OO" after the ZFIN exchange. The first "O" is enough, and the
        // rest of the input is dropped.
        if (m_state == State::kClosing && byte == 'O') {
            EndTransfer(false);
            return;
        }
        ReadEvent event = m_reader.Feed(byte);
        if (event != ReadEvent::kNone) OnEvent(event, now);
        // An event can end the transfer, after which the remaining bytes must not reach the reader
        // or the handlers.
        if (m_state == State::kDone) return;
    }
}

void ZmodemReceiver::Poll(Millis now) {
    if (m_state != State::kDone && now >= m_deadline) OnTimeout(now);
}

void ZmodemReceiver::Abort() {
    if (m_state == State::kDone) return;
    m_observer.StepLabel("Abort");
    EndTransfer(true);
}

void ZmodemReceiver::OnEvent(ReadEvent event, Millis now) {
    switch (event) {
        case ReadEvent::kHeader:
            OnHeader(m_reader.LastHeader(), now);
            return;
        case ReadEvent::kData:
            OnSubpacket(now);
            return;
        case ReadEvent::kCancel:
            m_observer.StatusMessage("Cancelled");
            EndTransfer(false);
            return;
        case ReadEvent::kBadData:
        case ReadEvent::kLongData:
        case ReadEvent::kBadEscape:
        case ReadEvent::kBadHeader:
        case ReadEvent::kGarbageFull:
            break;
        case ReadEvent::kNone:
            return;
    }
    const char* text = event == ReadEvent::kLongData      ? "Long data sector"
                       : event == ReadEvent::kGarbageFull ? ""
                                                          : "CRC";
    // The answer to damage depends on who has to repeat: in data a ZRPOS names the resume
    // position, during a frame's subpacket a ZNAK asks for the whole frame, and in negotiation our
    // own header is sent again. While waiting for a CRC or closing, damage is ignored and the
    // deadline takes care of it.
    switch (m_state) {
        case State::kAwaitData:
        case State::kData:
            OnDamage(text, now);
            return;
        case State::kFileInfo:
        case State::kSinitData:
        case State::kCommandData:
            // The sender repeats its frame on ZNAK.
            if (*text) m_observer.StatusMessage(text);
            m_writer.HexHeader(Header::AtPosition(kZnak, 0));
            if (SpendNegotiation()) Wait(State::kNegotiate, now, m_timings.header);
            return;
        case State::kNegotiate:
            if (event == ReadEvent::kBadHeader && SpendNegotiation()) SendInit(now);
            return;
        default:
            return;
    }
}

void ZmodemReceiver::OnHeader(const Header& header, Millis now) {
    switch (m_state) {
        case State::kNegotiate:
            OnNegotiateHeader(header, now);
            return;
        case State::kAwaitCrc:
            if (header.type == kZcrc) {
                auto local = m_store.PrefixCrc(m_file.name, m_existingSize);
                // The ZCRC answer carries the sender's CRC in the four position bytes.
                if (local && *local == header.Position()) {
                    // Same length and same CRC: the file is already here. It counts as complete
                    // without being opened, and ZSKIP moves the sender on to the next one.
                    if (m_existingSize == m_file.size) {
                        m_observer.StepLabel("ZSKIP");
                        m_file.position = m_existingSize;
                        m_observer.FileEnded(m_file, FileOutcome::kComplete);
                        ++m_filesComplete;
                        m_nextInit = kZskip;
                        m_negotiation = kNegotiationBudget;
                        SendInit(now);
                        return;
                    }
                    m_observer.StepLabel("File Exists");
                    OpenTarget(m_existingSize, now);
                    return;
                }
                ChooseNewName();
                OpenTarget(0, now);
            } else if (header.type == kZfile) {
                OnNegotiateHeader(header, now);
            } else if (header.type == kZcan || header.type == kZabort) {
                EndTransfer(false);
            }
            return;
        case State::kAwaitData:
        case State::kData:
            OnDataHeader(header, now);
            return;
        case State::kClosing:
            // A repeated ZFIN suggests our reply was lost, so it is answered again. The linger
            // deadline is not extended.
            if (header.type == kZfin) m_writer.HexHeader(Header::AtPosition(kZfin, 0));
            return;
        default:
            return;
    }
}

void ZmodemReceiver::OnNegotiateHeader(const Header& header, Millis now) {
    // A subpacket uses the check of the header before it: CRC-32 after a 'C' header, CRC-16 after
    // the other kinds.
    bool crc32 = header.kind == kZbin32;
    switch (header.type) {
        case kZrqinit:
            SendInit(now);
            return;
        case kZfile:
            m_nextInit = kZrinit;
            m_reader.ExpectData(crc32);
            Wait(State::kFileInfo, now, m_timings.header);
            return;
        case kZsinit:
            if (header.Zf0() & kTescCtl) m_reader.SetPeerEscapesControls(true);
            m_reader.ExpectData(crc32);
            Wait(State::kSinitData, now, m_timings.header);
            return;
        case kZcommand:
            m_reader.ExpectData(crc32);
            Wait(State::kCommandData, now, m_timings.header);
            return;
        case kZfreecnt:
            m_writer.HexHeader(Header::AtPosition(kZack, 0));
            return;
        case kZfin:
            m_observer.StepLabel("ZCOMPL");
            m_writer.HexHeader(Header::AtPosition(kZfin, 0));
            Wait(State::kClosing, now, m_timings.linger);
            return;
        case kZcan:
        case kZabort:
            EndTransfer(false);
            return;
        default:
            return;
    }
}

void ZmodemReceiver::OnDataHeader(const Header& header, Millis now) {
    switch (header.type) {
        case kZdata:
            // Data is accepted only at exactly the position reached, so the file gets neither a
            // gap nor a repeated piece. Any other position costs a retry and is answered with
            // ZRPOS.
            if (header.Position() == m_position) {
                m_observer.StepLabel("DATA");
                m_reader.ExpectData(header.kind == kZbin32);
                Wait(State::kData, now, m_timings.data);
            } else if (SpendRetry()) {
                SendRpos(now);
            }
            return;
        case kZeof:
            // A ZEOF below our position is ignored without a reply; only one at our position
            // closes the file.
            if (header.Position() != m_position) {
                // A sender that ended past our position lost our ZRPOS.
                if (header.Position() > m_position && SpendRetry()) SendRpos(now);
                return;
            }
            // With 5000 bytes announced, a ZEOF at 3000 matches our position but leaves the file
            // short, so it is closed as failed. Without an announced size, the sender's ZEOF alone
            // decides.
            if (m_sizeAnnounced && m_position < m_file.size) {
                // The sender ended the file early: what arrived is only a piece of it.
                m_observer.StatusMessage("Short file");
                EndFile(FileOutcome::kFailed);
            } else {
                EndFile(FileOutcome::kComplete);
            }
            m_negotiation = kNegotiationBudget;
            SendInit(now);
            return;
        case kZfin:
            // The sender is finishing with a file still open. The failure is counted here, so the
            // session will not end as a success even though the closing exchange goes on normally.
            EndFile(FileOutcome::kFailed);
            m_writer.HexHeader(Header::AtPosition(kZfin, 0));
            Wait(State::kClosing, now, m_timings.linger);
            return;
        case kZskip:
        case kZabort:
        case kZcan:
            EndTransfer(false);
            return;
        case kZnak:
            if (SpendRetry()) SendRpos(now);
            return;
        default:
            SendRpos(now);
            return;
    }
}

void ZmodemReceiver::OnSubpacket(Millis now) {
    switch (m_state) {
        case State::kFileInfo:
            BeginFile(now);
            return;
        case State::kSinitData:
            m_writer.HexHeader(Header::AtPosition(kZack, 1));
            Wait(State::kNegotiate, now, m_timings.header);
            return;
        case State::kCommandData:
            // Commands from the peer are never run.
            m_writer.HexHeader(Header::AtPosition(kZcompl, 0));
            Wait(State::kNegotiate, now, m_timings.header);
            return;
        case State::kData:
            break;
        default:
            return;
    }
    auto data = m_reader.Data();
    // Checked before the write, so no byte beyond the announced size reaches a store that insists
    // on it. The cast makes the sum 64 bits wide, so it cannot wrap near 4 GB.
    if (m_sizeAnnounced && m_store.HoldsToAnnouncedSize() &&
        m_position + static_cast<uint64_t>(data.size()) > m_file.size) {
        m_observer.StatusMessage("Longer than announced");
        EndTransfer(true);
        return;
    }
    if (!data.empty() && !m_store.Write(data)) {
        m_observer.StatusMessage("Disk write");
        EndTransfer(true);
        return;
    }
    // The position includes the part that was already stored, the moved count does not: after
    // resuming at 4096, a subpacket of 1024 bytes gives 5120 and 1024.
    m_position += static_cast<uint32_t>(data.size());
    m_moved += data.size();
    m_retries = kRetryBudget;
    m_observer.Progress(m_position, m_moved);
    uint8_t end = m_reader.EndCode();
    // ZCRCQ and ZCRCW both ask for a ZACK, but ZCRCE and ZCRCW end the frame. After ZCRCG or ZCRCQ
    // the state stays kData for the next subpacket.
    if (end == kZcrcq || end == kZcrcw) m_writer.HexHeader(Header::AtPosition(kZack, m_position));
    if (end == kZcrce || end == kZcrcw) Wait(State::kAwaitData, now, m_timings.data);
}

void ZmodemReceiver::OnDamage(std::string_view text, Millis now) {
    if (!text.empty()) m_observer.StatusMessage(text);
    if (SpendRetry()) SendRpos(now);
}

void ZmodemReceiver::OnTimeout(Millis now) {
    switch (m_state) {
        case State::kNegotiate:
        case State::kFileInfo:
        case State::kSinitData:
        case State::kCommandData:
            m_observer.StatusMessage("TIMEOUT");
            m_reader.ExpectHeader();
            if (SpendNegotiation()) SendInit(now);
            return;
        case State::kAwaitCrc:
            // BeginFile sent the first request and set the count to 1, so two time-outs repeat it
            // and the third gives up. With no proof that the stored part matches, the file goes
            // under a new name from 0.
            if (++m_crcAsks <= kCrcAsks) {
                m_writer.HexHeader(
                    Header::AtPosition(kZcrc, static_cast<uint32_t>(m_existingSize)));
                Wait(State::kAwaitCrc, now, m_timings.header);
                return;
            }
            ChooseNewName();
            OpenTarget(0, now);
            return;
        case State::kAwaitData:
        case State::kData:
            m_observer.StatusMessage("TIMEOUT");
            if (SpendRetry()) SendRpos(now);
            return;
        case State::kClosing:
            EndTransfer(false);
            return;
        case State::kDone:
            return;
    }
}

// Sends ZRINIT, or ZSKIP once when a file was refused or already present. The type falls back to
// ZRINIT right away, so a repeat after a time-out does not skip another file.
void ZmodemReceiver::SendInit(Millis now) {
    Header init = Header::WithFlags(m_nextInit, m_timings.flags);
    // The buffer size goes in ZP0 and ZP1, low byte first: 1024 becomes 0x00, 0x04. The flags sit
    // in ZP3 and are not touched.
    init.data[0] = static_cast<uint8_t>(m_timings.bufferSize);
    init.data[1] = static_cast<uint8_t>(m_timings.bufferSize >> 8);
    m_writer.HexHeader(init);
    m_nextInit = kZrinit;
    m_reader.ExpectHeader();
    m_reader.SetGarbageLimit(kSearchGarbageLimit);
    Wait(State::kNegotiate, now, m_timings.header);
}

// Asks the sender to continue from the bytes stored so far. The reader goes back to looking for a
// header, so what is still in flight from the old frame is discarded, and the garbage count
// restarts to give that room.
void ZmodemReceiver::SendRpos(Millis now) {
    m_writer.HexHeader(Header::AtPosition(kZrpos, m_position));
    if (m_position != 0) m_observer.StepLabel("RPOS ");
    m_reader.ExpectHeader();
    m_reader.ClearGarbage();
    Wait(State::kAwaitData, now, m_timings.data);
}

bool ZmodemReceiver::SpendNegotiation() {
    // A full budget of 20 allows 20 repeats; the next call cancels the transfer. On false the
    // session is already over, and callers must not send or set a state.
    if (--m_negotiation >= 0) return true;
    EndTransfer(true);
    return false;
}

bool ZmodemReceiver::SpendRetry() {
    // Stops at zero, not below it: from 50, 49 calls return true and the fiftieth ends the
    // transfer.
    if (--m_retries > 0) return true;
    m_observer.StatusMessage("Too many errors");
    EndTransfer(true);
    return false;
}

void ZmodemReceiver::BeginFile(Millis now) {
    auto data = m_reader.Data();
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    size_t nul = text.find('\0');
    // Without a NUL the whole subpacket is the name, and no size counts as announced.
    std::string_view received = text.substr(0, nul);
    m_file = FileReport{};
    m_moved = 0;
    m_sizeAnnounced = nul != std::string_view::npos && ParseFileInfo(text.substr(nul + 1), m_file);
    m_file.name = ReceivedName(m_store, received);
    m_reader.SetGarbageLimit(kFileGarbageLimit);
    if (m_file.name.empty()) {
        SkipFile("No free name", now);
        return;
    }
    if (m_file.size > m_store.Room()) {
        SkipFile("Over the upload limit", now);
        return;
    }
    auto existing = m_store.Existing(m_file.name);
    if (existing && !m_store.TakesExisting()) {
        SkipFile("File exists", now);
        return;
    }
    // An empty existing file has nothing to compare and is opened from 0 under its own name. One
    // longer than the announced size cannot be a prefix, so it is left alone and a new name is
    // chosen.
    if (!existing || existing->size == 0) {
        OpenTarget(0, now);
    } else if (existing->size > m_file.size) {
        ChooseNewName();
        OpenTarget(0, now);
    } else {
        // Resume only onto a true prefix: the sender tells the CRC of that many bytes.
        m_existingSize = existing->size;
        m_crcAsks = 1;
        m_writer.HexHeader(Header::AtPosition(kZcrc, static_cast<uint32_t>(m_existingSize)));
        m_reader.ExpectHeader();
        Wait(State::kAwaitCrc, now, m_timings.header);
    }
}

void ZmodemReceiver::SkipFile(std::string_view why, Millis now) {
    m_observer.StatusMessage(why);
    m_observer.FileEnded(m_file, FileOutcome::kFailed);
    ++m_filesFailed;
    m_nextInit = kZskip;
    SendInit(now);
}

void ZmodemReceiver::ChooseNewName() {
    // "" when no name is free: the open below refuses it.
    m_file.name = FreeName(m_store, m_file.name);
}

// The offset is the number of bytes kept: 0 for a fresh file, the existing size for a resume. It
// becomes the position in the ZRPOS that starts the data; a failed open sends ZSKIP instead.
void ZmodemReceiver::OpenTarget(uint64_t offset, Millis now) {
    if (m_file.name.empty() || !m_store.Open(m_file.name, offset)) {
        m_observer.StatusMessage("Open file fail");
        m_observer.FileEnded(m_file, FileOutcome::kFailed);
        ++m_filesFailed;
        m_nextInit = kZskip;
        m_negotiation = kNegotiationBudget;
        SendInit(now);
        return;
    }
    m_fileOpen = true;
    m_file.offset = offset;
    m_position = static_cast<uint32_t>(offset);
    m_retries = kRetryBudget;
    m_observer.FileStarted(m_file);
    SendRpos(now);
}

void ZmodemReceiver::EndFile(FileOutcome outcome) {
    // Makes a second call harmless, so EndTransfer can call this whether or not a file is open,
    // without counting a file twice.
    if (!m_fileOpen) return;
    m_fileOpen = false;
    bool complete = outcome == FileOutcome::kComplete;
    // A file counts as complete only if the store also closes it successfully; otherwise it is
    // reported as failed.
    if (!m_store.Close(complete, m_file.mtime) && complete) {
        m_observer.StatusMessage("Disk write");
        complete = false;
        outcome = FileOutcome::kFailed;
    }
    m_file.position = m_position;
    m_observer.FileEnded(m_file, outcome);
    if (complete) {
        ++m_filesComplete;
    } else {
        ++m_filesFailed;
    }
}

void ZmodemReceiver::EndTransfer(bool cancelPeer) {
    // Read before the state becomes kDone. Success needs both the closing state, reached through
    // ZFIN, and no failed file, so a skipped file is enough to make the result false.
    bool cleanEnd = m_state == State::kClosing;
    EndFile(FileOutcome::kFailed);
    if (cancelPeer) m_writer.Cancel();
    m_state = State::kDone;
    m_deadline = kNoDeadline;
    Finish(cleanEnd && m_filesFailed == 0);
}

}  // namespace ov::transfer::zmodem
