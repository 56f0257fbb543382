// Word completions collected from a 4 MiB document, beside a bare split of the same text into
// its words (the least any collection has to do).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "completion_text.hpp"
#include "quillmark/editing/completion_lists.hpp"

namespace {

using namespace quillmark;

// Bytes outside ASCII fail every range, so a multi-byte UTF-8 character would end a word.
bool is_ascii_word(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void BM_WordCompletions4MiB(benchmark::State& state) {
    const std::string text = quillmark::bench::completion_document_text();
    for (auto _ : state) {
        // The position passed is the end of the text, just after the trailing "val".
        WordCompletions result = collect_word_completions(text, text.size());
        benchmark::DoNotOptimize(result);
        state.counters["candidates"] = static_cast<double>(result.candidates.size());
    }
}
BENCHMARK(BM_WordCompletions4MiB)->Unit(benchmark::kMillisecond);

void BM_BareWordSplit4MiB(benchmark::State& state) {
    const std::string text = quillmark::bench::completion_document_text();
    // The generator fills the text to at least this limit before adding "val", so the view stays
    // in bounds and leaves that prefix out.
    const std::string_view scanned(text.data(), word_completion_byte_limit);
    for (auto _ : state) {
        std::unordered_set<std::string_view> words;
        std::size_t seen = 0;
        std::size_t at = 0;
        // `seen` counts occurrences, repeats included, so the word limit can stop the scan while
        // the set is still small.
        while (at < scanned.size() && seen < word_completion_word_limit) {
            if (!is_ascii_word(scanned[at])) {
                ++at;
                continue;
            }
            const std::size_t start = at;
            while (at < scanned.size() && is_ascii_word(scanned[at])) ++at;
            // Digits count as word characters: "value0 = compute_total(item_0, 42); // note"
            // yields five words, "42" among them.
            if (at - start < 2) continue;
            ++seen;
            // The set holds views into `text`, which must outlive it.
            words.insert(scanned.substr(start, at - start));
        }
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_BareWordSplit4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
