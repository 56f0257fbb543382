// The Markdown preview against cmark-gfm's bare parse of the same text, in one run: the reading
// text of 1 and 8 MiB documents (target: at most 1.5 times the bare parse) and the HTML export of
// 8 MiB (at most 3 times: parse, HTML rendering, sanitising and the document frame); and the export
// of inputs that cmark-gfm alone parses in super-linear time (tens of seconds at 200 KB) against an
// ordinary document of the same size (target: within a few times of it, well under 1 s).
// Run the release build:
//   cmake --preset release && cmake --build --preset release --target markdown_bench
//   build/release/bench/markdown_bench
#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/panels/markdown_preview.hpp"

namespace {

using namespace quillmark;

// Headings, paragraphs with inline markup, lists with task items, code blocks and tables.
std::string markdown_of(std::size_t bytes) {
    bench::Random random;
    std::string text;
    text.reserve(bytes + 256);
    for (std::size_t section = 0; text.size() < bytes; ++section) {
        text += "## Section " + std::to_string(section) + "\n\nSome *emphasis*, `code` and a [link](notes/" +
                std::to_string(random.next() % 100) + ".md) in a paragraph that runs on.\n\n";
        text += "- [x] done item\n- [ ] open item\n- plain item\n\n";
        text += "```cpp\nint main() { return " + std::to_string(section % 7) + "; }\n```\n\n";
        text += "| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n";
    }
    text.resize(bytes);
    return text;
}

const std::string& input(std::size_t mib) {
    static const std::string one = markdown_of(1u << 20);
    static const std::string eight = markdown_of(8u << 20);
    return mib == 1 ? one : eight;
}

void bare_parse(benchmark::State& state) {
    cmark_gfm_core_extensions_ensure_registered();
    const std::string& text = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"table", "strikethrough", "tasklist"}) {
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        }
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* document = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void preview_text(benchmark::State& state) {
    const std::string& text = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(render_markdown_text(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void export_html(benchmark::State& state) {
    const std::string& text = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(render_markdown_html(text, "p{max-width:70ch}", Theme::light));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

struct HostileInput {
    const char* name;
    std::string text;
};

const std::vector<HostileInput>& hostile_inputs() {
    static const std::vector<HostileInput> inputs = [] {
        std::vector<HostileInput> made;
        made.push_back(
            {"deep quotes, then open brackets", std::string(100'000, '>') + " x\n" + std::string(100'000, '[')});
        made.push_back({"20,000 columns", "|" + repeat("a|", 20'000) + "\n|" + repeat("-|", 20'000) + "\n|" +
                                              repeat("b|", 20'000) + "\n"});
        made.push_back({"image openers before links", repeat("![", 33'000) + repeat("[]()", 33'000)});
        made.push_back({"short rows of a wide table",
                        "|" + repeat("a|", 200) + "\n|" + repeat("-|", 200) + "\n" + repeat("x\n", 100'000)});
        made.insert(made.begin(), HostileInput{"ordinary document", markdown_of(made.front().text.size())});
        return made;
    }();
    return inputs;
}

void hostile_export(benchmark::State& state) {
    const HostileInput& input = hostile_inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(input.name);
    for (auto _ : state) benchmark::DoNotOptimize(render_markdown_html(input.text, "", Theme::light));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

BENCHMARK(bare_parse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(preview_text)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(export_html)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(hostile_export)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
