/*
 * Checks what a document's syntax state gives back once analysis results, folds, hidden lines,
 * selections, decorations and options have gone into it. An analysis carries half-open byte spans
 * over the whole text. It goes in through apply_syntax_results, which either cuts the spans by
 * line itself or takes the cut made beforehand by split_syntax_spans, and it comes out as spans
 * counted in bytes from the start of their line. Folds and hidden ranges count lines from 0 and
 * include their end line. The state carries over between calls, so the order of calls within a
 * test matters.
 */
#include "quillmark/syntax/document_syntax_state.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// The byte offsets stay 0 because the tests here look at line numbers alone. end_line is the last
// line the fold hides, not one past it.
FoldRegion fold(std::size_t start_line, std::size_t end_line) { return FoldRegion{0, 0, start_line, end_line}; }

std::string lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + (i + 1 < count ? "\n" : "");
    return text;
}

SyntaxAnalysis with_folds(std::vector<FoldRegion> folds) {
    SyntaxAnalysis outcome;
    outcome.language = LanguageId::python;
    outcome.folds = std::move(folds);
    return outcome;
}

TEST(DocumentSyntaxState, SpansSplitAtLineBreaksAndBreaksAreNeverHighlighted) {
    const std::string text = "ab\ncd\n";
    DocumentSyntaxState state;
    SyntaxAnalysis outcome;
    outcome.highlights = {HighlightSpan{1, 5, no_span_style, HighlightKind::string}};
    state.apply_syntax_results(TextSource(std::string_view(text)), outcome, {});
    // The break at byte 5 opens an empty third line, which has a list of its own.
    ASSERT_EQ(state.line_spans().size(), 3u);
    EXPECT_EQ(state.line_spans().line_list(0), (std::vector<LineSpan>{{1, 2, std::nullopt, HighlightKind::string}}));
    EXPECT_EQ(state.line_spans().line_list(1), (std::vector<LineSpan>{{0, 2, std::nullopt, HighlightKind::string}}));
    EXPECT_TRUE(state.line_spans().line_list(2).empty());
    // Commands that skip comments and strings step over their pieces line by line.
    EXPECT_EQ(state.comment_and_string_ranges(TextSource(std::string_view(text))),
              (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {3, 5}}));
}

// The worker splits spans ahead of time over a rope with tiny chunks: spans out of order, across
// lines, past the end or inside a character are treated as the text path treats them, and applying
// the split hands back the spans it replaced.
TEST(DocumentSyntaxState, PreSplitSpansMatchTheTextPath) {
    // The literal is cut after \xA9 because b is a hex digit: written together, the escape would
    // swallow it.
    const std::string text =
        "a\xC3\xA9"
        "b\n\nxy\nz";
    SyntaxAnalysis outcome;
    outcome.highlights = {HighlightSpan{7, 10, no_span_style, HighlightKind::keyword},
                          HighlightSpan{0, 6, no_span_style, HighlightKind::comment},
                          HighlightSpan{1, 2, no_span_style, HighlightKind::string},
                          HighlightSpan{9, 99, no_span_style, HighlightKind::number},
                          HighlightSpan{9, 10, no_span_style, HighlightKind::number}};
    DocumentSyntaxState by_text;
    by_text.apply_syntax_results(TextSource(std::string_view(text)), outcome, {});
    const Rope rope(text, 2);
    const SplitSyntaxSpans split = split_syntax_spans(TextSource(rope), outcome);
    EXPECT_EQ(split.line_count, 4u);
    DocumentSyntaxState pre_split;
    SyntaxAnalysis first = outcome;
    // The analysis is handed over as an rvalue, so a copy goes in and outcome stays whole for the
    // second call. A fresh state has no spans to replace, hence the empty return.
    EXPECT_TRUE(pre_split.apply_syntax_results(std::move(first), split, {}).empty());
    EXPECT_EQ(pre_split.line_spans(), by_text.line_spans());
    EXPECT_EQ(pre_split.comment_and_string_ranges(TextSource(rope)),
              by_text.comment_and_string_ranges(TextSource(rope)));
    EXPECT_EQ(pre_split.line_spans().line_list(0),
              (std::vector<LineSpan>{{0, 4, std::nullopt, HighlightKind::comment}}));
    EXPECT_EQ(pre_split.line_spans().line_list(2),
              (std::vector<LineSpan>{{1, 2, std::nullopt, HighlightKind::keyword}}));
    EXPECT_EQ(pre_split.line_spans().line_list(3),
              (std::vector<LineSpan>{{0, 1, std::nullopt, HighlightKind::keyword},
                                     {0, 1, std::nullopt, HighlightKind::number}}));
    SyntaxAnalysis second = outcome;
    EXPECT_EQ(pre_split.apply_syntax_results(std::move(second), split, {}), by_text.line_spans());
}

