/*
 * Picks the seed and iteration count of a randomized test, from the environment where given, and
 * announces them so that a failed run can be repeated.
 */
#include "test_random.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace quillmark::testing {

namespace {

// The variable's value as a whole number; none when it is unset or empty, and a test failure
// (then none) when it is not a whole number within `most`.
std::optional<std::uint64_t> number_from_environment(const char* name, std::uint64_t most) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    // The first character is checked because strtoull also takes spaces and signs: "-1" would wrap
    // to the largest value. "12x" stops at 'x' and is refused by the *end test.
    if (*value < '0' || *value > '9' || *end != '\0' || errno == ERANGE || parsed > most) {
        ADD_FAILURE() << name << "=" << value << " is not a whole number up to " << most << "; ignored";
        return std::nullopt;
    }
    return parsed;
}

std::uint64_t seed_of_run() {
    if (auto seed = number_from_environment("SEED", std::numeric_limits<std::uint64_t>::max())) return *seed;
    std::random_device device;
    // The first draw is widened before the shift to fill the upper 32 bits.
    return (std::uint64_t{device()} << 32) | device();
}

int iterations_of_run(int default_iterations) {
    const auto iterations =
        number_from_environment("ITERATIONS", static_cast<std::uint64_t>(std::numeric_limits<int>::max()));
    // An empty optional does not equal 0, so only a written zero is reported here.
    if (iterations == 0u) {
        ADD_FAILURE() << "ITERATIONS=0 runs nothing; ignored";
        return default_iterations;
    }
    return iterations ? static_cast<int>(*iterations) : default_iterations;
}

std::string replay_text(std::uint64_t seed, int iterations) {
    return "random run: SEED=" + std::to_string(seed) + " ITERATIONS=" + std::to_string(iterations) + " replays it";
}

}  // namespace

// Members are initialized in declaration order, so the trace text can read seed and iterations.
// The default `where` is the caller's line, which puts the trace on the test.
RandomRun::RandomRun(int default_iterations, std::source_location where)
    : seed(seed_of_run()),
      iterations(iterations_of_run(default_iterations)),
      trace_(where.file_name(), static_cast<int>(where.line()), replay_text(seed, iterations)) {
    std::printf("%s\n", replay_text(seed, iterations).c_str());
    std::fflush(stdout);
}

}  // namespace quillmark::testing
