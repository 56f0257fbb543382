// Style functions of the tab bar and its tabs, the editor area with its split panes and caret
// popups. The tab bar preferences and the split state are passed in as the values the caller's
// effect read; tab widths come from the tab labels.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "quillmark/base/theme.hpp"
#include "quillmark/startup/window_mode.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/popup_position.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The tab bar switches of the interface preferences that the tab bar styles read.
struct TabBarPreferences {
    bool reduced_tab_bar = false;
    bool show_tab_bar = true;
    bool show_tab_close_buttons = true;
};

// Width of a tab whose label has `label_chars` characters: 7.5 px a character plus 50,
// clamped to 104 .. 1100.
[[nodiscard]] float tab_width_for_label(std::size_t label_chars);

// The strip holding one view's tabs, from the widths of its tabs in tab order.
[[nodiscard]] float tab_strip_width(std::span<const float> tab_widths);
[[nodiscard]] Style style_tab_strip(const UiPalette& palette, std::span<const float> tab_widths,
                                    const TabBarPreferences& preferences);
// The document icon at the start of a tab.
[[nodiscard]] Style style_themed_text_color_v2(const UiPalette& palette);
[[nodiscard]] Style style_min_width_0_grow_pad_y_4_ellipsis();
// The tab bar row of one view; `hide_signal` is the main window's own tab-bar hide switch.
[[nodiscard]] Style style_themed_height_37_centered_gap_2_pad_x_4_border_color(const UiPalette& palette,
                                                                               const TabBarPreferences& preferences,
                                                                               WindowMode mode, bool hide_signal);
[[nodiscard]] Style style_full_width_min_width_0();
[[nodiscard]] Style style_full_height_grow_centered();
[[nodiscard]] Style style_tab_close_button(const TabBarPreferences& preferences);
[[nodiscard]] Style style_tab_bar_filler(const UiPalette& palette, const TabBarPreferences& preferences,
                                         WindowMode mode, bool hide_signal);

// One tab: its width, whether it is the active tab of its view, and its tab colour (0..4) if any.
struct TabLook {
    float width = 104;
    Active active = Active::no;
    std::optional<std::uint8_t> tab_colour;
};
[[nodiscard]] Style style_tab(const UiPalette& palette, Theme theme, const TabLook& tab);

// Editor area and split panes.
[[nodiscard]] Style style_fill_shrinkable();
[[nodiscard]] Style style_full_width_min_height_0_grow();
[[nodiscard]] Style style_full_size_centered_justify_center();
[[nodiscard]] Style style_display_flex_font_11_bold();
[[nodiscard]] Style style_absolute_full_size();
// The per-pane header, shown only while the window is split.
[[nodiscard]] Style style_themed_full_width_height_32_centered_bg(const UiPalette& palette,
                                                                  PaneArrangement orientation);
[[nodiscard]] Style style_split_pane(PaneArrangement orientation, std::uint8_t pane_index, std::uint8_t active_view);
[[nodiscard]] Style style_full_width_centered_gap_5_pad_4();

// The calltip popup: `tip_lines` newline-separated lines of the shown tip; `placement` while
// shown (a tip is pending and its pane is the active view), none otherwise.
[[nodiscard]] float calltip_height(std::size_t tip_lines);
[[nodiscard]] Style style_themed_absolute_width_520_height_bg_border_radius_3(const UiPalette& palette,
                                                                              std::size_t tip_lines,
                                                                              std::optional<PopupPoint> placement);
// The completion popup keeps its last placement while hidden.
[[nodiscard]] float completion_popup_height(std::size_t items);
[[nodiscard]] Style style_themed_absolute_width_360_height_bg_border_radius_3(const UiPalette& palette,
                                                                              std::size_t items,
                                                                              PopupPoint last_placement, Shown shown);
[[nodiscard]] Style style_plain_row_flex();
[[nodiscard]] Style style_menu_entry_23(const UiPalette& palette, bool highlighted);
[[nodiscard]] Style style_full_width_pad_x_8_pad_top_7();
[[nodiscard]] Style style_absolute_cursor();

}  // namespace quillmark
