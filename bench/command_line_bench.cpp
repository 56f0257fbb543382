/*
 * Times parsing one command line of 1,000 file names followed by -n42; the arguments are built
 * once, before the loop, so their construction is not timed.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillmark/startup/command_line.hpp"

namespace {

void parse_long_command_line(benchmark::State& state) {
    std::vector<quillmark::RawArgument> arguments;
    for (int i = 0; i < 1000; ++i) arguments.push_back(quillmark::raw_argument_from_native("file" + std::to_string(i)));
    arguments.push_back(quillmark::raw_argument_from_native("-n42"));
    for (auto _ : state) benchmark::DoNotOptimize(quillmark::parse_command_line(arguments));
}
BENCHMARK(parse_long_command_line);

}  // namespace
