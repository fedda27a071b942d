#include "transfer/line/channel_line.h"

#include <chrono>

#include "serial/serial_channel.h"

namespace ov::transfer {

namespace {

// The channel's queue is never filled to the brim, so WriteByte never waits.
constexpr int kTransmitHeadroom = 256;
// Carrier counts as lost after this many answers in a row, asked this far apart.
constexpr int kCarrierAsks = 4;
constexpr int64_t kAskSpacingMs = 165;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

size_t ChannelLine::Read(std::span<uint8_t> buffer) {
    size_t n = 0;
    while (n < buffer.size() && serial::ReceiveCount() > 0) {
        buffer[n++] = static_cast<uint8_t>(serial::ReadByte());
    }
    return n;
}

size_t ChannelLine::Write(std::span<const uint8_t> bytes) {
    size_t n = 0;
    int room = serial::kTransmitQueueSize - kTransmitHeadroom - serial::TransmitCount();
    while (n < bytes.size() && room-- > 0) {
        if (serial::WriteByte(bytes[n]) != 1) break;
        ++n;
    }
    return n;
}

size_t ChannelLine::Queued() {
    int count = serial::TransmitCount();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

bool ChannelLine::Lost() {
    if (!serial::Channel().openFlag) return true;
    if (!m_watchCarrier) return false;
    int64_t now = NowMs();
    if (now - m_lastAsk < kAskSpacingMs) return m_noCarrier >= kCarrierAsks;
    m_lastAsk = now;
    m_noCarrier = serial::CarrierPresent() ? 0 : m_noCarrier + 1;
    return m_noCarrier >= kCarrierAsks;
}

}  // namespace ov::transfer
