// A damaged line in front of a program, for tests that reach a peer through a port's
// exec: entry: this process's standard input and output are the port's end, the
// program's the far end, and the relay corrupts bytes both ways at the given rate.
//
//   corrupting_line RATE SEED COUNTS PROGRAM [ARGS...]
//
// At the end COUNTS holds the bytes carried to the program and back ("TO BACK"); the
// exit code is the program's (2 for a usage error).

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "relay.h"

int main(int argc, char** argv) {
    using namespace ov::transfer::test;
    if (argc < 5) {
        std::fputs("usage: corrupting_line RATE SEED COUNTS PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    LineFaults faults;
    faults.corruptRate = std::strtod(argv[1], nullptr);
    faults.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::string counts = argv[3];
    Peer program;
    for (int i = 4; i < argc; ++i) program.argv.emplace_back(argv[i]);

    // A terminal as the port's end passes every byte as it comes.
    termios mode{};
    if (::tcgetattr(0, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(0, TCSANOW, &mode);
    }
    RelayResult r = RunJoined(Peer{}, program, faults, 120000);

    const std::string temp = counts + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(r.bytesAtoB),
                     static_cast<unsigned long long>(r.bytesBtoA));
        std::fclose(f);
        std::rename(temp.c_str(), counts.c_str());
    }
    return r.exitB < 0 ? 1 : r.exitB;
}
