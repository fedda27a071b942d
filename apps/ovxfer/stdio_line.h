#pragma once
// Standard input and output as a transfer line: both made non-blocking (and a
// terminal put in raw mode) for the run, restored afterwards.

#include <termios.h>

#include "transfer/transfer_engine.h"

namespace ov::xfer {

class StdioLine final : public transfer::TransferLine {
public:
    StdioLine(int in, int out);
    ~StdioLine() override;
    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

    size_t Read(std::span<uint8_t> buffer) override;
    size_t Write(std::span<const uint8_t> bytes) override;
    bool Lost() override { return m_lost; }
    size_t Queued() override;

    // Waits until input arrives, output has room (when wantWrite), or timeoutMs pass.
    void Wait(bool wantWrite, int timeoutMs);

private:
    int m_in;
    int m_out;
    int m_inFlags = -1;
    int m_outFlags = -1;
    bool m_rawTerminal = false;
    bool m_terminalOut = false;
    struct termios m_saved {};
    bool m_lost = false;
};

}  // namespace ov::xfer
