// Bytes through the network modem and back: written as the DTE, carried over TCP on
// 127.0.0.1 to an echo server and read again. Telnet (binary mode, IAC doubled both
// ways, libtelnet at both ends) against a raw socket in the same run; the ratio of
// the two figures is what telnet costs.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "../../tests/platform/modem_peers.h"
#include "platform/modem_driver.h"

namespace {

using namespace ov::platform;

constexpr size_t kBlock = 65536;

void RoundTrip(benchmark::State& state, const char* peerMode, const char* dialPrefix) {
    test::PeerProcess peer({OV_TELNET_PEER, peerMode});
    std::string port = peer.ReadLine();
    ov::platform::CommError error = ov::platform::CommError::kNone;
    std::unique_ptr<SerialDriver> modem = OpenNetworkModem({}, error);
    if (!modem || port.empty()) {
        state.SkipWithError("no modem or no peer");
        return;
    }
    DeviceControl dc;
    dc.baudRate = 115200;
    modem->SetState(dc);
    test::DriverLine line(*modem);
    line.Send(std::string("ATE0DT") + dialPrefix + "127.0.0.1:" + port + "\r");
    if (!line.WaitFor("CONNECT 115200\r\n")) {
        state.SkipWithError("no connection");
        return;
    }
    line.Collect(100);
    line.Got().clear();
    // Random bytes: one in 256 is an IAC that telnet doubles.
    std::string block(kBlock, '\0');
    std::mt19937 rng(1);
    for (char& c : block) c = static_cast<char>(rng() & 0xFF);
    for (auto _ : state) {
        line.Send(block);
        if (!line.Await(kBlock)) {
            state.SkipWithError("the echo stopped");
            return;
        }
        line.Got().erase(0, kBlock);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}

void BM_ModemTelnet(benchmark::State& state) { RoundTrip(state, "--echo", "telnet:"); }
void BM_ModemRawSocket(benchmark::State& state) { RoundTrip(state, "--raw", "raw:"); }

BENCHMARK(BM_ModemTelnet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModemRawSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
