/*
 * Carries bytes between one serial driver and the rest of the program. Received data is handed out
 * through ReadBlock, which takes bytes held by LookAhead first, then the driver's, and passes each
 * block to the history, the listeners and the capture unless a transfer is active. The byte
 * readers and the terminal poll share one local buffer, where readPosition and unread tell what is
 * still to be consumed. Sending goes through WriteByte, which waits a limited time for room and
 * remembers a stall. All of this state sits in the installed ChannelState, and Open must succeed
 * before data can move, since the reads and writes return 0 without a driver.
 */
#include "serial/serial_channel.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "config/parameter_record.h"
#include "platform/clock.h"
#include "serial/channel_state.h"
#include "serial/mapped_port.h"

namespace ov::serial {

namespace {

using platform::SerialDriver;

// A peer that never stops sending must not keep a drain loop going forever.
constexpr int kMaxDrainBlocks = 256;

ChannelState& S() { return InstalledChannel::Get(); }

// A condition that was not installed counts as false and is not called.
bool Holds(const Condition& c) { return c && c(); }

void EmptyLocalBuffer() {
    S().readPosition = 0;
    S().unread = 0;
}

void ReadStatus() {
    if (S().driver) S().shadow = S().driver->Status();
}

void MarkClosed() {
    S().channel.portId = -1;
    S().channel.openFlag = 0;
}

int CaptureDescriptor(const ChannelHooks& h) {
    return h.captureDescriptor ? h.captureDescriptor() : -1;
}

// Each byte enters the history before the listeners run, so a listener that searches the history
// finds the byte it was called for. The armed flag is read through a pointer into the parameter
// record, which lets a change made during the block take effect at the next byte.
void FanOut(const uint8_t* bytes, int count) {
    ChannelState& s = S();
    const ChannelHooks& h = s.hooks;
    const uint8_t* armed = config::Prm().At(config::fld::kAutoLoginArmed.offset);
    // Which listeners exist is settled once a block; whether they want the byte (the
    // script still waiting, auto-login still armed) is asked byte by byte, since a
    // listener's own reply can change it.
    const bool watcher = h.scriptWatcher && h.scriptListening;
    const bool login = static_cast<bool>(h.autoLogin);
    const bool engage = static_cast<bool>(h.autoEngage);
    if (!watcher && !login && !engage) {
        for (int i = 0; i < count; ++i) s.history.Append(bytes[i]);
    } else {
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = bytes[i];
            s.history.Append(byte);
            if (watcher && h.scriptListening()) h.scriptWatcher(byte);
            if (login && *armed == 1) h.autoLogin(byte);
            if (engage) h.autoEngage(byte);
        }
    }
    // The capture gets the block in one piece, after the listeners have seen its bytes.
    s.capture.Append(bytes, static_cast<size_t>(count), CaptureDescriptor(h), h.captureWritten);
}

// Reads and fans out blocks until the driver has nothing more (or the bound is hit).
void DrainIntoLocalBuffer() {
    // Each round overwrites the local buffer, so callers must treat its content as gone. The bytes
    // still pass through ReadBlock and therefore reach the history and the capture when no
    // transfer is active.
    for (int i = 0; i < kMaxDrainBlocks; ++i) {
        if (ReadBlock(S().local, kLocalBufferSize) <= 0) break;
    }
}

// Gives the next byte, refilling only when the local buffer is used up: after a refill of 5 bytes
// the first is returned, unread is 4 and readPosition is 1. A result of 0 means either no data or
// a received zero byte, so a caller that must tell them apart has to ask for the count first.
int RefillAndTake(int refillSize) {
    ChannelState& s = S();
    if (!s.driver) return 0;
    if (s.unread == 0) {
        const int n = ReadBlock(s.local, refillSize);
        s.readPosition = 0;
        s.unread = n > 0 ? n : 0;
        if (s.unread == 0) return 0;
    }
    --s.unread;
    return s.local[s.readPosition++];
}

// Waits up to the remaining time for the driver's descriptor to take more bytes.
// A descriptor that reports room at once while the driver still refuses (its own
// queue is full) must not turn the wait into a spin, so each round lasts at least
// a millisecond.
void WaitForRoom(int fd, int milliseconds) {
    // Short slices bring the caller back to its deadline test at least about every 10 ms, even if
    // the descriptor never reports room.
    const int slice = milliseconds < 10 ? milliseconds : 10;
    if (fd >= 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, slice) > 0) ::poll(nullptr, 0, 1);
    } else {
        ::poll(nullptr, 0, slice);
    }
}

