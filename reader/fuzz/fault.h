// How a fuzz target reports what no sanitizer sees: a wrong result, a
// buffer that changed behind its size, a command that must not have gone
// out. libFuzzer takes the abort as a crash and keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

[[noreturn]] inline void fault(const char* what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) fault(what);
}

}  // namespace fuzzing
