#pragma once
// The built-in network modem as a serial driver: the Hayes modem of serial/modem on a
// TCP line that speaks telnet (or raw bytes to a far end that never negotiates).
// Dialling resolves names off the calling thread and connects without blocking;
// the configured address is listened on from open to close, and each caller there
// rings (the modem answers by itself when S0 says so, or on ATA).
//
// PollDescriptor is an epoll descriptor that becomes readable when the driver has
// work: bytes for the DTE, socket activity, or a time the modem waits for (guard
// time, rings, timeouts). Every call runs that work first; nothing blocks.

#include <netdb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/serial_driver.h"

namespace ov::platform {

struct NetworkModemConfig {
    std::string listen = "127.0.0.1:2323";    // host:port that callers ring on
    std::map<std::string, std::string> dial;  // phone number digits -> address
    std::string identity = "Orvane network modem";
    int autoAnswerRings = 0;  // S0 of the stored profile: answer callers from the start
    // How dialled names are looked up (getaddrinfo when empty); called on the lookup
    // threads, never on the caller's.
    using Lookup = std::function<int(const char* host, const char* port, const addrinfo* hints,
                                     addrinfo** result)>;
    Lookup lookup;
};

// Opens the modem (CommError::kHardware with a reason when the system refuses descriptors).
std::unique_ptr<SerialDriver> OpenNetworkModem(const NetworkModemConfig& config, CommError& error,
                                               std::string* detail = nullptr);

// Installs the network modem as the driver of "modem" entries. mapFile names the port
// map read at each open for the listen address and the dial table.
void RegisterNetworkModem(std::function<std::string()> mapFile);

// Splits "host:port" ("[v6]:port", or a bare port meaning 127.0.0.1) into its parts.
// False for text of no such form.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port);

}  // namespace ov::platform