// Every modem-status reading goes through here. A driver shows the trailing edge of
// a ring on one reading only, and the carrier test (the idle poll, the status line)
// reads before the ring test does: the edge is kept until RingSeen reports it.
int ReadModemStatus(SerialDriver& driver) {
    const int status = driver.ModemStatus();
    // A negative status is a failed reading; its bits mean nothing and must not be taken for a
    // ring.
    if (status >= 0 && (status & kRingBit)) S().ringPending = true;
    return status;
}

// Waits only for the first byte that finds no room. Once sendStalled is set, later bytes get a
// single try each until one succeeds: with a limit of 500 ms, 100 bytes to a dead line cost about
// half a second instead of 50.
bool WriteWithWait(SerialDriver& driver, uint8_t byte) {
    using Clock = std::chrono::steady_clock;
    ChannelState& s = S();
    if (s.sendStalled || s.sendWaitMs <= 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.sendWaitMs);
    for (;;) {
        // The cast drops fractions, so less than a whole millisecond left ends the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        WaitForRoom(driver.PollDescriptor(), static_cast<int>(left));
        if (driver.Write(&byte, 1) == 1) return true;
    }
}

}  // namespace

const SerialChannel& Channel() { return S().channel; }
void ClearCarrierChanged() { S().channel.carrierChanged = 0; }

// Affects only the next Open; a driver already in use stays.
void SetDriverFactory(DriverFactory factory) { S().factory = std::move(factory); }

void SetScriptWatcher(ByteSink sink) { S().hooks.scriptWatcher = std::move(sink); }
void SetAutoLoginMatcher(ByteSink sink) { S().hooks.autoLogin = std::move(sink); }
void SetAutoEngageMatcher(ByteSink sink) { S().hooks.autoEngage = std::move(sink); }
void SetTransferActiveTest(Condition test) { S().hooks.transferActive = std::move(test); }
void SetScriptListeningTest(Condition test) { S().hooks.scriptListening = std::move(test); }
void SetTerminalDisplay(BlockSink sink) { S().hooks.terminal = std::move(sink); }
void SetSendRecorder(ByteSink sink) { S().hooks.recorder = std::move(sink); }
void SetSendWatcher(ByteSink sink) { S().hooks.sendWatcher = std::move(sink); }
void SetPortOpenedHook(PortOpenedSink sink) { S().hooks.portOpened = std::move(sink); }
void SetCaptureDescriptor(DescriptorSource source) {
    S().hooks.captureDescriptor = std::move(source);
}
void SetCaptureWrittenHook(CaptureWrittenSink sink) { S().hooks.captureWritten = std::move(sink); }

// Fills the table of operations with the functions of this channel. Open calls it again each time
// it gets past the test for an open port, so entries replaced in between do not last.
void InitChannel() {
    ChannelOperations& ops = S().channel.operations;
    ops.Open = &Open;
    ops.Close = &Close;
    ops.FlushReceive = &FlushReceive;
    ops.FlushTransmit = &FlushTransmit;
    ops.DiscardInput = &DiscardInput;
    ops.ReceiveCount = &ReceiveCount;
    ops.TransmitCount = &TransmitCount;
    ops.ReadByte = &ReadByte;
    ops.WriteByte = &WriteByte;
    ops.CurrentRate = &CurrentRate;
    ops.Idle = &Idle;
    ops.SetDtr = &SetDtr;
    ops.SetRts = &SetRts;
    ops.CarrierPresent = &CarrierPresent;
}

