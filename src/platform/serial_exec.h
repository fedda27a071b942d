#pragma once
// The exec: port: a command under /bin/sh -c on a pseudo-terminal, its output being
// what the line receives. Carrier is present while the command runs and DTR is up;
// dropping DTR hangs it up (SIGHUP to its process group). The command runs once per
// open: raising DTR again does not restart it (reopen the port to call again).

#include <sys/types.h>

#include "platform/serial_driver.h"

namespace ov::platform {

class ExecSerialDriver : public SerialDriver {
public:
    // Starts command; null and the error (kHardware when no pseudo-terminal or shell
    // could be had, kBadId for an empty command) on failure.
    static std::unique_ptr<ExecSerialDriver> Open(const std::string& command, CommError& error,
                                                  std::string* detail = nullptr);
    // Hangs the command's process group up, and after a short grace kills whatever of
    // the group is left (even when the shell itself has ended), then reaps the shell.
    ~ExecSerialDriver() override;

    CommError SetState(const DeviceControl& dc) override;
    DeviceControl GetState() const override { return m_state; }
    int Read(uint8_t* buffer, int size) override;
    // Bytes written while no carrier is present are accepted and dropped.
    int Write(const uint8_t* bytes, int count) override;
    CommStatus Status() override;
    void FlushReceive() override;
    void FlushTransmit() override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override {}
    int ModemStatus() override;
    int PollDescriptor() const override { return m_master; }

    // The shell's process id while it runs (it leads its own session and process
    // group), -1 once it has ended and been reaped.
    pid_t ChildPid() const { return m_pid; }
    // The command's exit code (as PollChild gives it) once it ended, else -1.
    int ExitCode() const { return m_exitCode; }

private:
    ExecSerialDriver() = default;
    // Reaps the child when it has ended, after ending what is left of its group.
    bool Running();
    // The child has not ended; an ended one is left unreaped.
    bool LeaderAlive() const;

    int m_master = -1;
    pid_t m_pid = -1;
    // The command's process group, while its leader is unreaped: until then its id is no
    // other process's, so a signal to the group reaches none but ours.
    pid_t m_group = -1;
    int m_exitCode = -1;
    bool m_dtr = true;
    bool m_lastCarrier = true;
    DeviceControl m_state;
};

}  // namespace ov::platform
