#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmo::fuzz {

// A property the target checks does not hold: libFuzzer keeps the input as a crash.
[[noreturn]] inline void propertyBroken(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace velmo::fuzz
