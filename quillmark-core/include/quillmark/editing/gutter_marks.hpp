// What the editor gutter shows beside one line: a bookmark dot, the triangle of a fold region
// that starts there, and the green bars that bound hidden lines. Read from the document's syntax
// state and bookmark set without changing them. Lines are zero-based, offsets bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillmark/editing/bookmarks.hpp"
#include "quillmark/syntax/document_syntax_state.hpp"

namespace quillmark {

struct GutterMarks {
    bool bookmark = false;
    bool after_hidden_lines = false;   // hidden lines end on the line just above
    bool before_hidden_lines = false;  // hidden lines start on the line just below
    FoldState fold = FoldState::no_fold;
    friend bool operator==(const GutterMarks&, const GutterMarks&) = default;
};

[[nodiscard]] GutterMarks gutter_marks_for_line(const DocumentSyntaxState& syntax, const BookmarkSet& bookmarks,
                                                std::size_t line, std::size_t line_start);

// The hand-hidden range whose boundary marker sits on `line` (it starts just below the line or
// ends just above it), or none.
[[nodiscard]] std::optional<LineRange> hidden_range_bounded_by(const DocumentSyntaxState& syntax, std::size_t line);

}  // namespace quillmark
