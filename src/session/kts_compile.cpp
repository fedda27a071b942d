// kts_compile SOURCE OUTPUT: writes the .KTS key table that a key table source
// describes (see ParseKeyTableSource).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/key_input.h"

// Reads the whole source into memory, parses it and encodes the entries before the output is
// opened, so a source that fails to parse leaves an existing output file as it was. The exit code
// is 2 for a wrong argument count, 1 for a file or parse failure and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kts_compile SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kts_compile: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name, error;
    std::vector<ov::session::KeyEntry> entries;
    if (!ov::session::ParseKeyTableSource(source, &name, &entries, &error)) {
        std::fprintf(stderr, "kts_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = ov::session::EncodeKeyTable(name, entries);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, because writing to a stream that did not open leaves it
    // failed.
    if (!out) {
        std::fprintf(stderr, "kts_compile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
