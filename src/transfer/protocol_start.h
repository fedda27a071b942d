#pragma once
// Starting a protocol by its number: the session for a send or a receive, with the
// block length, batch and start byte each protocol of the list stands for.

#include <memory>
#include <string>
#include <vector>

#include "transfer/transfer_files.h"
#include "transfer/transfer_session.h"

namespace ov::transfer {

struct SendSettings {
    size_t zmodemBlock = 8192;  // ZMODEM: the largest subpacket
    bool overwrite = false;     // ZMODEM: ask the receiver to replace an existing file
    uint8_t asciiEof = 0x1A;
    bool lfAfterCr = false;
    Millis lineDelay = 0;  // ASCII: pause after each line
};

struct ReceiveSettings {
    std::string name;       // XMODEM, XMODEM-1K and ASCII: the name to store under
    bool checksum = false;  // XMODEM, XMODEM-1K: ask for checksum blocks, not CRC-16
    uint8_t asciiEof = 0x1A;
    Millis asciiQuiet = 10000;
};

// Nothing for a number without an engine or a send without files.
std::unique_ptr<ProtocolSession> MakeSendSession(int protocol, SendSource& source,
                                                 TransferObserver& observer,
                                                 const std::vector<std::string>& paths,
                                                 const SendSettings& settings = {});
std::unique_ptr<ProtocolSession> MakeReceiveSession(int protocol, ReceiveStore& store,
                                                    TransferObserver& observer,
                                                    const ReceiveSettings& settings = {});

}  // namespace ov::transfer
