// The looks of the tool windows' own parts, named by role: the About badge, the rows of the
// Debug Info table and of the Command Line Arguments list (striped by row index) with its syntax
// and example boxes. Pure functions of the interface palette.
#pragma once

#include <cstddef>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The 88 × 88 "QM" badge of the About window.
[[nodiscard]] Style style_about_badge(const UiPalette& palette);
// A row of the Debug Info table: stripe on odd rows, transparent on even ones.
[[nodiscard]] Style style_debug_info_row(const UiPalette& palette, std::size_t row_index);
// The row's ordinal ("01") and its text.
[[nodiscard]] Style style_debug_info_ordinal(const UiPalette& palette);
[[nodiscard]] Style style_debug_info_line();
// An option row of Command Line Arguments: option and description, stripe on odd rows.
[[nodiscard]] Style style_command_line_row(const UiPalette& palette, std::size_t row_index);
// The boxed syntax line above the list and the example line under it.
[[nodiscard]] Style style_command_line_syntax_box(const UiPalette& palette);
[[nodiscard]] Style style_command_line_example_box(const UiPalette& palette);

}  // namespace quillmark
