/*
 * Builds the styles for the command output panel from the palette and a few state flags, each call
 * returning a fresh Style.
 */
#include "quillmark/ui/command_output_styles.hpp"

#include <utility>

namespace quillmark {

Style style_command_output_body(const UiPalette& palette, bool shown) {
    // The setters chain by changing the Style in place, so std::move lets the result be moved out
    // of the temporary instead of copied.
    return std::move(Style{}.full_size().set_min_height(0).set_background(palette.surface_alt).hide_when(!shown));
}

Style style_command_output_list(bool captured) {
    return std::move(Style{}.full_size().set_min_height(0).hide_when(!captured));
}

Style style_command_output_line(const UiPalette& palette, std::size_t line_index) {
    Style style;
    style.full_width().set_padding_x(12).set_padding_y(3).set_text_colour(palette.text);
    if (line_index % 2 == 1) style.set_background(palette.stripe);
    return style;
}

Style style_command_output_badge(const UiPalette& palette) {
    return std::move(Style{}
                         .set_size(38, 38)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(15)
                         .set_bold()
                         .set_border(1)
                         .set_border_colour(at_percent(palette.accent, 50))
                         .set_radius(8)
                         .set_background(at_percent(palette.accent, 13))
                         .set_text_colour(at_percent(palette.text, 80)));
}

Style style_open_run_button_visibility(bool running) { return std::move(Style{}.hide_when(running)); }

}  // namespace quillmark
