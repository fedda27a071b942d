// platform_save_tool PATH TEXT | PATH --bytes N
// Saves TEXT (or N bytes of 'x') to PATH with WriteFileAtomically, as a program of the
// suite does: SIGXFSZ ignored. Exit 0 when saved, 1 with the reason on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"
#include "platform/outside_file.h"

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[2], "--bytes") == 0)) {
        std::fprintf(stderr, "usage: platform_save_tool PATH TEXT | PATH --bytes N\n");
        return 2;
    }
    std::string bytes = argc == 3 ? argv[2] : std::string(std::strtoul(argv[3], nullptr, 10), 'x');
    std::string why;
    if (ov::platform::WriteFileAtomically(argv[1], bytes.data(), bytes.size(), 0644, &why))
        return 0;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}
