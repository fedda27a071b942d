#pragma once
// The protocol choice: the six built-in protocols by number, as the protocol list
// shows them and as the transfer dialog captions them.

#include <string_view>

namespace ov::transfer {

enum class Direction : char { kNone = 0, kReceive = 'R', kSend = 'S' };

struct ProtocolInfo {
    int number;               // 1..6, stored in the record's transfer protocol byte
    const char* listText;     // the protocol list's line
    const char* sendCaption;  // the transfer dialog's caption ("" keeps the template's)
    const char* receiveCaption;
    const char* commandName;  // ovxfer's --protocol name
    bool built;               // an engine exists for it here
};

// The table, in list order; nullptr for a number outside 1..6.
const ProtocolInfo* ProtocolByNumber(int number);
// By ovxfer's name ("zmodem"); nullptr when unknown.
const ProtocolInfo* ProtocolByName(std::string_view name);
inline constexpr int kProtocolCount = 6;

}  // namespace ov::transfer
