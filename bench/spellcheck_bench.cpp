// Live spell checking against its peer and its floor, each ratio measured in one run:
// - `qm-inspect spellcheck` of an 8 MiB English text against `hunspell -l -d en_US` on the same
//   file (both as processes, output to /dev/null, each loading its dictionary); goal ≤ 1.5×;
// - posting a job for a 100 MiB document against posting one for a 1 KiB document: a job holds a
//   rope snapshot, so both cost the same; goal ≤ 1.5×.
// The input is generated once under QM_BENCH_DIR (default /tmp/quillmark-bench). Run the release build:
//   cmake --preset release && cmake --build --preset release --target spellcheck_bench qm-inspect
//   build/release/bench/spellcheck_bench
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/spellcheck/spell_check.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using Clock = std::chrono::steady_clock;

using quillmark::bench::bench_dir;
using quillmark::bench::english_words;
using quillmark::bench::process_seconds;
using quillmark::bench::Random;

constexpr std::array misspellings{"teh", "wrold", "recieve", "seperate", "definately", "occured"};

// About 8 MiB of English words in sentences, one word in 200 misspelled.
const fs::path& english_file() {
    static const fs::path path = [] {
        const fs::path file = bench_dir() / "spellcheck_english.txt";
        if (fs::exists(file)) return file;
        fs::create_directories(bench_dir());
        Random random;
        std::string text;
        while (text.size() < spell_check_byte_limit - 100) {
            const std::uint64_t roll = random.next();
            text += roll % 200 == 0 ? misspellings[(roll >> 8) % misspellings.size()]
                                    : english_words[(roll >> 8) % english_words.size()];
            text += (roll >> 20) % 12 == 0 ? ".\n" : " ";
        }
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

void BM_InspectSpellcheckVsHunspell_8MiBEnglish(benchmark::State& state) {
    const fs::path& file = english_file();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += process_seconds({QM_INSPECT_BINARY, "spellcheck", file.string()});
        peer += process_seconds({"hunspell", "-l", "-d", "/usr/share/hunspell/en_US", file.string()});
    }
    if (peer < 0) state.SkipWithError("hunspell is not installed (scripts/setup installs it)");
    const auto n = static_cast<double>(state.iterations());
    state.counters["qm_inspect_s"] = ours / n;
    state.counters["hunspell_s"] = peer / n;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_InspectSpellcheckVsHunspell_8MiBEnglish)->Unit(benchmark::kMillisecond)->Iterations(3);

// Posting as the window does: the document's rope into the slot, replacing the untaken job.
double post_seconds(const Rope& text, int posts) {
    auto ends = make_request_mailbox<SingleSlot, SpellCheckJob>();
    const auto start = Clock::now();
    for (int i = 0; i < posts; ++i) ends.mailbox.post(SpellCheckJob{text, 1, static_cast<std::uint64_t>(i)});
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PostJob_100MiBVs1KiB(benchmark::State& state) {
    const Rope large(std::string(100u << 20, 'a'));
    const Rope small(std::string(1024, 'a'));
    constexpr int posts = 10'000;
    double large_s = 0, small_s = 0;
    for (auto _ : state) {
        large_s += post_seconds(large, posts);
        small_s += post_seconds(small, posts);
    }
    const auto n = static_cast<double>(state.iterations()) * posts;
    state.counters["post_100MiB_us"] = large_s / n * 1e6;
    state.counters["post_1KiB_us"] = small_s / n * 1e6;
    state.counters["ratio"] = small_s > 0 ? large_s / small_s : 0;
}
BENCHMARK(BM_PostJob_100MiBVs1KiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
