// The Summary window's walk over a 100 MiB document (characters, words, lines, with a CRLF line
// ending and one selection) against a UTF-8 validation pass over the same text, in one run
// (target: at most 3 times the validation pass).
// Run the release build:
//   cmake --preset release && cmake --build --preset release --target summary_bench
//   build/release/bench/summary_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench_inputs.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/panels/document_summary.hpp"

namespace {

using namespace quillmark;

const Rope& document() {
    static const Rope rope = [] {
        bench::Random random;
        const std::string words[] = {"alpha", "beta_gamma", "#tag", "caf\xC3\xA9", "x-y", "\xE6\x97\xA5\xE6\x9C\xAC"};
        std::string text;
        text.reserve((100u << 20) + 64);
        while (text.size() < (100u << 20)) {
            text += words[random.next() % 6];
            text += (random.next() % 9 == 0) ? "\n" : " ";
        }
        return Rope(text);
    }();
    return rope;
}

void utf8_validation(benchmark::State& state) {
    const Rope& text = document();
    for (auto _ : state) {
        bool valid = true;
        text.for_each_chunk([&](std::string_view chunk) { valid = valid && is_valid_utf8(chunk); });
        benchmark::DoNotOptimize(valid);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void summary_walk(benchmark::State& state) {
    const Rope& text = document();
    const SummaryRegion selection{0, text.size() / 2, false};
    for (auto _ : state) benchmark::DoNotOptimize(count_document_summary(text, LineEnding::cr_lf, {&selection, 1}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(utf8_validation)->Unit(benchmark::kMillisecond);
BENCHMARK(summary_walk)->Unit(benchmark::kMillisecond);

}  // namespace
