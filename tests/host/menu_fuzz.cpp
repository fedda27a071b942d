// Arbitrary bytes as a menu file that also names itself and its neighbours.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_dir.h"
#include "host/menu_file.h"

using namespace ov::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ov::host::fuzzing;
    // The input can name this file, so bytes holding <-DISPFILE-A.MNU-> make it include itself.
    WriteScratch("A.MNU", data, size);
    // A bare <-DISPFILE-> opens the file of this name.
    WriteScratch("DISPFILE", data, size / 2);
    UserRecord user = NewCallerRecord("Fuzz Caller");
    // The first input byte sets the length that UPWD works from, and an empty input gives 0.
    user.passwordLength = data && size > 0 ? data[0] : 0;
    // Odd and even input sizes switch between ANSI and plain output.
    user.flags = size % 2 ? kAnsiFlag : 0;
    MenuContext ctx{.directory = ScratchDir(), .user = &user, .connectRate = "2400"};
    size_t sent = 0;
    MenuDisplay display(ctx, [&](std::string_view b) { sent += b.size(); });
    display.ShowMenuText(std::string_view(reinterpret_cast<const char*>(data), size));
    ShowMenuFile(ctx, "A.MNU", [&](std::string_view b) { sent += b.size(); });
    return 0;
}
