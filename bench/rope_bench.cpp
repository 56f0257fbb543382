// The rope against std::string on a 100 MiB text: building, edits, versions, line lookups,
// iteration and comparison. Each rope figure stands next to its std::string equivalent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "quillmark/text/rope.hpp"

namespace {

using quillmark::Rope;

// Pairs each operation on a Rope with the same operation on a std::string, over one shared text of
// random lowercase lines. The text and its rope are built on first use and then only read;
// benchmarks that edit do so on a copy of their own. The random pairs seed their generators alike,
// so both sides start from the same sequence of positions and choices.
constexpr std::size_t text_size = 100u << 20;

const std::string& big_text() {
    static const std::string text = [] {
        std::string out;
        out.reserve(text_size);
        std::mt19937_64 rng(1);
        while (out.size() < text_size) {
            // Each line has 20 to 99 letters plus its line break, about 60 bytes on average, which
            // makes roughly 1.7 million lines.
            const std::size_t line = 20 + rng() % 80;
            for (std::size_t i = 0; i < line; ++i) out += static_cast<char>('a' + rng() % 26);
            out += '\n';
        }
        // The loop can overshoot by up to 99 bytes. Cutting back makes the size exact, which the
        // byte rates and the middle position below rely on, but the last line may end without a
        // line break.
        out.resize(text_size);
        return out;
    }();
    return text;
}

const Rope& big_rope() {
    static const Rope rope(big_text());
    return rope;
}

void build_rope(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state) {
        Rope rope(text);
        benchmark::DoNotOptimize(rope);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size));
}
BENCHMARK(build_rope)->Unit(benchmark::kMillisecond);

void build_string(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size));
}
BENCHMARK(build_string)->Unit(benchmark::kMillisecond);

// A small insert or erase at a random place, as typing and deleting do.
template <class Text>
void random_edit(Text& text, std::mt19937_64& rng) {
    // The text must not be empty, or the modulo divides by zero. Inserts and erases are about
    // equally likely and both move five bytes, so the size stays near its start over many
    // iterations.
    const std::size_t pos = rng() % text.size();
    if (rng() % 2) {
        text.insert(pos, "typed");
    } else {
        // Close to the end fewer than five bytes may remain; std::string then erases just those.
        text.erase(pos, 5);
    }
}

void random_edits_rope(benchmark::State& state) {
    // The edits pile up in this one copy across iterations, while the shared rope stays as built
    // for the other benchmarks.
    Rope rope = big_rope();
    std::mt19937_64 rng(2);
    for (auto _ : state) random_edit(rope, rng);
}
BENCHMARK(random_edits_rope);

void random_edits_string(benchmark::State& state) {
    std::string text = big_text();
    std::mt19937_64 rng(2);
    for (auto _ : state) random_edit(text, rng);
}
BENCHMARK(random_edits_string)->Unit(benchmark::kMicrosecond);

// A snapshot kept for history, then an edit of the live text.
void copy_and_edit_rope(benchmark::State& state) {
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        // A fresh copy each time, so edits do not accumulate; making and destroying the copy are
        // part of the measured cost.
        Rope copy = big_rope();
        random_edit(copy, rng);
        benchmark::DoNotOptimize(copy);
    }
}
// Shown in nanoseconds by default, while the string version is shown in milliseconds; convert
// before comparing.
BENCHMARK(copy_and_edit_rope);

void copy_and_edit_string(benchmark::State& state) {
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        std::string copy = big_text();
        random_edit(copy, rng);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(copy_and_edit_string)->Unit(benchmark::kMillisecond);

void line_lookups_rope(benchmark::State& state) {
    const Rope& rope = big_rope();
    std::mt19937_64 rng(4);
    for (auto _ : state) {
        const std::size_t line = rope.line_of(rng() % rope.size());
        benchmark::DoNotOptimize(rope.line_start(line));
    }
}
BENCHMARK(line_lookups_rope);

// Without an index a string answers by counting line breaks from the start.
void line_lookups_string(benchmark::State& state) {
    const std::string& text = big_text();
    std::mt19937_64 rng(4);
    for (auto _ : state) {
        const std::size_t pos = rng() % text.size();
        // The number of line breaks before pos is the zero-based line number.
        const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
        // Finds the break that ends the previous line, so the line itself begins one past it, and
        // npos means the first line. In "ab\ncd" with pos 4, the count is 1 and the search from 3
        // finds 2, so the line starts at 3. The test for 0 keeps pos - 1 from wrapping round to
        // the largest value.
        const std::size_t start = text.rfind('\n', pos == 0 ? 0 : pos - 1);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(start);
    }
}
BENCHMARK(line_lookups_string)->Unit(benchmark::kMillisecond);

// Jumps from break to break with memchr, whose null result ends the loop; ++p steps past the break
// just found. After a break in the last byte, p equals end and the zero-length search returns
// null.
std::size_t count_lf(std::string_view chunk) {
    std::size_t count = 0;
    for (const char *p = chunk.data(), *end = chunk.data() + chunk.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p) {
        ++count;
    }
    return count;
}

void full_iteration_rope(benchmark::State& state) {
    const Rope& rope = big_rope();
    for (auto _ : state) {
        std::size_t lines = 0;
        // A line break is a single byte and cannot be split between chunks, so the counts of the
        // chunks add up to that of the whole text.
        rope.for_each_chunk([&](std::string_view chunk) { lines += count_lf(chunk); });
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size));
}
BENCHMARK(full_iteration_rope)->Unit(benchmark::kMillisecond);

void full_iteration_string(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state) benchmark::DoNotOptimize(count_lf(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size));
}
BENCHMARK(full_iteration_string)->Unit(benchmark::kMillisecond);

// History asks whether an edit changed the text: a copy with one byte replaced by the same byte.
void equality_after_edit_rope(benchmark::State& state) {
    const Rope& rope = big_rope();
    Rope copy = rope;
    const std::size_t middle = text_size / 2;
    // The content stays equal, so the comparison cannot end early at a difference and has to
    // establish equality.
    copy.replace(middle, 1, std::string(1, big_text()[middle]));
    for (auto _ : state) benchmark::DoNotOptimize(rope == copy);
}
BENCHMARK(equality_after_edit_rope);

void equality_after_edit_string(benchmark::State& state) {
    const std::string& text = big_text();
    std::string copy = text;
    const std::size_t middle = text_size / 2;
    // The copy has a buffer of its own, so each comparison reads through both 100 MiB texts.
    copy.replace(middle, 1, std::string(1, text[middle]));
    for (auto _ : state) benchmark::DoNotOptimize(text == copy);
}
BENCHMARK(equality_after_edit_string)->Unit(benchmark::kMillisecond);

}  // namespace
