// Seeds for randomized tests against a simple model. SEED and ITERATIONS from the environment
// replay or lengthen a run; the seed in use is printed so any failure can be replayed.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmark::testing {

struct RandomRun {
    std::uint64_t seed = 0;
    int iterations = 0;
};

// The seed (SEED, else a fresh one) and iteration count (ITERATIONS, else the default) of a run,
// printed with the test's name.
RandomRun random_run(std::string_view test_name, int default_iterations);

}  // namespace quillmark::testing
