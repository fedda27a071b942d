#pragma once
// Runs two programs with each one's standard output piped through this process into
// the other's standard input, the way a serial line joins a sender and a receiver.
// The relay can pace the line, count its bytes, record them, and damage them:
// corrupt or drop bytes at a given rate, or stall the line for a while.

#include <cstdint>
#include <string>
#include <vector>

namespace ov::transfer::test {

struct LineFaults {
    double corruptRate = 0;   // chance per byte that it is replaced by another value
    double dropRate = 0;      // chance per byte that it is lost
    uint64_t stallAfter = 0;  // after this many bytes the line stops for stallMs
    int stallMs = 0;
    long bitsPerSecond = 0;  // pace (10 bits a byte); 0 = as fast as the pipes go
    uint64_t cutAfter = 0;   // after this many bytes from a to b both programs are stopped
    // When one program has ended, the other is stopped this long after (the line
    // hangs up); 0 = it may run on until the time-out.
    int hangUpMs = 0;
    uint32_t seed = 1;
};

struct Peer {
    // No program: this process's own standard input and output are that end.
    std::vector<std::string> argv = {};
    std::string cwd = {};
    std::string stderrPath = {};  // where its standard error goes ("" = /dev/null)
};

struct RelayResult {
    int exitA = -1;  // 0..255, 128 + signal, -1 when it could not start
    int exitB = -1;
    uint64_t bytesAtoB = 0;  // bytes delivered, after faults
    uint64_t bytesBtoA = 0;
    double seconds = 0;
    bool timedOut = false;
    std::vector<uint8_t> recordAtoB;  // filled when record is set
    std::vector<uint8_t> recordBtoA;
};

// Runs a and b joined; faults apply to both directions. Both are killed when they
// have not ended after timeoutMs.
RelayResult RunJoined(const Peer& a, const Peer& b, const LineFaults& faults, int timeoutMs,
                      bool record = false);

}  // namespace ov::transfer::test