// Explicit styles travel as indices into the analysis's table: each line's spans resolve to the
// style they named, the default style covers every non-empty line first, and an index past the
// table leaves the span unstyled.
TEST(DocumentSyntaxState, SplitSpansResolveTheirStylesLineByLine) {
    const std::string text = "ab\ncd\n\nx";
    const SyntaxTextStyle bold{.bold = true};
    const SyntaxTextStyle italic{.italic = true};
    SyntaxAnalysis outcome;
    // Index 0 is bold, no span names index 1, and 9 lies past both entries. The span with index 9
    // loses its style but keeps its kind.
    outcome.styles = {bold, SyntaxTextStyle{.underline = true}};
    outcome.default_style = italic;
    outcome.highlights = {HighlightSpan{1, 4, 0, HighlightKind::keyword}, HighlightSpan{3, 5, 9, HighlightKind::string},
                          HighlightSpan{7, 8, no_span_style, HighlightKind::number}};
    const std::vector<std::vector<LineSpan>> expected = {
        {{0, 2, italic, std::nullopt}, {1, 2, bold, HighlightKind::keyword}},
        {{0, 2, italic, std::nullopt},
         {0, 1, bold, HighlightKind::keyword},
         {0, 2, std::nullopt, HighlightKind::string}},
        {},
        {{0, 1, italic, std::nullopt}, {0, 1, std::nullopt, HighlightKind::number}},
    };
    const Rope rope(text, 3);
    for (const TextSource& source : {TextSource(std::string_view(text)), TextSource(rope)}) {
        const SplitSyntaxSpans split = split_syntax_spans(source, outcome);
        ASSERT_EQ(split.lines.size(), expected.size());
        // The lines hold 2, 3, 0 and 2 pieces; the empty line gets nothing, not even the default
        // style.
        EXPECT_EQ(split.lines.span_count(), 7u);
        for (std::size_t line = 0; line < expected.size(); ++line) {
            EXPECT_EQ(split.lines.line_list(line), expected[line]) << line;
        }
        // Asking for the line after the last gives an empty list instead of failing.
        EXPECT_TRUE(split.lines.line(expected.size()).empty());
    }
}

TEST(DocumentSyntaxState, FoldsCollapseInnermostAndSurviveResultsWhileTheyExist) {
    const std::string text = lines(12);
    const TextSource source{std::string_view(text)};
    DocumentSyntaxState state;
    state.apply_syntax_results(source, with_folds({fold(0, 10), fold(2, 5), fold(7, 9)}), {});
    const auto toggled = state.toggle_fold_at_line(3);  // inside both 0-10 and 2-5
    ASSERT_TRUE(toggled);
    EXPECT_EQ(toggled->start_line, 2u);
    EXPECT_TRUE(toggled->collapsed);
    ASSERT_TRUE(state.toggle_fold_at_line(7));
    EXPECT_EQ(state.merged_hidden_ranges(), (std::vector<LineRange>{{3, 5}, {8, 9}}));
    EXPECT_EQ(state.is_fold_collapsed_at(2), FoldState::collapsed);
    EXPECT_EQ(state.is_fold_collapsed_at(0), FoldState::expanded);
    EXPECT_EQ(state.is_fold_collapsed_at(1), FoldState::no_fold);
    EXPECT_FALSE(state.toggle_fold_at_line(11).has_value());

    // The fold at line 7 is gone from the next result: that line is no longer collapsed.
    state.apply_syntax_results(source, with_folds({fold(0, 10), fold(2, 5)}), {});
    EXPECT_EQ(state.collapsed_folds(), std::set<std::size_t>{2});
    EXPECT_EQ(state.document_language().collapsed_count, 1u);
    // Position 4 is a line, hidden by the fold 2-5. Opening that one leaves nothing collapsed, so
    // expand_all_folds has none to open.
    EXPECT_EQ(state.expand_folds_hiding_position(4), 1u);
    EXPECT_EQ(state.expand_all_folds(), 0u);
}

TEST(NextFoldHidingPosition, AFoldHidesTheLinesAfterItsStartUpToItsEnd) {
    const std::vector<FoldRegion> folds = {fold(10, 20), fold(12, 14), fold(30, 40)};
    const std::set<std::size_t> collapsed = {10, 12, 30, 50};  // 50 has no region: passed over
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 10), std::nullopt);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 11), 10u);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 20), 10u);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 13), 10u);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 13, 11), 12u);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 13, 13), std::nullopt);
    EXPECT_EQ(next_fold_hiding_position(folds, collapsed, 21), std::nullopt);
}

