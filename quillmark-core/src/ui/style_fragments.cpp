#include "quillmark/ui/style_fragments.hpp"

#include <array>

namespace quillmark {

Style style_text_field(Style style, const UiPalette& p, float width) {
    return std::move(
        style.set_width(width).set_padding_x(8).set_padding_y(5).set_border(1).set_radius(4).set_background(p.field));
}

Rgba tab_colour_fill(std::uint8_t tab_colour, Active active, Theme theme) {
    // Per colour: light inactive, light active, dark inactive, dark active.
    static constexpr std::array<std::array<std::uint32_t, 4>, tab_colour_count> table{{
        {0xF2E265, 0xFFF280, 0x52481C, 0x70611C},
        {0x87DA5C, 0xA9EF78, 0x244E2A, 0x2D6832},
        {0x6FAAE7, 0x96C8FA, 0x214164, 0x2A537E},
        {0xEE9056, 0xFCB478, 0x5E351E, 0x7C4523},
        {0xDB58BE, 0xF285DC, 0x52234C, 0x6F2A64},
    }};
    const auto& row = table[tab_colour < tab_colour_count ? tab_colour : 0];
    const std::size_t column = (theme == Theme::dark ? 2 : 0) + (active == Active::yes ? 1 : 0);
    return rgb(row[column]);
}

Style style_button() { return std::move(Style{}.set_padding_x(13).set_padding_y(6).set_border(1).set_radius(4)); }

Style style_accent_button_min_width(const UiPalette& palette, float min_width) {
    return std::move(style_button()
                         .set_min_width(min_width)
                         .set_background(palette.accent)
                         .set_text_colour(palette.on_accent)
                         .set_border_colour(palette.accent));
}

Style style_text_button() { return std::move(Style{}.set_padding_x(10).set_padding_y(6).set_border(1).set_radius(3)); }

Style style_settings_group() {
    return std::move(Style{}
                         .full_width()
                         .column()
                         .set_gap(9)
                         .set_padding(12)
                         .set_border(1)
                         .set_border_colour(Rgba{0x80, 0x8A, 0x98, 58})
                         .set_radius(5));
}

Style style_settings_group_title() { return std::move(Style{}.set_font_size(12).set_bold()); }

}  // namespace quillmark
