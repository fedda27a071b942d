/*
 * Chooses the serial driver for a port-map entry by the entry's form: the exec: prefix, the modem
 * name, then a leading slash. Blanks around the entry are trimmed first, and the two keywords
 * match in any letter case. The modem driver comes from a factory held here, so it has to be
 * registered before such an entry is opened.
 */
#include <strings.h>

#include "platform/serial_driver.h"
#include "platform/serial_exec.h"
#include "platform/serial_termios.h"

namespace ov::platform {

namespace {

// Built on first use, so registering works even during static initialisation.
ModemDriverFactory& ModemFactory() {
    static ModemDriverFactory factory;
    return factory;
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && ::strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

void RegisterModemDriver(ModemDriverFactory factory) { ModemFactory() = std::move(factory); }

bool IsNetworkModemEntry(const std::string& entryText) {
    const std::string entry = Trimmed(entryText);
    return ::strcasecmp(entry.c_str(), "modem") == 0 || StartsWithNoCase(entry, "modem:");
}

std::unique_ptr<SerialDriver> OpenSerialDriver(const std::string& entryText, CommError& error,
                                               std::string* detail) {
    error = CommError::kNone;
    std::string entry = Trimmed(entryText);
    if (entry.empty()) {
        error = CommError::kHardware;
        if (detail) *detail = "no device mapped to this port";
        return nullptr;
    }
    // Only the five prefix characters go; the command keeps its case and any blank after the
    // colon.
    if (StartsWithNoCase(entry, "exec:"))
        return ExecSerialDriver::Open(entry.substr(5), error, detail);
    if (IsNetworkModemEntry(entry)) {
        if (!ModemFactory()) {
            error = CommError::kHardware;
            if (detail) *detail = "the network modem is not available";
            return nullptr;
        }
        // "modem:abc" passes "abc". Plain "modem" has five characters, and substr(6) on it would
        // throw, hence the length test.
        std::unique_ptr<SerialDriver> d =
            ModemFactory()(entry.size() > 6 ? entry.substr(6) : "", error);
        // Keeps a null result from being paired with kNone when the factory gives no reason.
        if (!d && error == CommError::kNone) error = CommError::kHardware;
        return d;
    }
    if (entry[0] == '/') return TermiosSerialDriver::Open(entry, error, detail);
    error = CommError::kBadId;
    if (detail) *detail = "unknown port entry";
    return nullptr;
}

}  // namespace ov::platform
