/*
 * SetUp fills the global record first, because LoadLineSettings at its end takes the line settings
 * from it; a test that changes the record later must load again or set Settings() itself. Bytes
 * queued on the FakeLine stay there until the channel reads through the fake driver, which
 * OpenPort creates.
 */
#pragma once
// A fresh channel over a fake driver with a default record: port COM1, 57600 8N1, no
// capture file, no listeners.

#include <gtest/gtest.h>

#include "config/parameter_record.h"
#include "fake_driver.h"
#include "platform/installed.h"
#include "serial/channel_state.h"
#include "serial/serial_channel.h"

namespace ov::serial::testing {

namespace fld = config::fld;

class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        prm.SetWord(fld::kCaptureHandle, -1);
        prm.SetWord(fld::kPortNumber, 0);
        prm.SetByte(fld::kBaudIndex, 7);
        prm.SetByte(fld::kDataBits, 8);
        prm.SetByte(fld::kXonChar, 17);
        prm.SetByte(fld::kXoffChar, 19);
        InstallFakeDriver(line);
        InitChannel();
        LoadLineSettings(Settings());
    }
    void TearDown() override { Close(); }

    void OpenPort() { ASSERT_EQ(Open(Settings()), Settings().port); }
    void Receive(std::string_view bytes) {
        line.incoming.insert(line.incoming.end(), bytes.begin(), bytes.end());
    }
    void ReceiveN(int n, uint8_t first = 0) {
        for (int i = 0; i < n; ++i) line.incoming.push_back(static_cast<uint8_t>(first + i));
    }

    ChannelState channel;
    // Declared after channel, which must be constructed before it is passed here and must outlive
    // this member.
    platform::ScopedInstall<ChannelState> installed{channel};
    FakeLine line;
};

}  // namespace ov::serial::testing
