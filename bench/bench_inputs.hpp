// What the benchmarks that generate inputs share: the folder they write them to and a small fast
// generator, so the inputs are the same on every run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace quillmark::bench {

// QM_BENCH_DIR, else /tmp/quillmark-bench; never the source tree.
inline std::filesystem::path bench_dir() {
    const char* text = std::getenv("QM_BENCH_DIR");
    return text ? std::filesystem::path(text) : std::filesystem::path("/tmp/quillmark-bench");
}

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
