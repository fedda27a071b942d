#pragma once
// The serial channel: the program's one path to the modem. It owns one open driver,
// applies the line settings, reads received bytes with their fan-out (receive
// history, script watcher, trigger matchers, capture block), writes bytes, drives
// DTR and RTS and reports carrier and ring. Single-threaded; nothing blocks except a
// bounded wait for room in a full transmit queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/serial_driver.h"
#include "serial/capture_block.h"
#include "serial/channel_hooks.h"
#include "serial/line_settings.h"
#include "serial/receive_history.h"

namespace ov::serial {

inline constexpr int kReceiveQueueSize = 16384;
inline constexpr int kTransmitQueueSize = 4096;
inline constexpr int kLocalBufferSize = 4096;
inline constexpr int kTerminalBlockSize = 1024;
inline constexpr int kLookAheadSize = 1024;
inline constexpr int kCarrierBit = 0x80;
inline constexpr int kRingBit = 0x04;

// The channel's operation table: each entry is the free function of the same name.
struct ChannelOperations {
    int (*Open)(LineSettings& settings) = nullptr;
    void (*Close)() = nullptr;
    int (*FlushReceive)() = nullptr;
    int (*FlushTransmit)() = nullptr;
    int (*DiscardInput)() = nullptr;
    int (*ReceiveCount)() = nullptr;
    int (*TransmitCount)() = nullptr;
    int (*ReadByte)() = nullptr;
    int (*WriteByte)(uint8_t byte) = nullptr;
    int (*CurrentRate)() = nullptr;
    void (*Idle)() = nullptr;
    void (*SetDtr)(int flag) = nullptr;
    void (*SetRts)(int flag) = nullptr;
    int (*CarrierPresent)() = nullptr;
};

struct SerialChannel {
    ChannelOperations operations;
    uint16_t receiveQueueSize = 0;
    uint16_t transmitQueueSize = 0;
    int16_t openFlag = 0;        // 1 while a port is open
    int16_t portId = -1;         // the open port's index, -1 when none
    int16_t carrierState = 0;    // last carrier reading: 0x80 or 0
    int16_t carrierChanged = 0;  // 1 after a reading differed; cleared by the status line
};

// The one channel of the run.
const SerialChannel& Channel();
// The status line clears the carrier-changed flag once it has reacted.
void ClearCarrierChanged();

// Opens the driver of a port index (0 = COM1). On failure returns null with error set
// to a CommError. The default resolves the index through the port map (PORTS.INI)
// and opens that entry.
using DriverFactory =
    std::function<std::unique_ptr<platform::SerialDriver>(int port, platform::CommError& error)>;
// Replaces the factory (tests install fakes); an empty function restores the default.
void SetDriverFactory(DriverFactory factory);

// Fills the operation table.
void InitChannel();

// Opens settings.port and applies the settings. Returns the port index on success,
// else the CommCode of the driver's error (nothing is left open then). Opening while a
// port is open fails with CommError::kOpen and leaves the open port as it is.
int Open(LineSettings& settings);

// Open, and when no port opened the stop-icon message box "<reason>\r\n\r\non COM<n>"
// (no caption). Returns Open's result.
int OpenWithReport(LineSettings& settings);
// The first line of that box for an open or settings error code.
std::string_view OpenFailureText(int code);

// Flushes both queues, closes the port, writes out the capture block. Harmless when
// no port is open.
void Close();

// The driver's descriptor that becomes readable when bytes arrive, -1 when no port
// is open or the driver has none (the main loop waits on it).
int PollDescriptor();

// Builds the line format from settings and the record's flow options and sets it.
// With lock baud on, the record's baud index replaces settings.rateIndex. Returns
// kNone, or kNotOpen when no port is open, kBaudRate for a rate index outside the
// table, or the driver's refusal.
platform::CommError ApplyLineSettings(LineSettings& settings);

// For file transfers: DiscardInput, then 8 data bits, no parity, one stop bit with
// the flow settings untouched. kNone without doing anything when no port is open.
platform::CommError ForceBinaryLine();
// ApplyLineSettings(Settings()) when a port is open, else kNone.
platform::CommError RestoreLine();

// One driver read of up to size bytes into buffer, with the fan-out unless a
// transfer runs. Returns the count read (read errors are cleared; the bytes that came
// with them are kept).
int ReadBlock(uint8_t* buffer, int size);

// The main loop's receive step: up to 1,024 bytes to the terminal display; when
// nothing arrived, takes a carrier and a ring reading (ring sets the record's
// ring-seen byte). Returns the count handed to the display.
int PollTerminalReceive();

// The next received byte (0 when none; check ReceiveCount first). ReadByte refills
// the local buffer 4,096 bytes at a time, ReadByteUnbuffered one byte at a time so
// bytes not asked for stay with the driver. 0 when no port is open.
int ReadByte();
int ReadByteUnbuffered();

// Sends one byte; the count accepted (1, or 0 when refused or no port is open). A
// full transmit queue is waited on for up to the send wait limit; after a wait that
// ran out, further refused bytes are dropped at once until a byte goes through.
int WriteByte(uint8_t byte);
// The common send path: each byte through WriteByte, LF after CR when the record's
// option is 1, and the byte to the script recorder.
void SendBytes(const uint8_t* bytes, int count);
void SendBytes(std::string_view text);
// How long WriteByte waits for room (default 2,000 ms).
void SetSendWaitLimit(int milliseconds);

// The bytes received and not yet read, as far as the look-ahead holds them (the first
// 1,024): they are taken from the driver but stay unread. They reach the fan-out, the
// history and the screen only when a reader takes them, and every reader takes them
// before what the driver still holds. Flushes and a close drop them.
std::string_view LookAhead();

// Bytes waiting to be read: the driver's queue and what the channel holds unread.
int ReceiveCount();
// What the channel holds unread of it (the look-ahead, and what a byte reader left in
// its buffer): bytes no driver descriptor announces any more.
int HeldUnread();
int TransmitCount();
int FlushReceive();
int FlushTransmit();
int DiscardInput();
// The driver's rate word: the rate table's driver code for the rates it lists, else
// the rate in bits per second; 0 when no port is open.
int CurrentRate();
void Idle();
void SetDtr(int flag);
// True while a port is open and DTR was last raised (drivers open with it raised).
bool DtrRaised();
void SetRts(int flag);
// 0x80 with carrier, else 0 (also with no port open, when nothing changes).
int CarrierPresent();
// 4 when a trailing ring edge was read since the previous RingSeen (by this reading
// or by an earlier one, such as CarrierPresent's), else 0.
int RingSeen();

// The receive history of the channel.
void ResetHistory();
int HistoryContains(std::string_view text);  // position, or -1
uint8_t LastReceivedChar();
const ReceiveHistory& History();

// The capture block: written to the capture file's descriptor (see
// SetCaptureDescriptor; nothing is written without one) and emptied.
void FlushCaptureBlock();
const CaptureBlock& Capture();

// Tick count of the last non-empty read.
uint32_t LastReceiveTime();

}  // namespace ov::serial
