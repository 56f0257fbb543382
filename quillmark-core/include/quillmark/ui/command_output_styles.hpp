// The looks of the Command Output panel, named by role: the body, shown only while the panel is on
// and the bottom panel shows its Output tab; the list, hidden until some output was captured; the
// lines, striped by their index; the empty panel's badge and its "Open Run…" button, hidden while
// a command runs. Pure functions of the interface palette.
#pragma once

#include <cstddef>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_command_output_body(const UiPalette& palette, bool shown);
[[nodiscard]] Style style_command_output_list(bool captured);
// Line `line_index` counted from 0: odd lines on the stripe.
[[nodiscard]] Style style_command_output_line(const UiPalette& palette, std::size_t line_index);
[[nodiscard]] Style style_command_output_badge(const UiPalette& palette);
[[nodiscard]] Style style_open_run_button_visibility(bool running);

}  // namespace quillmark
