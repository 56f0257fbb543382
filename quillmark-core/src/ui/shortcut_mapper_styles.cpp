/*
 * Styles two note boxes that share one layout, differ in minimum height and accent strength, and
 * switch from plain to accent colours on a condition.
 */
#include "quillmark/ui/shortcut_mapper_styles.hpp"

namespace quillmark {

namespace {

Style note_box(const UiPalette& p, float min_height, bool lit, float fill, float border) {
    Style style;
    style.full_width().set_min_height(min_height).set_padding(9).set_font_size(10).set_border(1).set_radius(4);
    if (lit)
        return std::move(
            style.set_background(at_percent(p.accent, fill)).set_border_colour(at_percent(p.accent, border)));
    return std::move(style.set_background(p.surface_alt).set_border_colour(at_percent(p.text, 14)));
}

}  // namespace

Style style_shortcut_assignment_box(const UiPalette& p, std::string_view assignment_line) {
    // The accent look depends on the text beginning with exactly this prefix, case included, so
    // rewording or translating the line would turn it off.
    return note_box(p, 58, assignment_line.starts_with("Conflicts with:"), 26, 78);
}

Style style_shortcut_message_box(const UiPalette& p, bool has_message) { return note_box(p, 44, has_message, 20, 58); }

}  // namespace quillmark
