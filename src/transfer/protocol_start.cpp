/*
 * Maps a protocol number to a concrete session and fills that protocol's options from the shared
 * settings. Four of the numbers share the xymodem block classes and differ only in block length,
 * batch mode and start byte. Both functions return null when the number is unknown or a needed
 * path or name is absent, so callers must test the result before starting it.
 */
#include "transfer/protocol_start.h"

#include "transfer/ascii.h"
#include "transfer/xymodem.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

namespace ov::transfer {

namespace {

// Counts up from 1 and must agree with the numbers in the kProtocols table, since callers look up
// both with the same value: kYmodem is 3 in both places.
enum : int { kZmodem = 1, kYmodemG, kYmodem, kXmodem1k, kXmodem, kAscii };

}  // namespace

std::unique_ptr<ProtocolSession> MakeSendSession(int protocol, SendSource& source,
                                                 TransferObserver& observer,
                                                 const std::vector<std::string>& paths,
                                                 const SendSettings& settings) {
    // This check also keeps paths.front() valid in the ASCII case.
    if (paths.empty()) return nullptr;
    switch (protocol) {
        case kZmodem: {
            zmodem::SenderOptions options;
            options.maxBlock = settings.zmodemBlock;
            options.overwrite = settings.overwrite;
            return std::make_unique<zmodem::ZmodemSender>(source, observer, paths, options);
        }
        case kYmodemG:
        case kYmodem:
        case kXmodem1k:
        case kXmodem: {
            // The receiver alone decides whether a YMODEM batch streams.
            xymodem::SenderOptions options;
            // Only kXmodem gets 128-byte blocks; kXmodem1k and both YMODEM numbers get 1024.
            options.block = protocol == kXmodem ? 128 : 1024;
            options.batch = protocol == kYmodem || protocol == kYmodemG;
            return std::make_unique<xymodem::BlockSender>(source, observer, paths, options);
        }
        case kAscii: {
            ascii::SendOptions options;
            options.eof = settings.asciiEof;
            options.lfAfterCr = settings.lfAfterCr;
            options.lineDelay = settings.lineDelay;
            // ASCII sends the first path only; further paths are ignored.
            return std::make_unique<ascii::AsciiSender>(source, observer, paths.front(), options);
        }
        default:
            return nullptr;
    }
}

std::unique_ptr<ProtocolSession> MakeReceiveSession(int protocol, ReceiveStore& store,
                                                    TransferObserver& observer,
                                                    const ReceiveSettings& settings) {
    switch (protocol) {
        case kZmodem:
            return std::make_unique<zmodem::ZmodemReceiver>(store, observer);
        case kYmodemG:
        case kYmodem:
        case kXmodem1k:
        case kXmodem: {
            xymodem::ReceiverOptions options;
            options.batch = protocol == kYmodem || protocol == kYmodemG;
            // The start byte is what tells the two YMODEM variants apart on the receiving side.
            options.start = protocol == kYmodemG ? xymodem::kStartStream : xymodem::kStartCrc;
            if (!options.batch) {
                // Without batch mode the name has to come from the settings, so an empty one gives
                // no session.
                if (settings.name.empty()) return nullptr;
                options.name = settings.name;
                // Replaces the CRC start byte chosen above; in batch mode the checksum setting has
                // no effect.
                if (settings.checksum) options.start = xymodem::kNak;
            }
            return std::make_unique<xymodem::BlockReceiver>(store, observer, options);
        }
        case kAscii: {
            if (settings.name.empty()) return nullptr;
            ascii::ReceiveOptions options;
            options.name = settings.name;
            options.eof = settings.asciiEof;
            options.quiet = settings.asciiQuiet;
            return std::make_unique<ascii::AsciiReceiver>(store, observer, options);
        }
        default:
            return nullptr;
    }
}

}  // namespace ov::transfer
