// Seeds for randomized tests against a simple model. SEED and ITERATIONS from the environment
// replay or lengthen a run. The seed in use is printed when the run starts (so a crash still
// shows it) and named in every failure reported while the run lives, with the variables that
// replay it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <source_location>

namespace quillmark::testing {

class RandomRun {
public:
    // The seed is SEED, else a fresh one; the iteration count is ITERATIONS, else the default. A
    // variable that is set but not a whole number (or a zero count) fails the test.
    explicit RandomRun(int default_iterations, std::source_location where = std::source_location::current());
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    const std::uint64_t seed;
    const int iterations;

private:
    ::testing::ScopedTrace trace_;
};

}  // namespace quillmark::testing
