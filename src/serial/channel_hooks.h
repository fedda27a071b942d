#pragma once
// The parts that receive the line's bytes besides the channel itself: each is a plain
// function pointer with a context, null when nobody listens, so the per-byte path
// costs one test per listener.

#include <cstdint>

namespace ov::serial {

struct ByteSink {
    void (*fn)(void* context, uint8_t byte) = nullptr;
    void* context = nullptr;
};

struct BlockSink {
    void (*fn)(void* context, const uint8_t* bytes, int count) = nullptr;
    void* context = nullptr;
};

struct Condition {
    bool (*fn)(void* context) = nullptr;
    void* context = nullptr;
};

struct PortOpenedSink {
    void (*fn)(void* context, int portIndex) = nullptr;
    void* context = nullptr;
};

// Receive fan-out, in the order the bytes reach them. The script watcher gets bytes
// only while ScriptWaiting holds, the auto-login matcher only while the record's
// auto-login-armed byte is 1; the auto-engage matcher gets every byte.
void SetScriptWatcher(ByteSink sink);
void SetAutoLoginMatcher(ByteSink sink);
void SetAutoEngageMatcher(ByteSink sink);

// While TransferActive holds, received bytes go to nobody but the reader.
void SetTransferActiveTest(Condition test);
// Whether a script is waiting for text.
void SetScriptWaitingTest(Condition test);

// The terminal display: PollTerminalReceive hands it each block read for it.
void SetTerminalDisplay(BlockSink sink);

// The script recorder: every byte SendBytes sends (not the LF added after CR).
void SetSendRecorder(ByteSink sink);

// Runs after a successful Open with the port index (the modem profile of the port).
void SetPortOpenedHook(PortOpenedSink sink);

}  // namespace ov::serial
