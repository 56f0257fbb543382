// The eight blank operations: trimming, joining lines with spaces, and tabs to spaces and back,
// over the whole text for a caret or the whole lines a selection touches. Blanks are the space
// and the tab only; a tab reaches the next multiple of the tab width, every other character is
// one column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

enum class BlankOperation : std::uint8_t {
    trim_trailing = 0,
    trim_leading = 1,
    trim_both = 2,
    line_endings_to_spaces = 3,
    trim_and_join = 4,
    tabs_to_spaces = 5,
    spaces_to_tabs = 6,
    leading_spaces_to_tabs = 7,
};

[[nodiscard]] std::string_view blank_operation_label(BlankOperation operation);

[[nodiscard]] EditResult plan_blank_operation(const TextSource& text, const Selection& selection,
                                              BlankOperation operation, std::size_t tab_width);

}  // namespace quillmark
