#pragma once
// A channel over a fake driver with a default record: port COM1, 57600 8N1, no
// capture file, no listeners.

#include <gtest/gtest.h>

#include "config/parameter_record.h"
#include "fake_driver.h"
#include "serial/serial_channel.h"

namespace ov::serial::testing {

namespace fld = config::fld;

inline void RemoveAllHooks() {
    SetScriptWatcher({});
    SetAutoLoginMatcher({});
    SetAutoEngageMatcher({});
    SetTransferActiveTest({});
    SetScriptWaitingTest({});
    SetTerminalDisplay({});
    SetSendRecorder({});
    SetPortOpenedHook({});
    SetCaptureWriteHook(nullptr);
}

class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Close();
        RemoveAllHooks();
        SetSendWaitLimit(2000);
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
        ResetHistory();
        FlushCaptureBlock();
        LoadLineSettings(Settings());
        // The channel is one static record: start every test with carrier absent.
        Open(Settings());
        CarrierPresent();
        ClearCarrierChanged();
        Close();
        line = FakeLine{};
    }
    void TearDown() override {
        Close();
        RemoveAllHooks();
        SetDriverFactory({});
        config::Prm().SetWord(fld::kCaptureHandle, -1);
    }

    void OpenPort() { ASSERT_EQ(Open(Settings()), Settings().port); }
    void Receive(std::string_view bytes) {
        line.incoming.insert(line.incoming.end(), bytes.begin(), bytes.end());
    }
    void ReceiveN(int n, uint8_t first = 0) {
        for (int i = 0; i < n; ++i) line.incoming.push_back(static_cast<uint8_t>(first + i));
    }

    FakeLine line;
};

}  // namespace ov::serial::testing
