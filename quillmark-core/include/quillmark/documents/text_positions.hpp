// Positions in a document's text for Go To, launch positions and line commands. Offsets are
// byte offsets into the UTF-8 text; lines and columns shown to the user are 1-based, columns
// counted in characters. Pure functions over a rope snapshot.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/text_position.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

struct LineRange {
    std::size_t start = 0;
    std::size_t content_end = 0;      // before the line's LF
    std::size_t next_line_start = 0;  // the end of the text for the last line
    std::optional<char32_t> char_before_next_line;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

[[nodiscard]] LineRange line_range_at(const Rope& text, std::size_t offset);

// The character that starts at the offset; none at the end or inside a character.
[[nodiscard]] std::optional<char32_t> char_at_offset(const Rope& text, std::size_t offset);

// The document's current text is at least the large-file size while the restriction is on;
// false for an unknown id.
[[nodiscard]] bool is_large_document(const DocumentManager& manager, const LargeFilePolicy& policy, DocumentId id);

enum class SortDirection : std::uint8_t { ascending, descending };

// A sortable list's column header: the label, with " ▲" or " ▼" on the sort column.
[[nodiscard]] std::string sort_header_label(std::string_view label, bool sort_column, SortDirection direction);

}  // namespace quillmark
