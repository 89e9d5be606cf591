#pragma once

#include <cstdio>
#include <cstdlib>

// A figure measured over a store call that failed means nothing: stop at once
// and say where.
inline void checked(int rc, const char* call, int line)
{
    if (rc == 0)
        return;
    std::fprintf(stderr, "bench: %s failed with store error %d (line %d)\n", call, rc, line);
    std::exit(1);
}

#define CHECKED(call) checked((call), #call, __LINE__)
