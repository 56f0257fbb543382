// The Tools menu's digest of a document against the system's sha256sum over the same bytes:
// hash_text_range walks a 256 MiB rope chunk by chunk; sha256sum reads the same bytes from a file
// under QM_BENCH_DIR (default /tmp/quillmark-bench). Both are reported side by side (the goal is
// a ratio of at most 1.3). Run the release build:
//   cmake --preset release && cmake --build --preset release --target hash_bench
//   build/release/bench/hash_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_inputs.hpp"
#include "quillmark/editing/hashes.hpp"
#include "quillmark/text/rope.hpp"

namespace {

using namespace quillmark;

constexpr std::size_t text_bytes = std::size_t{256} << 20;

const std::string& document_bytes() {
    static const std::string text = [] {
        bench::Random random;
        std::string bytes;
        bytes.reserve(text_bytes);
        while (bytes.size() < text_bytes) {
            const std::string& word = bench::english_words[random.next() % bench::english_words.size()];
            bytes += word;
            bytes += random.next() % 12 == 0 ? '\n' : ' ';
        }
        bytes.resize(text_bytes);
        return bytes;
    }();
    return text;
}

void BM_hash_text_range_256MiB(benchmark::State& state) {
    const Rope rope(document_bytes());
    for (auto _ : state) {
        auto digest = hash_text_range(HashAlgorithm::sha256, TextSource(rope), 0, rope.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
}
BENCHMARK(BM_hash_text_range_256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sha256sum_256MiB(benchmark::State& state) {
    const std::filesystem::path file = bench::bench_dir() / "hash_input.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << document_bytes();
    // The first read brings the file into the page cache, as the rope is in memory.
    (void)bench::process_seconds({"sha256sum", file.string()});
    for (auto _ : state) {
        const double seconds = bench::process_seconds({"sha256sum", file.string()});
        if (seconds < 0) {
            state.SkipWithError("sha256sum could not be started");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
    std::filesystem::remove(file);
}
BENCHMARK(BM_sha256sum_256MiB)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
