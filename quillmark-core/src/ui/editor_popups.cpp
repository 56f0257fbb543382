/*
 * Computes the size, visible row range and counter text of the editor's completion and parameter
 * popups.
 */
#include "quillmark/ui/editor_popups.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmark {

EditorBoxSize completion_box_size(std::size_t items) {
    // An empty list still gets the height of one row.
    const std::size_t rows = std::clamp<std::size_t>(items, 1, completion_visible_rows);
    return {completion_box_width, completion_row_height * static_cast<int>(rows)};
}

EditorBoxSize parameter_tip_size(std::string_view signature) {
    // Three lines give 38 + 54 = 92, which is also the maximum.
    const auto lines = static_cast<std::size_t>(std::ranges::count(signature, '\n')) + 1;
    return {parameter_tip_width, 38 + 18 * static_cast<int>(std::min<std::size_t>(lines, 3))};
}

// The range is half open and ends at the selection once that passes the first page. With 8 visible
// rows, 20 items and selection 10 it is 3 to 11.
CompletionRows completion_popup_rows(std::size_t items, std::size_t selected) {
    const std::size_t end = std::min(items, std::max(selected + 1, completion_visible_rows));
    return {end > completion_visible_rows ? end - completion_visible_rows : 0, end};
}

std::string parameter_tip_counter(std::size_t shown, std::size_t count) {
    if (count == 0) return "0 / 0";
    return fmt::format("{} / {}", shown + 1, count);
}

}  // namespace quillmark
