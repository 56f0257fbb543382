// Reading, normalising and writing a near-maximal settings.json (just under the 8 MiB file
// limit: 128 user languages with full keyword groups, 128 saved macros, long histories).
// Reports bytes per second and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <string>

#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_load.hpp"

namespace {

using namespace quillmark;

// Fills default settings with 128 languages of 8 groups of 350 keywords, 358,400 in all, and 128
// macros of 60 steps, then serialises them. The first benchmark parses that text and writes it
// back in each pass, and the second only parses the default settings, which shows the cost of a
// small document.
std::string near_maximal_document() {
    Settings settings = default_settings();
    for (int l = 0; l < 128; ++l) {
        UserLanguage language;
        language.name = fmt::format("Language {}", l);
        language.extensions = {fmt::format("ext{}", l)};
        // One flag for each of the 8 keyword groups sized on the next line; keep the two counts
        // equal.
        language.prefix_keywords.assign(8, false);
        language.keyword_groups.resize(8);
        for (int g = 0; g < 8; ++g) {
            for (int k = 0; k < 350; ++k) language.keyword_groups[g].push_back(fmt::format("kw{}_{}", g, k));
        }
        language.line_comments = {"#"};
        language.folds = {FoldPair{{"{"}, {}, {"}"}, 1}};
        settings.user_languages.push_back(std::move(language));
    }
    for (int m = 0; m < 128; ++m) {
        NamedMacro macro{fmt::format("Macro {}", m), "", {}};
        for (int s = 0; s < 60; ++s) macro.steps.push_back(MacroKeyStep{fmt::format("text:{}", s)});
        settings.saved_macros.push_back(std::move(macro));
    }
    return settings_to_json(settings).value();
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so it also covers
// building the document and whatever ran earlier in the process.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadNormaliseWriteSettings(benchmark::State& state) {
    // Built before the loop, so generating the text is not timed.
    const std::string document = near_maximal_document();
    for (auto _ : state) {
        auto settings = parse_settings_json(document);
        auto text = settings_to_json(settings.value());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
    state.counters["document_bytes"] = static_cast<double>(document.size());
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}
BENCHMARK(BM_ReadNormaliseWriteSettings)->Unit(benchmark::kMillisecond);

void BM_ReadDefaultSettings(benchmark::State& state) {
    const std::string document = settings_to_json(default_settings()).value();
    for (auto _ : state) benchmark::DoNotOptimize(parse_settings_json(document));
}
BENCHMARK(BM_ReadDefaultSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
