#include "quillmark/panels/document_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quillmark/text/rope.hpp"

namespace quillmark {
namespace {

TEST(DocumentMapRows, LinesSpreadOverAtMost1200Rows) {
    struct Case {
        std::uint64_t lines;
        std::size_t rows;
        std::uint64_t longest_row;  // lines the widest row stands for
    };
    const std::vector<Case> cases = {{0, 1, 1}, {10, 10, 1}, {1200, 1200, 1}, {1201, 1200, 2}, {2400, 1200, 2}};
    for (const Case& c : cases) {
        const DocumentMapModel model = build_document_map_rows(c.lines);
        ASSERT_EQ(model.rows.size(), c.rows) << c.lines;
        std::uint64_t next = 0, longest = 0;
        for (const DocumentMapRow& row : model.rows) {
            EXPECT_EQ(row.first_line, next);  // rows tile the lines without gaps
            longest = std::max(longest, row.last_line - row.first_line + 1);
            next = row.last_line + 1;
        }
        EXPECT_EQ(next, std::max<std::uint64_t>(c.lines, 1));
        EXPECT_EQ(longest, c.longest_row) << c.lines;
        EXPECT_EQ(model.max_columns, 160u);
    }
}

TEST(DocumentMapRows, LineWidths) {
    struct Case {
        std::string line;
        std::uint64_t indent;
        std::uint64_t width;
    };
    const std::vector<Case> cases = {
        {"\tabc", 4, 3},
        {std::string(200, 'a'), 0, 160},
        {"      ", 0, 0},  // blank: indent is the whole total, so no width
        {"  x", 2, 1},
        {"\u3000\u00a0ab", 2, 2},             // Unicode white space indents
        {"a\tb", 0, 6},                       // a tab after the text counts 4
        {"ééé", 0, 3},                        // characters, not bytes
        {std::string(170, ' ') + "x", 0, 0},  // the indent reaches the cap
        {std::string(50, '\t') + "x", 0, 0},
    };
    for (const Case& c : cases) {
        DocumentMapModel model = build_document_map_rows(1);
        EXPECT_EQ(document_map_row_width(model, 0, c.line), c.width) << c.line;
        if (c.width > 0) {
            EXPECT_EQ(model.rows[0].indent, c.indent) << c.line;
        }
    }
    // Within one row a later line of the same width keeps the earlier line's indent.
    DocumentMapModel shared = build_document_map_rows(2400);
    (void)document_map_row_width(shared, 0, "  0123456789");
    (void)document_map_row_width(shared, 1, "0123456789");
    EXPECT_EQ(shared.rows[0].indent, 2u);
    (void)document_map_row_width(shared, 1, "01234567890");
    EXPECT_EQ(shared.rows[0].indent, 0u);

    // Every line widens the row that stands for it, in documents of more lines than rows too.
    for (const std::uint64_t lines : {std::uint64_t{1201}, std::uint64_t{2400}, std::uint64_t{5003}}) {
        for (const std::uint64_t line : {std::uint64_t{0}, lines / 2, lines / 3 + 1, lines - 1}) {
            DocumentMapModel model = build_document_map_rows(lines);
            (void)document_map_row_width(model, line, "x");
            const auto row = std::ranges::find_if(model.rows, [](const DocumentMapRow& r) { return r.width > 0; });
            ASSERT_NE(row, model.rows.end());
            EXPECT_TRUE(row->first_line <= line && line <= row->last_line) << lines << " " << line;
        }
    }
}

TEST(DocumentMapModel, RopeAcrossChunkSeamsEqualsString) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text +=
            std::string(static_cast<std::size_t>(i % 7), '\t') + std::string(static_cast<std::size_t>(i % 300), 'x');
        if (i % 11 == 0) text += "é";
        text += '\n';
    }
    text += "last";
    const DocumentMapModel from_string = document_map_model(TextSource(text));
    EXPECT_EQ(from_string.line_count, 3001u);
    EXPECT_EQ(from_string.rows.size(), 1200u);
    for (const std::size_t chunk : {std::size_t{5}, std::size_t{64}, std::size_t{1024}}) {
        const Rope rope(text, chunk);
        EXPECT_EQ(document_map_model(TextSource(rope)), from_string) << chunk;
    }
    // One very long line: measured only up to the cap.
    const std::string long_line(8u << 20, 'y');
    const DocumentMapModel one = document_map_model(TextSource(Rope(long_line)));
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].width, 160u);
    EXPECT_EQ(document_map_model(TextSource("")), DocumentMapModel{});
}

