/*
 * Finds a protocol's fixed texts and number in one constant table, by number or by command name.
 */
#include "transfer/protocols.h"

namespace ov::transfer {

namespace {

// Row order matters: ProtocolByNumber takes row number - 1, so number 3 must stay in the third
// row.
constexpr ProtocolInfo kProtocols[kProtocolCount] = {
    {1, "Zmodem", "Zmodem Send", "Zmodem Recv", "zmodem", true},
    {2, "Ymodem G", "YmodemG Send", "YmodemG Recv", "ymodem-g", true},
    {3, "Ymodem", "Ymodem Send", "Ymodem Recv", "ymodem", true},
    {4, "Xmodem 1 K", "Xmodem1K Send", "Xmodem1K Recv", "xmodem-1k", true},
    {5, "Xmodem", "Xmodem Send", "Xmodem Recv", "xmodem", true},
    {6, "Ascii", "", "Ascii Recv", "ascii", true},
};

}  // namespace

const ProtocolInfo* ProtocolByNumber(int number) {
    return number >= 1 && number <= kProtocolCount ? &kProtocols[number - 1] : nullptr;
}

const ProtocolInfo* ProtocolByName(std::string_view name) {
    for (const auto& p : kProtocols) {
        // The match is exact and case-sensitive: "Zmodem" does not find "zmodem".
        if (name == p.commandName) return &p;
    }
    return nullptr;
}

}  // namespace ov::transfer
