#pragma once
// The parts that receive the line's bytes besides the channel itself. Each is a plain
// std::function, empty when nobody listens. The channel tests which listeners exist
// once per block it reads, not once per byte, so a listener is not installed or
// removed from inside another listener's call.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ov::serial {

using ByteSink = std::function<void(uint8_t byte)>;
using BlockSink = std::function<void(const uint8_t* bytes, int count)>;
using Condition = std::function<bool()>;
using PortOpenedSink = std::function<void(int portIndex)>;
using CaptureWrittenSink = std::function<void(size_t bytesWritten)>;
using DescriptorSource = std::function<int()>;

struct ChannelHooks {
    ByteSink scriptWatcher;
    ByteSink autoLogin;
    ByteSink autoEngage;
    Condition transferActive;
    Condition scriptListening;
    BlockSink terminal;
    ByteSink recorder;
    ByteSink sendWatcher;
    PortOpenedSink portOpened;
    CaptureWrittenSink captureWritten;
    DescriptorSource captureDescriptor;
};

// Receive fan-out, in the order the bytes reach them. The script watcher gets bytes
// only while ScriptListening holds, the auto-login matcher only while the record's
// auto-login-armed byte is 1; the auto-engage matcher gets every byte.
void SetScriptWatcher(ByteSink sink);
void SetAutoLoginMatcher(ByteSink sink);
void SetAutoEngageMatcher(ByteSink sink);

// While TransferActive holds, received bytes go to nobody but the reader.
void SetTransferActiveTest(Condition test);
// Whether the script watcher wants received bytes (while a script runs).
void SetScriptListeningTest(Condition test);

// The terminal display: PollTerminalReceive hands it each block read for it.
void SetTerminalDisplay(BlockSink sink);

// The script recorder: every byte SendBytes sends (not the LF added after CR).
void SetSendRecorder(ByteSink sink);
// The same bytes for the call log, which notes the dial commands sent to the modem.
void SetSendWatcher(ByteSink sink);

// Runs after a successful Open with the port index (the modem profile of the port).
void SetPortOpenedHook(PortOpenedSink sink);

// The open capture file's descriptor, asked whenever a capture block is written out
// (empty, or -1: no capture file, the block is discarded).
void SetCaptureDescriptor(DescriptorSource source);
// Called after each block written to the capture file with the bytes written (the
// capture file keeps its counters with it).
void SetCaptureWrittenHook(CaptureWrittenSink sink);

}  // namespace ov::serial
