/*
 * Opens a port for callers that want failures shown to the user. OpenWithReport runs Open and,
 * when no port came up, looks up a reason through OpenFailureText and adds the COM number before
 * showing the box. The reason takes two steps, from error code to string id and from id to text,
 * and the texts are registered on first use. The result of Open is handed back unchanged, so a
 * caller can still act on the code after the box.
 */
#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/strings.h"
#include "serial/serial_channel.h"

namespace ov::serial {

namespace {

// String resources of the open-failure box.
enum : int {
    kStrBadId = 3100,
    kStrBaudRate,
    kStrByteSize,
    kStrDefaults,
    kStrHardware,
    kStrMemory,
    kStrNotOpen,
    kStrAlreadyOpen,
    kStrUndefined,
};

constexpr platform::StringEntry kOpenFailureStrings[] = {
    {kStrBadId, "Invalid or unsupported ID"},
    {kStrBaudRate, "Unsupported baud rate"},
    {kStrByteSize, "Invalid byte size"},
    {kStrDefaults, "Error in default parameters"},
    {kStrHardware, "Hardware not present"},
    {kStrMemory, "Unable to allocate queues"},
    {kStrNotOpen, "Device not open"},
    {kStrAlreadyOpen, "Device already open"},
    {kStrUndefined, "Windows returned an un-define error,"},
};

// The local static runs its initializer on the first call only, so repeated failures do not
// register the table again.
void RegisterOnce() {
    static const bool registered = [] {
        platform::RegisterStrings(kOpenFailureStrings);
        return true;
    }();
    (void)registered;
}

// Codes without a case of their own, including a non-negative one, fall to the undefined-error
// text, so the lookup has an id for any input.
int StringFor(int code) {
    switch (static_cast<platform::CommError>(code)) {
        case platform::CommError::kBadId:
            return kStrBadId;
        case platform::CommError::kBaudRate:
            return kStrBaudRate;
        case platform::CommError::kByteSize:
            return kStrByteSize;
        case platform::CommError::kDefaults:
            return kStrDefaults;
        case platform::CommError::kHardware:
            return kStrHardware;
        case platform::CommError::kMemory:
            return kStrMemory;
        case platform::CommError::kNotOpen:
            return kStrNotOpen;
        case platform::CommError::kOpen:
            return kStrAlreadyOpen;
        default:
            return kStrUndefined;
    }
}

}  // namespace

std::string_view OpenFailureText(int code) {
    // Registration has to come before the load below, since no other code here registers these
    // ids.
    RegisterOnce();
    return platform::LoadStringView(StringFor(code));
}

int OpenWithReport(LineSettings& settings) {
    const int port = settings.port;
    const int result = Open(settings);
    // Port -1 fails with -1 (an invalid id): the open flag, not the number, tells.
    if (result != port || Channel().openFlag == 0) {
        std::string text(OpenFailureText(result));
        char tail[32];
        // The index counts from 0, so port 2 reads COM3. The fixed part takes 10 characters and an
        // int at most 11, which fits the 32 bytes with the terminator.
        std::snprintf(tail, sizeof tail, "\r\n\r\non COM%d", port + 1);
        text += tail;
        platform::ShowMessageBox("", text, platform::BoxIcon::Stop);
    }
    return result;
}

}  // namespace ov::serial