TEST(DocumentMapVisibleLines, ThroughStackedHiddenRanges) {
    DocumentSyntaxState folds;
    folds.set_hidden_ranges({{2, 3}, {5, 6}});
    // Visual line 3 is document line 7 (2–3 and 5–6 hidden), not a hidden line.
    EXPECT_EQ(document_map_visible_lines(30, 30, 10, folds, 100), (LineRange{7, 7}));
    EXPECT_EQ(document_map_visible_lines(0, 25, 10, folds, 100), (LineRange{0, 7}));
    EXPECT_EQ(document_map_visible_lines(-50, 1e300, 0, folds, 100), (LineRange{0, 99}));  // clamped, h ≥ 1
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(document_map_visible_lines(nan, nan, nan, DocumentSyntaxState{}, 10), (LineRange{0, 0}));
}

TEST(DocumentMapGeometry, BarsFrameAndPointer) {
    DocumentMapModel model = build_document_map_rows(4);
    (void)document_map_row_width(model, 0, std::string(160, 'a'));
    (void)document_map_row_width(model, 1, std::string(80, ' ') + "abc");
    (void)document_map_row_width(model, 3, "   ");
    const std::vector<MapRect> bars = document_map_bars(model, 108, 40);
    ASSERT_EQ(bars.size(), 2u);                     // the blank row draws nothing
    EXPECT_EQ(bars[0], (MapRect{4, 0, 104, 2.2}));  // full width, height clamped to 2.2
    EXPECT_DOUBLE_EQ(bars[1].left, 80.0 / 160 * 100 * 0.7 + 4);
    // A 5-pixel-wide view: every bar keeps 1 px, the indented one after its indentation.
    const std::vector<MapRect> narrow = document_map_bars(model, 5, 40);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0].right - narrow[0].left, 1.0);
    EXPECT_DOUBLE_EQ(narrow[1].left, 80.0 / 160 * 1 * 0.7 + 4);
    EXPECT_DOUBLE_EQ(narrow[1].right - narrow[1].left, 1.0);
    EXPECT_TRUE(document_map_bars(model, 0, 40).empty());

    // One visible line of a hundred: the frame is 8 px high at least; one line of one fills the view.
    EXPECT_EQ(document_map_frame(build_document_map_rows(100), {0, 0}, 50, 400), (MapRect{0.5, 0, 49.5, 8}));
    EXPECT_EQ(document_map_frame(build_document_map_rows(1), {0, 0}, 50, 400), (MapRect{0.5, 0, 49.5, 400}));
    // Visible past the end: the frame stays inside the view.
    EXPECT_EQ(document_map_frame(model, {9, 12}, 50, 40), (MapRect{0.5, 30, 49.5, 40}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double y, height;
        std::uint64_t lines, line;
    };
    const std::vector<Case> cases = {{0, 100, 10, 0},   {55, 100, 10, 5},     {100, 100, 10, 9}, {1e9, 100, 10, 9},
                                     {-5, 100, 10, 0},  {nan, 100, 10, 0},    {50, 0, 10, 0},    {50, nan, 10, 0},
                                     {99.9, 100, 1, 0}, {50, INFINITY, 10, 0}};
    for (const Case& c : cases) EXPECT_EQ(document_map_line_at(c.y, c.height, c.lines), c.line) << c.y;
    EXPECT_EQ(document_map_navigate_text(41), "Document map — line 42");
}

}  // namespace
}  // namespace quillmark
