/*
 * Times how fold regions held by a DocumentSyntaxState are carried through an edit. Each benchmark
 * builds a text and its fold regions, installs them through apply_syntax_results, and works out
 * the LineShift of an edit beforehand. The timed loops then call only map_through_change, so
 * neither the text edit nor the shift's computation is counted.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "quillmark/syntax/document_syntax_state.hpp"
#include "quillmark/text/line_shift.hpp"
#include "quillmark/text/rope.hpp"

namespace {

// What one typed line break costs the fold model: range(0) fold regions of four lines each,
// half of them collapsed, in a rope of five lines per region.
void fold_mend_per_line_break(benchmark::State& state) {
    const auto folds = static_cast<std::size_t>(state.range(0));
    std::string text;
    for (std::size_t line = 0; line < folds * 5; ++line) text += "    statement();\n";
    quillmark::Rope rope(text);
    quillmark::DocumentSyntaxState syntax;
    quillmark::SyntaxAnalysis analysis;
    for (std::size_t i = 0; i < folds; ++i) {
        analysis.folds.push_back({rope.line_start(i * 5), rope.line_start(i * 5 + 3), i * 5, i * 5 + 3});
    }
    syntax.apply_syntax_results(quillmark::TextSource(rope), analysis, {});
    for (std::size_t i = 0; i < folds; i += 2) (void)syntax.toggle_fold_at_line(i * 5);
    const std::size_t position = rope.line_start(folds * 5 / 2);
    rope.insert(position, "\n");
    const quillmark::LineShift insert =
        quillmark::line_shift_for_change(quillmark::TextSource(rope), position, 0, 1, 0);
    rope.erase(position, 1);
    const quillmark::LineShift erase = quillmark::line_shift_for_change(quillmark::TextSource(rope), position, 1, 0, 1);
    // The shifts alternate so that their offsets cancel out, and one iteration counts as two
    // items.
    for (auto _ : state) {
        benchmark::DoNotOptimize(syntax.map_through_change(insert));
        benchmark::DoNotOptimize(syntax.map_through_change(erase));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(fold_mend_per_line_break)->Arg(100)->Arg(10'000)->ArgNames({"folds"})->Unit(benchmark::kMicrosecond);

// A typed character within a line, with range(0) fold regions.
void fold_mend_per_typed_character(benchmark::State& state) {
    const auto folds = static_cast<std::size_t>(state.range(0));
    quillmark::DocumentSyntaxState syntax;
    quillmark::SyntaxAnalysis analysis;
    std::string text(folds * 5, '\n');
    // Every line is a lone newline, so line n starts at offset n and the same numbers serve as
    // offsets and lines.
    for (std::size_t i = 0; i < folds; ++i) analysis.folds.push_back({i * 5, i * 5 + 3, i * 5, i * 5 + 3});
    syntax.apply_syntax_results(quillmark::TextSource(text), analysis, {});
    text.insert(0, "x");
    const quillmark::LineShift typed = quillmark::line_shift_for_change(quillmark::TextSource(text), 0, 0, 1, 0);
    for (auto _ : state) benchmark::DoNotOptimize(syntax.map_through_change(typed));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fold_mend_per_typed_character)->Arg(10'000)->ArgNames({"folds"})->Unit(benchmark::kMicrosecond);

}  // namespace
