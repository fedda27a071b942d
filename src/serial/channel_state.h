#pragma once
// What the serial channel keeps between calls: the open driver, the local read buffer,
// the receive history, the capture block, the line settings and the listeners. The
// program creates one and installs it (platform::Installed<ChannelState>); the free
// functions of serial_channel.h, line_settings.h and mapped_port.h act on that one. A
// test makes a fresh one for each case.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/installed.h"
#include "platform/port_map.h"
#include "platform/serial_driver.h"
#include "serial/capture_block.h"
#include "serial/channel_hooks.h"
#include "serial/line_settings.h"
#include "serial/receive_history.h"
#include "serial/serial_channel.h"

namespace ov::serial {

struct ChannelState {
    static constexpr const char* kInstanceName = "serial channel";

    SerialChannel channel;
    std::unique_ptr<platform::SerialDriver> driver;
    DriverFactory factory;
    ChannelHooks hooks;
    LineSettings settings;
    std::string portMapFile = platform::PortMap::kFileName;

    uint8_t local[kLocalBufferSize] = {};
    int readPosition = 0;
    int unread = 0;
    // Bytes taken from the driver to be looked at, not yet read: they come after the
    // local buffer's unread ones and before what the driver still holds.
    uint8_t ahead[kLookAheadSize] = {};
    int aheadCount = 0;
    bool dtrRaised = false;  // how DTR was last set (a driver opens with it raised)

    ReceiveHistory history;
    CaptureBlock capture;
    platform::CommStatus shadow;
    uint32_t lastReceive = 0;

    int sendWaitMs = 2000;
    bool sendStalled = false;
    bool ringPending = false;  // a trailing ring edge was read and not yet reported
};

using InstalledChannel = platform::Installed<ChannelState>;

}  // namespace ov::serial
