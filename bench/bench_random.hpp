// The benchmarks' input generator: small and fast, so the inputs are the same on every run.
#pragma once

#include <cstdint>

namespace quillmark::bench {

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

}  // namespace quillmark::bench
