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
#include "quillmark/text/rope.hpp"

namespace quillmark {

struct TextPosition {
    std::size_t offset = 0;
    std::uint64_t line = 1;    // 1-based
    std::uint64_t column = 1;  // 1-based, in characters
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

enum class GoToMode : std::uint8_t { line, offset };

struct GoToError {
    enum class Kind : std::uint8_t { line_too_large, offset_too_large, not_char_boundary };
    Kind kind;
    std::uint64_t value;  // the largest valid value, or the offending offset
    friend bool operator==(const GoToError&, const GoToError&) = default;
};

[[nodiscard]] std::expected<TextPosition, GoToError> resolve_go_to_target(const Rope& text, GoToMode mode,
                                                                          std::uint64_t value);

// The offset clamped to the text and moved back to a character boundary, with its line and column.
[[nodiscard]] TextPosition line_column_at_offset(const Rope& text, std::size_t offset);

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
