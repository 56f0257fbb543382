/*
 * Checks what the gutter shows beside a line and which hidden range a line borders. Each test puts
 * folds or hidden ranges into a DocumentSyntaxState, then asks about single lines by index,
 * counted from 0. Collapsed folds and hidden ranges both set marks on the neighbouring lines, but
 * only a hidden range can be looked up from a line that borders it.
 */
#include "quillmark/editing/gutter_marks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

TEST(GutterMarks, MarksBookmarksFoldsAndTheLinesAroundHiddenBlocks) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "xx\n";
    const TextSource source{std::string_view(text)};
    DocumentSyntaxState syntax;
    SyntaxAnalysis analysis;
    analysis.folds = {FoldRegion{0, 0, 1, 2}, FoldRegion{0, 0, 9, 10}};
    syntax.apply_syntax_results(source, analysis, {});
    (void)syntax.toggle_fold_at_line(9);
    syntax.set_hidden_ranges({{4, 6}});  // lines 5–7 counted from 1
    // Bookmarks are kept as offsets of line starts; a line here takes 3 bytes, so these are 3 and
    // 27.
    const BookmarkSet bookmarks{source.line_start(1), source.line_start(9)};

    const auto marks = [&](std::size_t line) {
        return gutter_marks_for_line(syntax, bookmarks, line, source.line_start(line));
    };
    EXPECT_EQ(marks(0), (GutterMarks{false, false, false, FoldState::no_fold}));
    EXPECT_EQ(marks(1), (GutterMarks{true, false, false, FoldState::expanded}));
    EXPECT_EQ(marks(3), (GutterMarks{false, false, true, FoldState::no_fold}));
    EXPECT_EQ(marks(7), (GutterMarks{false, true, false, FoldState::no_fold}));
    // A collapsed fold's first line bounds the lines it hides.
    EXPECT_EQ(marks(9), (GutterMarks{true, false, true, FoldState::collapsed}));
    EXPECT_EQ(marks(11), (GutterMarks{false, true, false, FoldState::no_fold}));

    EXPECT_EQ(hidden_range_bounded_by(syntax, 3), (LineRange{4, 6}));
    EXPECT_EQ(hidden_range_bounded_by(syntax, 7), (LineRange{4, 6}));
    EXPECT_EQ(hidden_range_bounded_by(syntax, 9), std::nullopt);  // a fold, not hidden by hand
}

TEST(GutterMarks, HiddenBlockAtTheTopHasNoMarkAbove) {
    const std::string text = "a\nb\nc\nd";
    DocumentSyntaxState syntax;
    syntax.set_hidden_ranges({{0, 1}});
    const TextSource source{std::string_view(text)};
    EXPECT_EQ(gutter_marks_for_line(syntax, {}, 2, source.line_start(2)).after_hidden_lines, true);
    EXPECT_EQ(hidden_range_bounded_by(syntax, 2), (LineRange{0, 1}));
    EXPECT_EQ(hidden_range_bounded_by(syntax, 0), std::nullopt);
}

}  // namespace
}  // namespace quillmark
