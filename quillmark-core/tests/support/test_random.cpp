#include "test_random.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace quillmark::testing {

namespace {

// A positive number from the variable, or none when it is unset or not a number.
bool read_number(const char* name, std::uint64_t& out) {
    const char* value = std::getenv(name);
    if (!value || !*value) return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    if (*end != '\0') return false;
    out = parsed;
    return true;
}

}  // namespace

RandomRun random_run(std::string_view test_name, int default_iterations) {
    RandomRun run;
    if (!read_number("SEED", run.seed)) run.seed = std::random_device{}();
    std::uint64_t iterations = 0;
    run.iterations =
        read_number("ITERATIONS", iterations) && iterations > 0 ? static_cast<int>(iterations) : default_iterations;
    std::printf("%.*s: SEED=%llu ITERATIONS=%d\n", static_cast<int>(test_name.size()), test_name.data(),
                static_cast<unsigned long long>(run.seed), run.iterations);
    std::fflush(stdout);
    return run;
}

}  // namespace quillmark::testing
