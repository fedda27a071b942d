#pragma once
// A scripted serial driver for the channel's tests: received bytes are queued by the
// test, written bytes are recorded, and the modem-status register is set directly
// (a pseudo-terminal has no modem-status lines).

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/serial_driver.h"
#include "serial/serial_channel.h"

namespace ov::serial::testing {

struct FakeLine {
    std::deque<uint8_t> incoming;
    std::vector<int> readSizes;  // the size asked for by each Read
    std::vector<uint8_t> written;
    platform::DeviceControl state;
    std::vector<platform::DeviceControl> states;  // every SetState
    platform::CommError setStateResult = platform::CommError::kNone;
    int refuseWrites = 0;          // the next n single-byte writes are refused
    bool errorOnNextRead = false;  // the next Read reports an error with its bytes
    int statusReads = 0;
    int modemStatus = 0;
    int edgeBits = 0;  // shown by the next ModemStatus only, as a driver shows edges
    int receiveFlushes = 0;
    int transmitFlushes = 0;
    bool dtr = false;
    bool rts = false;
    bool open = false;
};

class FakeDriver : public platform::SerialDriver {
public:
    // Like every driver, it opens the port with DTR and RTS raised.
    explicit FakeDriver(FakeLine& line) : m_line(line) {
        m_line.open = true;
        m_line.dtr = true;
        m_line.rts = true;
    }
    ~FakeDriver() override { m_line.open = false; }

    platform::CommError SetState(const platform::DeviceControl& dc) override {
        m_line.states.push_back(dc);
        if (m_line.setStateResult == platform::CommError::kNone) m_line.state = dc;
        return m_line.setStateResult;
    }
    platform::DeviceControl GetState() const override { return m_line.state; }
    int Read(uint8_t* buffer, int size) override {
        m_line.readSizes.push_back(size);
        const int n = std::min<int>(size, static_cast<int>(m_line.incoming.size()));
        std::copy_n(m_line.incoming.begin(), n, buffer);
        m_line.incoming.erase(m_line.incoming.begin(), m_line.incoming.begin() + n);
        if (m_line.errorOnNextRead) {
            m_line.errorOnNextRead = false;
            return -n;
        }
        return n;
    }
    int Write(const uint8_t* bytes, int count) override {
        if (m_line.refuseWrites > 0) {
            --m_line.refuseWrites;
            return 0;
        }
        m_line.written.insert(m_line.written.end(), bytes, bytes + count);
        return count;
    }
    platform::CommStatus Status() override {
        ++m_line.statusReads;
        return {0, static_cast<int>(m_line.incoming.size()), 0};
    }
    void FlushReceive() override { ++m_line.receiveFlushes; }
    void FlushTransmit() override { ++m_line.transmitFlushes; }
    void SetDtr(bool on) override { m_line.dtr = on; }
    void SetRts(bool on) override { m_line.rts = on; }
    int ModemStatus() override {
        if (m_line.modemStatus < 0) return m_line.modemStatus;
        const int status = m_line.modemStatus | m_line.edgeBits;
        m_line.edgeBits = 0;
        return status;
    }
    int PollDescriptor() const override { return -1; }

private:
    FakeLine& m_line;
};

// Installs a factory that opens fake drivers over line; ports listed in missing
// report "Hardware not present".
inline void InstallFakeDriver(FakeLine& line, std::vector<int> missing = {}) {
    SetDriverFactory(
        [&line, missing](int port,
                         platform::CommError& error) -> std::unique_ptr<platform::SerialDriver> {
            if (std::find(missing.begin(), missing.end(), port) != missing.end()) {
                error = platform::CommError::kHardware;
                return nullptr;
            }
            return std::make_unique<FakeDriver>(line);
        });
}

}  // namespace ov::serial::testing
