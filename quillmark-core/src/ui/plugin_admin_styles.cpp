#include "quillmark/ui/plugin_admin_styles.hpp"

namespace quillmark {

Style style_plugin_admin_row(const UiPalette& p, bool selected) {
    Style style;
    style.full_width().set_height(52).justify_start().set_padding_x(10).set_border(0).set_border_bottom(1);
    style.set_border_colour(at_percent(p.text, 11)).set_radius(0);
    return std::move(style.set_background(selected ? at_percent(p.accent, 32) : transparent));
}

Style style_plugin_admin_mark(const UiPalette& p, bool enabled) {
    return std::move(
        Style{}.set_width(22).set_font_size(13).set_text_colour(enabled ? p.accent : at_percent(p.text, 44)));
}

}  // namespace quillmark
