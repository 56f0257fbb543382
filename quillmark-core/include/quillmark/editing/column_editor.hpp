// The core of the Column / Multi-Selection Editor: one text per target (every caret and
// selection, in document order), either the same text or the numbers of a sequence, with the
// short lines of a rectangle padded so the column lines up; and the selection afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

enum class ColumnNumberFormat : std::uint8_t { decimal = 0, hex_lower = 1, hex_upper = 2, octal = 3, binary = 4 };
enum class ColumnLeading : std::uint8_t { none = 0, zeros = 1, spaces = 2 };

inline constexpr std::size_t column_max_targets = 100'000;
inline constexpr std::size_t column_max_text_bytes = 1'048'576;
inline constexpr std::size_t column_max_output_bytes = 16'777'216;

struct ColumnTextContent {
    std::string text;
};
struct ColumnNumberContent {
    std::int64_t initial = 0;
    std::int64_t increase = 1;
    std::uint64_t repeat = 1;
    ColumnNumberFormat format = ColumnNumberFormat::decimal;
    ColumnLeading leading = ColumnLeading::none;
};
using ColumnContent = std::variant<ColumnTextContent, ColumnNumberContent>;

// The three number fields as typed (trimmed here), or the first failure's text.
[[nodiscard]] std::expected<ColumnNumberContent, std::string> parse_column_number_fields(std::string_view initial,
                                                                                         std::string_view increase,
                                                                                         std::string_view repeat);

// A value written by the format ("-" before the magnitude of a negative value).
[[nodiscard]] std::string format_column_number(std::int64_t value, ColumnNumberFormat format);

struct ColumnTexts {
    std::vector<std::string> texts;  // one per target
    std::size_t padded_lines = 0;
    std::size_t padding_spaces = 0;
};

[[nodiscard]] std::expected<ColumnTexts, std::string> generate_column_texts(std::span<const SelectionRegion> targets,
                                                                            const ColumnContent& content,
                                                                            std::optional<std::size_t> rectangle_column,
                                                                            const TextSource& text);

[[nodiscard]] Selection column_edit_selection(std::span<const SelectionRegion> targets,
                                              std::span<const std::string> texts);

// The whole Apply as an edit value, with its status text.
[[nodiscard]] EditResult plan_column_edit(const TextSource& text, const Selection& selection,
                                          const ColumnContent& content, std::optional<std::size_t> rectangle_column);

}  // namespace quillmark