// Returns the port index on success and a negative code on failure. The order matters: leftovers
// of the last connection are cleared first, then the driver is created, and only then can the line
// settings be applied to it.
int Open(LineSettings& settings) {
    ChannelState& s = S();
    // A second open would orphan the driver of the open port; the caller closes first.
    if (s.driver) return platform::CommCode(platform::CommError::kOpen);

    EmptyLocalBuffer();
    s.aheadCount = 0;
    InitChannel();
    ResetHistory();
    FlushCaptureBlock();
    s.channel.receiveQueueSize = kReceiveQueueSize;
    s.channel.transmitQueueSize = kTransmitQueueSize;

    // This value stands when the index is out of range and no driver is tried.
    platform::CommError error = platform::CommError::kBadId;
    if (settings.port >= 0 && settings.port <= kMaxPortIndex) {
        s.driver =
            s.factory ? s.factory(settings.port, error) : OpenMappedPort(settings.port, error);
        // A factory that fails without setting a negative code would make the result look like a
        // port index, so such a code is replaced by kBadId.
        if (s.driver)
            error = platform::CommError::kNone;
        else if (platform::CommCode(error) >= 0)
            error = platform::CommError::kBadId;
    }
    if (!s.driver) {
        MarkClosed();
        return platform::CommCode(error);
    }
    s.channel.portId = settings.port;
    s.channel.openFlag = 1;
    s.shadow = {};
    s.sendStalled = false;
    s.ringPending = false;
    // The driver is taken to start with DTR up; no SetDtr call is made here.
    s.dtrRaised = true;

    const platform::CommError applied = ApplyLineSettings(settings);
    // The port already counts as open at this point, so a refused setting has to go through Close
    // to release the driver and reset the marks.
    if (applied != platform::CommError::kNone) {
        Close();
        return platform::CommCode(applied);
    }
    // Runs last, when the port is open and configured, so the hook can already use the channel.
    if (s.hooks.portOpened) s.hooks.portOpened(settings.port);
    return settings.port;
}

// Discards what is still queued in both directions before the driver is released. Without a driver
// it still resets the buffers and marks. The history is left as it is; the next Open empties it.
void Close() {
    ChannelState& s = S();
    if (s.driver) {
        ReadStatus();
        s.driver->FlushTransmit();
        ReadStatus();
        s.driver->FlushReceive();
        s.driver.reset();
    }
    EmptyLocalBuffer();
    s.aheadCount = 0;
    FlushCaptureBlock();
    MarkClosed();
    s.ringPending = false;
    s.dtrRaised = false;
}

int PollDescriptor() { return S().driver ? S().driver->PollDescriptor() : -1; }

// The settings are also an output: with the baud rate locked, the caller's rateIndex is
// overwritten by the one in the parameter record.
platform::CommError ApplyLineSettings(LineSettings& settings) {
    using namespace config;
    SerialDriver* driver = S().driver.get();
    if (!driver) return platform::CommError::kNotOpen;
    const ParameterRecord& prm = Prm();

    // Starting from the driver's current state keeps the fields that are not assigned below.
    platform::DeviceControl dc = driver->GetState();
    if (prm.Byte(fld::kLockBaud) != 0) settings.rateIndex = prm.Byte(fld::kBaudIndex);
    // Must stay ahead of the table access it guards; on this return the driver has not been
    // changed.
    if (settings.rateIndex >= kRateCount) return platform::CommError::kBaudRate;
    dc.baudRate = kRateTable[settings.rateIndex].bitsPerSecond;
    dc.parity = settings.parity;
    dc.stopBits = settings.stopBits;
    // Values below 5 are replaced by 8; larger ones go to the driver unchanged.
    dc.dataBits = settings.dataBits < 5 ? 8 : settings.dataBits;
    // Only the lowest bit of these flag bytes counts, so a stored 2 reads as off.
    dc.rtsCts = prm.Byte(fld::kRtsCts) & 1;
    dc.dsrDtr = prm.Byte(fld::kDsrDtr) & 1;
    dc.xonXoff = prm.Byte(fld::kXonXoff) & 1;
    dc.xonChar = prm.Byte(fld::kXonChar);
    dc.xoffChar = prm.Byte(fld::kXoffChar);
    dc.parityCheck = prm.Byte(fld::kParityCheck) & 1;
    return driver->SetState(dc);
}

// Input that arrived under the old format is discarded before the switch. The rate and flow
// control stay as they are, and RestoreLine brings the configured format back. With no port open
// there is nothing to do, which is reported as kNone and not as an error.
platform::CommError ForceBinaryLine() {
    SerialDriver* driver = S().driver.get();
    if (!driver) return platform::CommError::kNone;
    DiscardInput();
    platform::DeviceControl dc = driver->GetState();
    dc.parity = 0;
    dc.stopBits = 0;
    dc.dataBits = 8;
    return driver->SetState(dc);
}

