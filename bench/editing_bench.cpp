// The editing transforms against plain peers on the same inputs, reported side by side:
//   - sorting 1,000,000 lines lexicographically against `LC_ALL=C sort -s` on the same file;
//   - comments, blanks and case over 100,000 lines against splitting and re-joining them;
//   - brace matching across 10 MB with 100,000 comment spans against the same walk without spans;
//   - redaction up to its 16 MiB output limit against writing the masks from a table.
// Inputs are generated in memory, and the sort file under QM_BENCH_DIR (default
// /tmp/quillmark-bench). Run the release build:
//   cmake --preset release && cmake --build --preset release --target editing_bench
//   build/release/bench/editing_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/editing/blank_operations.hpp"
#include "quillmark/editing/brace_matching.hpp"
#include "quillmark/editing/case_conversion.hpp"
#include "quillmark/editing/comment_commands.hpp"
#include "quillmark/editing/line_operations.hpp"
#include "quillmark/editing/redaction.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

using bench::Random;

std::string generate_lines(std::size_t count) {
    Random random;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = 10 + random.next() % 50;
        if (random.next() % 4 == 0) text += "    ";
        for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + random.next() % 26);
        if (random.next() % 3 == 0) text += "  \t";
        text += '\n';
    }
    return text;
}

fs::path sort_input() {
    const char* dir = std::getenv("QM_BENCH_DIR");
    const fs::path folder = dir ? fs::path(dir) : fs::path("/tmp/quillmark-bench");
    fs::create_directories(folder);
    const fs::path file = folder / "editing_sort_input.txt";
    if (!fs::exists(file)) std::ofstream(file, std::ios::binary) << generate_lines(1'000'000);
    return file;
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_sort_lines_key0(benchmark::State& state) {
    const std::string text = read_whole(sort_input());
    const LineOperation sort{LineOperationKind::sort_lines, LineSortKey::lexicographic, SortDirection::ascending};
    for (auto _ : state) {
        auto result = plan_line_operation(text, single_region(0, 0), sort, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_sort_lines_key0)->Unit(benchmark::kMillisecond);

void BM_gnu_sort_stable_c_locale(benchmark::State& state) {
    const fs::path input = sort_input();
    const std::string command = "LC_ALL=C sort -s '" + input.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed");
    }
}
BENCHMARK(BM_gnu_sort_stable_c_locale)->Unit(benchmark::kMillisecond);

const std::string& hundred_thousand_lines() {
    static const std::string text = generate_lines(100'000);
    return text;
}

void BM_split_and_rejoin(benchmark::State& state) {
    const std::string& text = hundred_thousand_lines();
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t lf = text.find('\n', at);
            lines.emplace_back(text.substr(at, lf - at));
            at = lf + 1;
        }
        std::string joined;
        joined.reserve(text.size());
        for (const std::string& line : lines) {
            joined += line;
            joined += '\n';
        }
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_split_and_rejoin)->Unit(benchmark::kMillisecond);

void BM_toggle_line_comment(benchmark::State& state) {
    const std::string& text = hundred_thousand_lines();
    const CommentTokens tokens = comment_tokens_for(LanguageId::cpp);
    for (auto _ : state) {
        auto result =
            plan_comment_command(text, single_region(0, text.size()), CommentCommandKind::toggle_line, tokens);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_toggle_line_comment)->Unit(benchmark::kMillisecond);

void BM_trim_trailing(benchmark::State& state) {
    const std::string& text = hundred_thousand_lines();
    for (auto _ : state) {
        auto result = plan_blank_operation(text, single_region(0, 0), BlankOperation::trim_trailing, 4);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_trim_trailing)->Unit(benchmark::kMillisecond);

void BM_upper_case(benchmark::State& state) {
    const std::string& text = hundred_thousand_lines();
    for (auto _ : state) {
        auto result = plan_case_conversion(text, single_region(0, text.size()), TextCaseKind::upper, 0);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_upper_case)->Unit(benchmark::kMillisecond);

// Ten megabytes of calls, the outermost pair around everything; the span-free text holds an "x"
// where the other holds a hidden ")", so both walks cross the whole text.
struct BraceInput {
    std::string text;
    std::vector<SkippedSpan> spans;
};
BraceInput make_brace_input(bool with_spans) {
    BraceInput made;
    Random random;
    made.text = "(";
    // Every fourth call's string holds a stray ")" (hidden by its span when there are spans):
    // about 100,000 spans over the ten megabytes.
    for (std::size_t call = 0; made.text.size() < 10'000'000; ++call) {
        const std::size_t start = made.text.size();
        const bool stray = with_spans && call % 4 == 0;
        made.text += stray ? "f(a, [b], {c}) \"str)\" x" : "f(a, [b], {c}) \"strx\" x";
        if (stray) made.spans.push_back({start + 15, start + 21});
        if (random.next() % 8 == 0) made.text += '\n';
    }
    made.text += ")";
    return made;
}

void BM_brace_match_with_spans(benchmark::State& state) {
    static const BraceInput input = make_brace_input(true);
    for (auto _ : state) benchmark::DoNotOptimize(match_brace(input.text, 0, input.spans));
}
BENCHMARK(BM_brace_match_with_spans)->Unit(benchmark::kMillisecond);

void BM_brace_match_without_spans(benchmark::State& state) {
    static const BraceInput input = make_brace_input(false);
    for (auto _ : state) benchmark::DoNotOptimize(match_brace(input.text, 0, {}));
}
BENCHMARK(BM_brace_match_without_spans)->Unit(benchmark::kMillisecond);

const std::string& sixteen_mebibytes() {
    static const std::string text = [] {
        std::string made = generate_lines(400'000);
        made.resize(redaction_max_bytes / 3);
        return made;
    }();
    return text;
}

void BM_redact(benchmark::State& state) {
    const std::string& text = sixteen_mebibytes();
    for (auto _ : state) {
        auto result = plan_redaction(text, single_region(0, text.size()), RedactionMask::full_block);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_redact)->Unit(benchmark::kMillisecond);

void BM_masks_from_a_table(benchmark::State& state) {
    const std::string& text = sixteen_mebibytes();
    static const std::string_view table[2] = {"\u2588", "\n"};
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size() * 3);
        for (const char c : text) out += table[c == '\n' ? 1 : 0];
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_masks_from_a_table)->Unit(benchmark::kMillisecond);

}  // namespace
