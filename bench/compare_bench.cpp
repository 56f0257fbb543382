// Compare and Diff against its floors and peers, each ratio measured in one run on the same
// inputs. Inputs are generated once under QM_BENCH_DIR (default /tmp/quillmark-bench):
// - two 100,000-line files, the right one with 1 % changed lines, inserted lines and a moved
//   block; two 100,000-line files with blank lines, the right one with a 500-line block moved;
//   two 30,000-line files drawn independently from 8 distinct lines;
// - `qm-inspect compare` of each pair against GNU `diff` of the same files (both as processes,
//   output to /dev/null), and the in-process diff against a straight pass hashing every line;
// - a Refresh of two 10 MiB documents: the window thread's snapshot against the worker's diff;
// - a Character Panel query by Unicode name against one by code point.
// Run the release build:
//   cmake --preset release && cmake --build --preset release --target compare_bench qm-inspect
//   build/release/bench/compare_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/panels/character_panel.hpp"
#include "quillmark/panels/compare.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using Clock = std::chrono::steady_clock;

using quillmark::bench::bench_dir;
using quillmark::bench::process_seconds;
using quillmark::bench::Random;

std::string code_line(Random& random, std::size_t i) {
    return "    value_" + std::to_string(i) + " = compute(" + std::to_string(random.next() % 100000) + ", items[" +
           std::to_string(i % 97) + "]);";
}