TEST(DocumentSyntaxState, AtLeastOneLineStaysVisible) {
    for (const std::size_t count : {10u, 11u}) {
        const std::string text = lines(count);
        DocumentSyntaxState state;
        state.add_hidden_range({0, 9});
        state.apply_syntax_results(TextSource(std::string_view(text)), with_folds({}), {});
        EXPECT_EQ(state.hidden_ranges().empty(), count == 10) << count;
        EXPECT_EQ(state.hidden_line_count(), count == 10 ? 0u : 10u);
    }
    DocumentSyntaxState state;
    state.set_hidden_ranges({{2, 3}, {4, 6}, {10, 11}});
    EXPECT_EQ(state.merged_hidden_ranges(), (std::vector<LineRange>{{2, 6}, {10, 11}}));
    EXPECT_EQ(state.document_line_for_visible_line(2, 20), 7u);
    EXPECT_EQ(state.document_line_for_visible_line(5, 20), 12u);
    EXPECT_EQ(state.document_line_for_visible_line(50, 20), 19u);
}

TEST(DocumentSyntaxState, SmartHighlightsAndDecorations) {
    const std::string text = "foo bar foo\nfoo\n";
    const TextSource source{std::string_view(text)};
    DocumentSyntaxState state;
    // The selection itself is not marked, only its other occurrences.
    state.update_smart_highlights(source, std::pair<std::size_t, std::size_t>{0, 3}, SmartHighlightOptions{});
    EXPECT_EQ(state.smart_highlight_spans(),
              (LineSpanMap{{0, {{8, 11, std::nullopt, std::nullopt}}}, {1, {{0, 3, std::nullopt, std::nullopt}}}}));
    state.update_smart_highlights(source, std::pair<std::size_t, std::size_t>{8, 13}, SmartHighlightOptions{});
    EXPECT_TRUE(state.smart_highlight_spans().empty());  // holds a line break

    // A selection of 2,047 characters still highlights its other occurrence; one of 2,048 does not.
    for (const std::size_t chars : {2'047u, 2'048u}) {
        const std::string word(chars, 'x');
        const std::string line = word + " " + word;
        state.update_smart_highlights(TextSource(std::string_view(line)), std::pair<std::size_t, std::size_t>{0, chars},
                                      SmartHighlightOptions{.whole_word = true});
        // The second word follows the first and a space: for 2,047 characters it runs from 2,048
        // to 4,095. The state is reused, so the empty map at 2,048 also shows that the spans of
        // the round before are cleared.
        const LineSpanMap other{{0, {{chars + 1, 2 * chars + 1, std::nullopt, std::nullopt}}}};
        EXPECT_EQ(state.smart_highlight_spans(), chars < 2'048 ? other : LineSpanMap{}) << chars;
    }

    std::vector<std::pair<std::size_t, std::size_t>> ranges(decoration_range_limit, {0, 1});
    ranges.push_back({4, 7});  // the 10,001st is ignored
    EXPECT_TRUE(state.set_decoration_ranges(source, ranges));
    EXPECT_EQ(state.decoration_spans().size(), 1u);
    // The return value tells whether anything changed, so the same list gives false the second
    // time, although it is longer than the limit.
    EXPECT_FALSE(state.set_decoration_ranges(source, ranges));
}

TEST(DocumentSyntaxState, SettersCompareBeforeTheyStore) {
    DocumentSyntaxState state;
    const std::vector<SyntaxStyleOverride> overrides = {SyntaxStyleOverride{}};
    state.set_style_overrides(overrides);
    // Read after the first store, so only later changes count. The default options equal what a
    // fresh state holds and leave the revision alone.
    const auto revision = state.revision();
    state.set_style_overrides(overrides);
    state.set_view_options(EditorViewOptions{});
    state.set_link_options(UrlPreferences{});
    EXPECT_EQ(state.revision(), revision);
    UrlPreferences off;
    off.enabled = false;
    state.set_link_options(off);
    EXPECT_EQ(state.revision(), revision + 1);
}

TEST(LinkSpans, SplitOverLines) {
    const std::string text = "a https://x.example\nb";
    // The break is byte 19 and b is byte 20. Unlike syntax spans, the first piece takes in the
    // break and ends at 20; the second starts again from 0 on its own line.
    const auto spans = link_spans_from_ranges(TextSource(std::string_view(text)), {{2, 21}});
    EXPECT_EQ(spans,
              (LineSpanMap{{0, {{2, 20, std::nullopt, std::nullopt}}}, {1, {{0, 1, std::nullopt, std::nullopt}}}}));
}

}  // namespace
}  // namespace quillmark