platform::CommError RestoreLine() {
    return S().driver ? ApplyLineSettings(Settings()) : platform::CommError::kNone;
}

int ReadBlock(uint8_t* buffer, int size) {
    ChannelState& s = S();
    if (!s.driver || size <= 0) return 0;
    // Bytes held by LookAhead arrived before anything still in the driver, so they go out first to
    // keep the order. With 10 held and a size of 4, four are copied, six move to the front and 4
    // is returned without asking the driver.
    if (s.aheadCount > 0) {
        const int n = std::min(size, s.aheadCount);
        std::memcpy(buffer, s.ahead, static_cast<size_t>(n));
        std::memmove(s.ahead, s.ahead + n, static_cast<size_t>(s.aheadCount - n));
        s.aheadCount -= n;
        if (!Holds(s.hooks.transferActive)) FanOut(buffer, n);
        s.lastReceive = platform::TickCount();
        return n;
    }
    // A negative count still delivers data: -12 means 12 bytes in the buffer and a line condition,
    // which the status reading picks up.
    int count = s.driver->Read(buffer, size);
    if (count < 0) {
        count = -count;
        ReadStatus();
    }
    if (count > size) count = size;  // a driver must never claim more than it was given
    if (count == 0) {
        ReadStatus();
        return 0;
    }
    // During a transfer the block goes to the caller alone, so protocol data cannot set off a
    // script or auto-login or end up in the capture.
    if (!Holds(s.hooks.transferActive)) FanOut(buffer, count);
    s.lastReceive = platform::TickCount();
    return count;
}

int PollTerminalReceive() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    const BlockSink& display = s.hooks.terminal;
    // Bytes a protocol read ahead and left in the local buffer belong to the screen
    // now; reading over them would lose them.
    if (s.unread > 0) {
        const int n = s.unread < kTerminalBlockSize ? s.unread : kTerminalBlockSize;
        if (display) display(s.local + s.readPosition, n);
        s.readPosition += n;
        s.unread -= n;
        if (s.unread == 0) s.readPosition = 0;
        return n;
    }
    const int count = ReadBlock(s.local, kTerminalBlockSize);
    if (count > 0) {
        if (display) display(s.local, count);
        return count;
    }
    // Called for its side effect of updating carrierState and carrierChanged. Modem status is
    // looked at only when no data came, so a steady stream postpones it.
    CarrierPresent();
    if (RingSeen()) config::Prm().SetByte(config::fld::kRingSeen, 1);
    return 0;
}

int ReadByte() { return RefillAndTake(kLocalBufferSize); }
// Asks the driver for one byte at a time, leaving the rest in its queue. Bytes already in the
// local buffer are still used first.
int ReadByteUnbuffered() { return RefillAndTake(1); }

// Returns 1 when the byte was accepted, 0 when there was no room or no port, and the driver's
// negative code on an error. Only a lack of room is waited on; an error returns at once.
int WriteByte(uint8_t byte) {
    ChannelState& s = S();
    if (!s.driver) return 0;
    int result = s.driver->Write(&byte, 1);
    if (result != 1 && result >= 0 && WriteWithWait(*s.driver, byte)) result = 1;
    if (result != 1) {
        ReadStatus();
        s.sendStalled = true;
        return result < 0 ? result : 0;
    }
    s.sendStalled = false;
    return 1;
}

void SendBytes(const uint8_t* bytes, int count) {
    const ByteSink& recorder = S().hooks.recorder;
    const ByteSink& watcher = S().hooks.sendWatcher;
    const bool recording = static_cast<bool>(recorder);
    const bool watched = static_cast<bool>(watcher);
    // Read once for each call, so one text is sent under a single setting. The added LF goes to
    // the line only; the recorder and the watcher see the caller's bytes.
    const bool lfAfterCr = config::Prm().Word(config::fld::kLfAfterCr) == 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        TransmitCount();
        WriteByte(byte);
        if (byte == '\r' && lfAfterCr) WriteByte('\n');
        if (recording) recorder(byte);
        if (watched) watcher(byte);
    }
}

