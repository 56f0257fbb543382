// Search Results archive figures: reading a 100,000-record archive (parse and checks) against a
// bare nlohmann parse of the same bytes, writing it in each form, and grouping 100,000 hits.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "quillmark/search/search_results_io.hpp"
#include "search_result_hits.hpp"

using namespace quillmark;

namespace {

// Swallows an export and keeps only its byte count, so a writer is measured without the cost of
// storing its output. The benchmarks below share inputs made on first use: archive() turns
// generated hits into an archive, and archive_bytes() serialises it once through StringOutput for
// the two parsing benchmarks. Grouping works on the hits themselves and needs no archive.
class CountingOutput final : public ResultsOutput {
public:
    // An empty expected means success, so this sink never makes a writer fail.
    std::expected<void, std::string> write(std::string_view bytes) override {
        total += bytes.size();
        return {};
    }
    std::size_t total = 0;
};

class StringOutput final : public ResultsOutput {
public:
    std::expected<void, std::string> write(std::string_view bytes) override {
        text += bytes;
        return {};
    }
    std::string text;
};

const SearchResultsArchive& archive() {
    static const SearchResultsArchive built = [] {
        SearchResultsArchive a = build_results_archive("Find in Files", {.text = "needle", .scope = "directory /p"},
                                                       quillmark::bench::search_result_hits(100'000), {});
        for (std::size_t i = 0; i < a.results.size(); ++i) {
            a.results[i].path = PortableSearchPath{SearchPathStyle::unix, "/project/" + a.results[i].display_path};
            // The second number grows with the index, so no two records carry the same
            // fingerprint.
            a.results[i].fingerprint = SearchResultFileFingerprint{1234, 1'700'000'000'000'000'000 + i};
        }
        return a;
    }();
    return built;
}

const std::string& archive_bytes() {
    static const std::string bytes = [] {
        StringOutput out;
        (void)write_json_archive(archive(), out);
        return out.text;
    }();
    return bytes;
}

void BM_ImportArchiveParseAndCheck(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = parse_results_archive(archive_bytes());
        benchmark::DoNotOptimize(validate_results_archive(*parsed));
    }
    // Both parsing benchmarks count the same text once per pass, so their byte rates compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_bytes().size()));
}

void BM_BareNlohmannParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(archive_bytes()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_bytes().size()));
}

void BM_WriteForm(benchmark::State& state) {
    // The registered arguments 0 to 2 are cast straight to the enum. A new format needs a case
    // below and a wider range at the registration; a value without a case would leave the total at
    // 0.
    const auto format = static_cast<SearchResultsExportFormat>(state.range(0));
    for (auto _ : state) {
        CountingOutput out;
        switch (format) {
            case SearchResultsExportFormat::text:
                (void)write_text_export(archive(), out);
                break;
            case SearchResultsExportFormat::csv:
                (void)write_csv_export(archive(), out);
                break;
            case SearchResultsExportFormat::json:
                (void)write_json_archive(archive(), out);
                break;
        }
        benchmark::DoNotOptimize(out.total);
    }
}

void BM_GroupHundredThousandHits(benchmark::State& state) {
    const std::vector<SearchResultHit> source = quillmark::bench::search_result_hits(100'000);
    for (auto _ : state) {
        state.PauseTiming();
        // The grouping call is handed its vector by move, so each pass needs a fresh copy, made
        // while the timer is paused to keep copying 100,000 hits out of the figure.
        std::vector<SearchResultHit> copy = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(group_results_by_path("t", {}, std::move(copy)));
    }
}

}  // namespace

BENCHMARK(BM_ImportArchiveParseAndCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteForm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupHundredThousandHits)->Unit(benchmark::kMillisecond);
