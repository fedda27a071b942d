#pragma once
// A serial device (or any terminal device) through termios.

#include <linux/serial.h>
#include <termios.h>

#include "platform/serial_driver.h"

namespace ov::platform {

class TermiosSerialDriver : public SerialDriver {
public:
    // Opens path exclusively (a second open, from anywhere, gets CommError::kOpen), raw,
    // at 9600 8N1 with DTR and RTS raised. Null and the error on failure.
    static std::unique_ptr<TermiosSerialDriver> Open(const std::string& path, CommError& error,
                                                     std::string* detail = nullptr);
    ~TermiosSerialDriver() override;

    // The terminal settings for a valid line format, built on base: raw, receiver on,
    // modem lines ignored for reading, hang-up on close, non-blocking reads.
    static termios LineTermios(const termios& base, const DeviceControl& dc);

    CommError SetState(const DeviceControl& dc) override;
    DeviceControl GetState() const override { return m_state; }
    int Read(uint8_t* buffer, int size) override;
    int Write(const uint8_t* bytes, int count) override;
    CommStatus Status() override;
    void FlushReceive() override;
    void FlushTransmit() override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override;
    int ModemStatus() override;
    int PollDescriptor() const override { return m_fd; }

private:
    explicit TermiosSerialDriver(int fd) : m_fd(fd) {}
    void CollectLineErrors();

    int m_fd = -1;
    DeviceControl m_state;
    termios m_saved{};
    bool m_haveSaved = false;
    bool m_haveCounters = true;  // cleared when the device keeps no error counters
    serial_icounter_struct m_counters{};
    uint8_t m_errorFlags = 0;
    int m_lastLines = -1;  // modem-status bits of the previous reading
};

}  // namespace ov::platform
