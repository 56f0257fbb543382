// What every fuzz target shares: a broken property stops the run at once, in the fuzzer and in
// the corpus replay alike, so the input that broke it is kept.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QM_FUZZ_REQUIRE(condition)                                                                       \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)
