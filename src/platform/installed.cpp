/*
 * Ends the program with a message when a required instance is absent.
 */
#include "platform/installed.h"

#include <cstdio>
#include <cstdlib>

namespace ov::platform {

void MissingInstance(const char* what) {
    std::fprintf(stderr, "ov: no %s is installed\n", what);
    std::abort();
}

}  // namespace ov::platform
