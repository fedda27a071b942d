#pragma once
// The serial channel as a transfer line, through the channel's public calls only:
// received bytes with ReadByte while ReceiveCount says some wait, sent bytes with
// WriteByte while the transmit queue has room, carrier from CarrierPresent.

#include <cstdint>

#include "transfer/transfer_engine.h"

namespace ov::transfer {

class ChannelLine final : public TransferLine {
public:
    // watchCarrier: a lost carrier ends the transfer (off for a null-modem cable
    // that never raises it).
    explicit ChannelLine(bool watchCarrier = true) : m_watchCarrier(watchCarrier) {}

    size_t Read(std::span<uint8_t> buffer) override;
    size_t Write(std::span<const uint8_t> bytes) override;
    bool Lost() override;
    size_t Queued() override;

private:
    bool m_watchCarrier;
    int m_noCarrier = 0;
    int64_t m_lastAsk = 0;
};

}  // namespace ov::transfer