struct FilePair {
    fs::path left;
    fs::path right;
    std::string left_text;
    std::string right_text;
};

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const FilePair& edited_pair() {
    static const FilePair pair = [] {
        Random random;
        std::vector<std::string> left;
        for (std::size_t i = 0; i < 100'000; ++i) left.push_back(code_line(random, i));
        std::vector<std::string> right = left;
        for (std::size_t k = 0; k < 1000; ++k) right[random.next() % right.size()] += " // changed";
        for (std::size_t k = 0; k < 300; ++k)
            right.insert(right.begin() + static_cast<std::ptrdiff_t>(random.next() % right.size()),
                         "inserted " + std::to_string(k));
        const std::vector<std::string> block(right.begin() + 10'000, right.begin() + 10'400);
        right.erase(right.begin() + 10'000, right.begin() + 10'400);
        right.insert(right.begin() + 80'000, block.begin(), block.end());
        FilePair out{bench_dir() / "compare-left.txt", bench_dir() / "compare-right.txt", join(left), join(right)};
        fs::create_directories(bench_dir());
        write_file(out.left, out.left_text);
        write_file(out.right, out.right_text);
        return out;
    }();
    return pair;
}

const FilePair& few_values_pair() {
    static const FilePair pair = [] {
        Random random;
        const std::vector<std::string> values = {"{", "}", "", "    return 0;", "  break;", "#endif", "    i++;", "//"};
        std::vector<std::string> left, right;
        for (std::size_t i = 0; i < 30'000; ++i) left.push_back(values[random.next() % values.size()]);
        for (std::size_t i = 0; i < 30'000; ++i) right.push_back(values[random.next() % values.size()]);
        FilePair out{bench_dir() / "compare-few-left.txt", bench_dir() / "compare-few-right.txt", join(left),
                     join(right)};
        fs::create_directories(bench_dir());
        write_file(out.left, out.left_text);
        write_file(out.right, out.right_text);
        return out;
    }();
    return pair;
}

// Two 100,000-line files of code with a blank line after every fifth, the right one with a block
// of 500 lines moved 40,000 lines down; the blank lines let the diff give the block's two halves
// places that differ by a slide.
const FilePair& moved_block_pair() {
    static const FilePair pair = [] {
        Random random;
        std::vector<std::string> left;
        for (std::size_t i = 0; i < 100'000; ++i) left.push_back(i % 5 == 4 ? std::string() : code_line(random, i));
        std::vector<std::string> right = left;
        const std::vector<std::string> block(right.begin() + 20'000, right.begin() + 20'500);
        right.erase(right.begin() + 20'000, right.begin() + 20'500);
        right.insert(right.begin() + 60'000, block.begin(), block.end());
        FilePair out{bench_dir() / "compare-moved-left.txt", bench_dir() / "compare-moved-right.txt", join(left),
                     join(right)};
        fs::create_directories(bench_dir());
        write_file(out.left, out.left_text);
        write_file(out.right, out.right_text);
        return out;
    }();
    return pair;
}

template <class F>
double seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(benchmark::State& state, double ours, double peer, const char* ours_name, const char* peer_name) {
    const auto n = static_cast<double>(state.iterations());
    state.counters[ours_name] = ours / n;
    state.counters[peer_name] = peer / n;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

void inspect_against_gnu_diff(benchmark::State& state, const FilePair& pair) {
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += process_seconds({QM_INSPECT_BINARY, "compare", pair.left.string(), pair.right.string()});
        peer += process_seconds({"/usr/bin/diff", pair.left.string(), pair.right.string()});
    }
    report(state, ours, peer, "qm_inspect_s", "gnu_diff_s");
}

void BM_InspectCompareVsGnuDiff_100kLinesEdited(benchmark::State& state) {
    inspect_against_gnu_diff(state, edited_pair());
}
BENCHMARK(BM_InspectCompareVsGnuDiff_100kLinesEdited)->Unit(benchmark::kMillisecond)->Iterations(5);

// The moved block's two differences must come out as Moved.
void BM_InspectCompareVsGnuDiff_100kLinesMovedBlock(benchmark::State& state) {
    const FilePair& pair = moved_block_pair();
    std::size_t moved = 0;
    for (const CompareDifference& d : compare_texts("l", "r", pair.left_text, pair.right_text).differences) {
        moved += d.kind == DifferenceKind::Moved ? 1 : 0;
    }
    if (moved != 2) state.SkipWithError("the moved block is not marked Moved");
    inspect_against_gnu_diff(state, pair);
}
BENCHMARK(BM_InspectCompareVsGnuDiff_100kLinesMovedBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InspectCompareVsGnuDiff_30kLinesOf8Values(benchmark::State& state) {
    inspect_against_gnu_diff(state, few_values_pair());
}
BENCHMARK(BM_InspectCompareVsGnuDiff_30kLinesOf8Values)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: one pass that hashes every line of both texts, as any line diff must.
std::size_t hash_every_line(const std::string& text) {
    std::size_t h = 0, start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        h ^= std::hash<std::string_view>{}(std::string_view(text).substr(start, i - start));
        start = i + 1;
    }
    return h;
}

void diff_against_hash_floor(benchmark::State& state, const FilePair& pair) {
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += seconds([&] {
            benchmark::DoNotOptimize(
                compare_texts("left", "right", pair.left_text, pair.right_text).differences.size());
        });
        floor += seconds(
            [&] { benchmark::DoNotOptimize(hash_every_line(pair.left_text) ^ hash_every_line(pair.right_text)); });
    }
    report(state, ours, floor, "compare_s", "line_hash_floor_s");
}

void BM_CompareTextsVsLineHashFloor_100kLinesEdited(benchmark::State& state) {
    diff_against_hash_floor(state, edited_pair());
}
BENCHMARK(BM_CompareTextsVsLineHashFloor_100kLinesEdited)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CompareTextsVsLineHashFloor_30kLinesOf8Values(benchmark::State& state) {
    diff_against_hash_floor(state, few_values_pair());
}
BENCHMARK(BM_CompareTextsVsLineHashFloor_30kLinesOf8Values)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Refresh: the window thread only snapshots (rope copies, names, revisions); the worker
// flattens, splits and diffs. Two 10 MiB documents with a few changed lines.
void BM_RefreshWindowThreadShareVsWorker_10MiB(benchmark::State& state) {
    Random random;
    std::string left;
    for (std::size_t i = 0; left.size() < 10u << 20; ++i) left += code_line(random, i) + "\n";
    std::string right = left;
    for (std::size_t k = 0; k < 50; ++k) right[random.next() % right.size()] = '#';
    DocumentManager documents;
    DocumentContent left_content, right_content;
    left_content.text = Rope(left);
    right_content.text = Rope(right);
    const DocumentId left_id = documents.add_document_entry(std::move(left_content), {}).value();
    const DocumentId right_id = documents.add_document_entry(std::move(right_content), {}).value();
    double window = 0, worker = 0;
    for (auto _ : state) {
        std::optional<CompareSnapshot> snapshot;
        window += seconds([&] { snapshot = snapshot_compare_documents(documents, left_id, right_id); });
        worker += seconds([&] { benchmark::DoNotOptimize(compare_snapshots(*snapshot).differences.size()); });
    }
    report(state, window, worker, "window_thread_s", "worker_s");
}
BENCHMARK(BM_RefreshWindowThreadShareVsWorker_10MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both build and filter the 256 table rows; the name query adds one lookup in the name index
// (built before the timing starts, as the first query of a run builds it).
void BM_NameQueryVsCodePointQuery(benchmark::State& state) {
    benchmark::DoNotOptimize(lookup_character_name("SPACE"));
    double name = 0, code_point = 0;
    for (auto _ : state) {
        name += seconds([] {
            benchmark::DoNotOptimize(search_characters("latin small letter e with acute", TextEncoding::utf8).size());
        });
        code_point += seconds([] { benchmark::DoNotOptimize(search_characters("U+00E9", TextEncoding::utf8).size()); });
    }
    report(state, name, code_point, "name_query_s", "code_point_query_s");
}
BENCHMARK(BM_NameQueryVsCodePointQuery)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
