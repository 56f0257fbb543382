// The Document Map's model and geometry: a document's lines folded into at most 1200 rows, each
// the widest line's indent and width in columns (tab = 4, measured up to 160 columns), the
// visible-line range through hidden lines, the bars and frame in view pixels, and the line under
// a pointer. Lines are zero-based; the model of a text costs one pass over it. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/syntax/document_syntax_state.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

inline constexpr std::uint64_t document_map_row_limit = 1200;
inline constexpr std::uint64_t document_map_max_columns = 160;

struct DocumentMapRow {
    std::uint64_t first_line = 0;
    std::uint64_t last_line = 0;  // inclusive
    std::uint64_t indent = 0;
    std::uint64_t width = 0;  // 0: every line of the row is empty or blank
    friend bool operator==(const DocumentMapRow&, const DocumentMapRow&) = default;
};

struct DocumentMapModel {
    std::vector<DocumentMapRow> rows{DocumentMapRow{}};
    std::uint64_t line_count = 1;
    std::uint64_t max_columns = document_map_max_columns;
    friend bool operator==(const DocumentMapModel&, const DocumentMapModel&) = default;
};

// Rows of n lines (at least one line), all empty.
[[nodiscard]] DocumentMapModel build_document_map_rows(std::uint64_t line_count);
// Measures one line (its text without the line break), widens its row when the line is wider than
// the row so far (an equal width keeps the earlier line), and returns the line's width.
std::uint64_t document_map_row_width(DocumentMapModel& model, std::uint64_t line, std::string_view text);
// The model of a whole text: its lines counted (the last line is the one after the last line
// feed), each measured in order.
[[nodiscard]] DocumentMapModel document_map_model(const TextSource& text);

// The document lines shown by an editor whose viewport spans [top, bottom) in pixels of lines of
// `line_height`, with the document's hidden lines taken out; capped at the line count.
[[nodiscard]] LineRange document_map_visible_lines(double top, double bottom, double line_height,
                                                   const DocumentSyntaxState& folds, std::uint64_t line_count);

struct MapRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const MapRect&, const MapRect&) = default;
};

// The bar of each row with a width, in a view of width × height pixels. A row whose bar has no
// room (a narrow view with an indented row) has none.
[[nodiscard]] std::vector<MapRect> document_map_bars(const DocumentMapModel& model, double width, double height);
// The frame over the visible lines: at least 8 pixels high, never below the view.
[[nodiscard]] std::optional<MapRect> document_map_frame(const DocumentMapModel& model, LineRange visible, double width,
                                                        double height);
// The line under a pointer at y in a view `height` high; 0 for a y or height that is not finite
// or a height that is not positive.
[[nodiscard]] std::uint64_t document_map_line_at(double y, double height, std::uint64_t line_count);

// "Document map — line N" (1-based) after a press or drag.
[[nodiscard]] std::string document_map_navigate_text(std::uint64_t line);

}  // namespace quillmark
