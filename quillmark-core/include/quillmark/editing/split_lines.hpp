// Split Lines: a line feed wherever the editor view continues a logical line on a new visual line.
// The view supplies its wrap points (byte offsets) for the span's lines; every point must lie
// strictly inside a line of the span, or nothing changes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

// The lines the view is asked for: (first, last) 0-based, or none for a selection not of one region.
struct WrapLineRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
[[nodiscard]] WrapLineRange split_lines_wrap_range(const TextSource& text, const SelectionRegion& region);

// The one refusal after which the editor gets the focus back: the span has no wrap point.
inline constexpr std::string_view split_lines_fit_text = "Selected lines already fit within the editor width";

[[nodiscard]] EditResult plan_split_lines(const TextSource& text, const Selection& selection,
                                          std::span<const std::size_t> wrap_points);

}  // namespace quillmark