void SendBytes(std::string_view text) {
    SendBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

void SetSendWaitLimit(int milliseconds) { S().sendWaitMs = milliseconds; }

// Shows waiting bytes without consuming them. They are not fanned out here but when ReadBlock
// hands them on, so each passes the listeners at most once. The view points into the channel's own
// buffer and is stale after the next read or flush.
std::string_view LookAhead() {
    ChannelState& s = S();
    if (!s.driver) return {};
    if (s.aheadCount < kLookAheadSize) {
        int count = s.driver->Read(s.ahead + s.aheadCount, kLookAheadSize - s.aheadCount);
        if (count < 0) {
            count = -count;
            ReadStatus();
        }
        s.aheadCount += std::min(count, kLookAheadSize - s.aheadCount);
    }
    return {reinterpret_cast<const char*>(s.ahead), static_cast<size_t>(s.aheadCount)};
}

int ReceiveCount() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    ReadStatus();
    // Adds up the three places a byte can wait: 5 in the driver, 3 unread in the local buffer and
    // 2 looked ahead make 10.
    return s.shadow.receiveCount + s.unread + s.aheadCount;
}

// These bytes have left the driver, so waiting on its descriptor would not report them; a caller
// must check here before it sleeps.
int HeldUnread() { return S().driver ? S().unread + S().aheadCount : 0; }

int TransmitCount() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    ReadStatus();
    return s.shadow.transmitCount;
}

int FlushReceive() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    s.driver->FlushReceive();
    EmptyLocalBuffer();
    // Dropped before the drain, so looked-ahead bytes never reach the history or the capture,
    // unlike in DiscardInput. The history itself is kept.
    s.aheadCount = 0;
    DrainIntoLocalBuffer();
    EmptyLocalBuffer();
    s.shadow.receiveCount = 0;
    return 1;
}

int FlushTransmit() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    s.driver->FlushTransmit();
    s.shadow.transmitCount = 0;
    return 1;
}

int DiscardInput() {
    if (!S().driver) return 0;
    EmptyLocalBuffer();
    // The drain appends to the history, so the history can be emptied only afterwards.
    DrainIntoLocalBuffer();
    EmptyLocalBuffer();
    ResetHistory();
    return 1;
}

// Gives the driver code of a rate found in the table and otherwise the plain bits per second, so
// the result is not in one unit.
int CurrentRate() {
    SerialDriver* driver = S().driver.get();
    if (!driver) return 0;
    const uint32_t bps = driver->GetState().baudRate;
    for (const RateEntry& e : kRateTable)
        if (e.bitsPerSecond == bps) return e.driverCode;
    return static_cast<int>(bps);
}

void Idle() {}

void SetDtr(int flag) {
    ChannelState& s = S();
    if (!s.driver) return;
    s.driver->SetDtr(flag != 0);
    // Remembers the level last asked for, which DtrRaised reports without asking the driver.
    s.dtrRaised = flag != 0;
}

bool DtrRaised() { return S().driver && S().dtrRaised; }

void SetRts(int flag) {
    if (S().driver) S().driver->SetRts(flag != 0);
}

// Returns the carrier bit itself, not 1. A failed reading returns 0 but leaves carrierState alone,
// so it does not register as a change. carrierChanged stays set until ClearCarrierChanged is
// called.
int CarrierPresent() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    const int status = ReadModemStatus(*s.driver);
    if (status < 0) return 0;
    const int carrier = status & kCarrierBit;
    if (carrier != s.channel.carrierState) {
        s.channel.carrierState = static_cast<int16_t>(carrier);
        s.channel.carrierChanged = 1;
    }
    return carrier;
}

// Reports a ring once: the pending mark is cleared as it is read, so a second call returns 0
// unless a new edge came.
int RingSeen() {
    ChannelState& s = S();
    if (!s.driver) return 0;
    ReadModemStatus(*s.driver);
    const bool ring = s.ringPending;
    s.ringPending = false;
    return ring ? kRingBit : 0;
}

void ResetHistory() { S().history.Reset(); }
// The result is a position, so 0 is a match at the very start; compare with 0 or above, not for
// truth.
int HistoryContains(std::string_view text) { return S().history.Find(text); }
uint8_t LastReceivedChar() { return S().history.LastChar(); }
const ReceiveHistory& History() { return S().history; }

void FlushCaptureBlock() {
    ChannelState& s = S();
    s.capture.Flush(CaptureDescriptor(s.hooks), s.hooks.captureWritten);
}
const CaptureBlock& Capture() { return S().capture; }

uint32_t LastReceiveTime() { return S().lastReceive; }

}  // namespace ov::serial
