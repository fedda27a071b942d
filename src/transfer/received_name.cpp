/*
 * Picks the name a received file is stored under, asking the store both for the plain form and for
 * which names are taken.
 */
#include "transfer/received_name.h"

namespace ov::transfer {

namespace {

// What a file whose name says nothing is stored as.
constexpr std::string_view kGeneratedName = "UNNAMED.000";

}  // namespace

std::string ReceivedName(ReceiveStore& store, std::string_view received) {
    std::string name = store.PlainName(received);
    if (!name.empty()) return name;
    return FreeName(store, std::string(kGeneratedName));
}

std::string FreeName(ReceiveStore& store, std::string name) {
    if (name.empty()) return {};
    if (!store.Existing(name)) return name;
    static constexpr std::string_view kLast = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char c : kLast) {
        // Each try overwrites the same character: UNNAMED.000, if taken, is tried again as
        // UNNAMED.000, then UNNAMED.001, up to UNNAMED.00Z.
        name.back() = c;
        if (!store.Existing(name)) return name;
    }
    return {};
}

}  // namespace ov::transfer
