#pragma once
// An environment variable set (or, with nullptr, unset) for the guard's lifetime and
// given back its old value, or unset again, when the guard goes.

#include <stdlib.h>

#include <optional>
#include <string>

namespace ov::test {

struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(const char* n, const char* value) : name(n) {
        if (const char* v = getenv(n)) old = v;
        value ? setenv(n, value, 1) : unsetenv(n);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() { old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str()); }
};

}  // namespace ov::test
