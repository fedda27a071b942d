// ReadBlock with its whole fan-out (history, script watcher, both matchers, capture
// block) over a driver that hands out canned blocks, so the figure is the channel's
// own cost per received byte.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "config/parameter_record.h"
#include "serial/channel_state.h"
#include "serial/serial_channel.h"

namespace {

using namespace ov;

// Read never consumes anything: each call copies from the front of the same block, so the line
// never runs dry and the driver adds little more than one memcpy. Writes report full success and
// drop the bytes; the flush and signal calls do nothing.
class CannedDriver : public platform::SerialDriver {
public:
    explicit CannedDriver(std::vector<uint8_t> block) : m_block(std::move(block)) {}
    platform::CommError SetState(const platform::DeviceControl& dc) override {
        m_state = dc;
        return platform::CommError::kNone;
    }
    platform::DeviceControl GetState() const override { return m_state; }
    int Read(uint8_t* buffer, int size) override {
        // The smaller of request and block bounds the copy on both sides: with a 4096-byte block,
        // a request for 1024 gets the first 1024 bytes each time.
        const int n = std::min<int>(size, static_cast<int>(m_block.size()));
        std::memcpy(buffer, m_block.data(), n);
        return n;
    }
    int Write(const uint8_t*, int count) override { return count; }
    platform::CommStatus Status() override { return {}; }
    void FlushReceive() override {}
    void FlushTransmit() override {}
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    int ModemStatus() override { return 0x80; }
    int PollDescriptor() const override { return -1; }

private:
    std::vector<uint8_t> m_block;
    platform::DeviceControl m_state;
};

// A matcher of the usual shape: a last-character test per byte.
struct Matcher {
    uint64_t hits = 0;
    void Feed(uint8_t b) {
        if (b == ':') ++hits;
    }
};

std::vector<uint8_t> AnsiText(size_t size) {
    const char* line = "\x1b[1;33mWelcome to the board!\x1b[0m Enter your name: ";
    std::vector<uint8_t> out;
    while (out.size() < size)
        out.push_back(static_cast<uint8_t>(line[out.size() % std::strlen(line)]));
    return out;
}

void BM_ReadBlockFanOut(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    const bool capture = state.range(1) != 0;
    auto channel = std::make_unique<serial::ChannelState>();
    // Declared after channel, so it is destroyed first, while the state it refers to still exists.
    platform::ScopedInstall<serial::ChannelState> installed(*channel);
    config::Prm().Clear();
    // Capture goes to the null device, so no disk speed enters the figure; -1 stands for no
    // capture file.
    const int fd = capture ? ::open("/dev/null", O_WRONLY) : -1;
    serial::SetCaptureDescriptor([fd] { return fd; });
    config::Prm().SetByte(config::fld::kAutoLoginArmed, 1);
    config::Prm().SetByte(config::fld::kDataBits, 8);

    serial::SetDriverFactory(
        [blockSize](int, platform::CommError&) -> std::unique_ptr<platform::SerialDriver> {
            return std::make_unique<CannedDriver>(AnsiText(blockSize));
        });
    Matcher watcher, login, engage;
    serial::SetScriptListeningTest([] { return true; });
    serial::SetScriptWatcher([&watcher](uint8_t b) { watcher.Feed(b); });
    serial::SetAutoLoginMatcher([&login](uint8_t b) { login.Feed(b); });
    serial::SetAutoEngageMatcher([&engage](uint8_t b) { engage.Feed(b); });
    serial::LineSettings settings{0, 7, 0, 8, 0, 0};
    serial::Open(settings);

    // Allocated once outside the loop, so the timing leaves it out.
    std::vector<uint8_t> buffer(blockSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(serial::ReadBlock(buffer.data(), blockSize));
    }
    // Counts every call as a full block, which the driver can supply because its block has the
    // same size.
    state.SetBytesProcessed(state.iterations() * blockSize);
    // Using a matcher's result keeps the compiler from discarding the counting as dead work.
    benchmark::DoNotOptimize(engage.hits);

    serial::Close();
    // Closed only after the channel, which may use the descriptor until then.
    if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_ReadBlockFanOut)
    ->ArgNames({"block", "capture"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({4096, 1});

// The protocols' path: ReadByte with its 4,096-byte refills, fan-out skipped as
// during a transfer.
void BM_ReadByteDuringTransfer(benchmark::State& state) {
    auto channel = std::make_unique<serial::ChannelState>();
    platform::ScopedInstall<serial::ChannelState> installed(*channel);
    config::Prm().Clear();
    serial::SetDriverFactory(
        [](int, platform::CommError&) -> std::unique_ptr<platform::SerialDriver> {
            // The block matches the refill size, so one driver read can satisfy a whole refill.
            return std::make_unique<CannedDriver>(AnsiText(4096));
        });
    serial::SetTransferActiveTest([] { return true; });
    serial::LineSettings settings{0, 7, 0, 8, 0, 0};
    serial::Open(settings);
    for (auto _ : state) benchmark::DoNotOptimize(serial::ReadByte());
    // One iteration reads one byte, so the iteration count is the byte count.
    state.SetBytesProcessed(state.iterations());
    serial::Close();
}
BENCHMARK(BM_ReadByteDuringTransfer);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
