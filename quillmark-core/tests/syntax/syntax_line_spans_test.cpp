#include "quillmark/syntax/syntax_line_spans.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {
namespace {

using Model = std::vector<std::vector<SyntaxLineSpan>>;

// A table of `lines` lines with a few spans each, from a text split as the worker splits one, and
// the model of it.
std::pair<SyntaxLineSpans, Model> random_table(std::mt19937_64& random, std::size_t lines) {
    std::string text;
    SyntaxAnalysis analysis;
    Model model(lines);
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t start = text.size();
        const std::size_t length = random() % 12;
        text.append(length, 'x');
        // Lines without a span and lines with several, apart, as a highlighter leaves them.
        for (std::size_t at = 0; at + 1 < length; at += 2 + random() % 4) {
            const std::size_t end = at + 1 + random() % (length - at - 1);
            const auto kind = static_cast<HighlightKind>(random() % 8);
            analysis.highlights.push_back(HighlightSpan{static_cast<std::uint32_t>(start + at),
                                                        static_cast<std::uint32_t>(start + end), no_span_style, kind});
            model[line].push_back(SyntaxLineSpan{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end),
                                                 no_span_style, kind, true});
            at = end;
        }
        if (line + 1 < lines) text += '\n';
    }
    // At least one span, so that the split keeps its lines.
    if (analysis.highlights.empty()) {
        text.insert(0, "y");
        analysis.highlights.push_back(HighlightSpan{0, 1, no_span_style, HighlightKind::keyword});
        for (SyntaxLineSpan& span : model[0]) {
            ++span.start;
            ++span.end;
        }
        model[0].insert(model[0].begin(), SyntaxLineSpan{0, 1, no_span_style, HighlightKind::keyword, true});
    }
    SplitSyntaxSpans split = split_syntax_spans(TextSource(text), analysis);
    return {std::move(split.lines), std::move(model)};
}

void expect_table_is(const SyntaxLineSpans& table, const Model& model) {
    ASSERT_EQ(table.size(), model.size());
    std::size_t spans = 0;
    for (std::size_t line = 0; line < model.size(); ++line) {
        ASSERT_TRUE(std::ranges::equal(table.line(line), model[line])) << "line " << line;
        spans += model[line].size();
    }
    EXPECT_EQ(table.span_count(), spans);
    EXPECT_TRUE(table.line(model.size()).empty());
}

// Lines replaced at random places of a table of several blocks, in runs that start and end inside
// blocks, on their seams and at both ends of the table: every line reads as the model says, the
// table it was made from is left as it was, and the blocks never fragment.
TEST(SyntaxLineSpans, ReplacedLinesMatchAModelAndShareTheRest) {
    const testing::RandomRun run(80);
    std::mt19937_64 random(run.seed);
    constexpr std::size_t block = SyntaxLineSpans::lines_per_block;
    auto [table, model] = random_table(random, 2 * block + 17);
    for (int i = 0; i < run.iterations; ++i) {
        const std::size_t first = random() % 5 == 0 ? (random() % 2 == 0 ? 0 : model.size()) : random() % model.size();
        const std::size_t replaced = std::min(model.size() - first, random() % 3 == 0 ? random() % 700 : random() % 4);
        const std::size_t added = random() % 4 == 0 ? random() % 1200 : random() % 5;
        if (model.size() - replaced + added == 0) continue;
        auto [lines, lines_model] = random_table(random, std::max<std::size_t>(added, 1));
        const SyntaxLineSpans before = table;
        const Model model_before = model;
        SyntaxLineSpans next = table.with_lines_replaced(first, replaced, lines);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                    model.begin() + static_cast<std::ptrdiff_t>(first + replaced));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(first), lines_model.begin(), lines_model.end());
        expect_table_is(next, model);
        if (i % 8 == 0) expect_table_is(before, model_before);
        EXPECT_LE(next.block_count(), 2 * (model.size() / block) + 3);
        if (::testing::Test::HasFailure()) return;
        table = std::move(next);
    }
}

// Equality reads lines: the same lines put back into a table made of other blocks compare equal.
TEST(SyntaxLineSpans, TablesCompareByTheirLinesNotTheirBlocks) {
    std::mt19937_64 random(7);
    auto [table, model] = random_table(random, 2000);
    auto [middle, middle_model] = random_table(random, 3);
    const SyntaxLineSpans changed = table.with_lines_replaced(1000, 1, middle);
    EXPECT_EQ(changed.size(), 2002u);
    EXPECT_EQ(changed.with_lines_replaced(0, 2002, table), table);
    EXPECT_EQ(changed.with_lines_replaced(
                  1000, 3,
                  table.with_lines_replaced(0, 1000, SyntaxLineSpans{}).with_lines_replaced(1, 999, SyntaxLineSpans{})),
              table);
}

}  // namespace
}  // namespace quillmark
