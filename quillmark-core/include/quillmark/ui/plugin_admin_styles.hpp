// The looks of the Plugin Admin window as data from the interface palette: a plugin's row and
// its on/off mark, the titled sections of the details pane, and the details panel (the enable
// button is the shared accent button). Pure values; the window applies them as it builds its views.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// 52 high over a bottom rule in text at 11 %; the selected row on the accent at 32 %.
[[nodiscard]] Style style_plugin_admin_row(const UiPalette& palette, bool selected);
// The mark: 13 pt, 22 wide, in the accent colour when the plugin is enabled, else text at 44 %.
[[nodiscard]] Style style_plugin_admin_mark(const UiPalette& palette, bool enabled);
// The plugin's name: 12 pt bold, cut with an ellipsis; the line under it full width, 10 pt, cut
// likewise.
[[nodiscard]] Style style_plugin_admin_name();
[[nodiscard]] Style style_plugin_admin_state_line();
// A section of the details pane: gap 3 and 10 below; its title 10 pt bold over a bottom rule in
// text at 11 %.
[[nodiscard]] Style style_plugin_admin_section();
[[nodiscard]] Style style_plugin_admin_section_title(const UiPalette& palette);
// The right panel: full height, gap 10, padding 14, the surface background and a 1 px border in
// text at 16 %, radius 5.
[[nodiscard]] Style style_plugin_admin_details_panel(const UiPalette& palette);
// The left panel holding the list: 330 wide, full height, on the alternate surface.
[[nodiscard]] Style style_plugin_admin_list_panel(const UiPalette& palette);
// The issues notice at the top of the right panel: tinted brown while discovery reported load
// errors, in the accent otherwise.
[[nodiscard]] Style style_plugin_admin_notice(const UiPalette& palette, bool load_errors);

// The details pane while no plugin is shown: its contents centred, 9 apart inside 24 of padding;
// the glyph in a 48 x 48 accent-tinted box; the body at most 430 wide in 11 pt at line height
// 1.5; the two buttons 8 apart, 4 below the body.
[[nodiscard]] Style style_plugin_admin_empty_state();
[[nodiscard]] Style style_plugin_admin_empty_glyph(const UiPalette& palette);
[[nodiscard]] Style style_plugin_admin_empty_body();
[[nodiscard]] Style style_plugin_admin_empty_actions();

}  // namespace quillmark
