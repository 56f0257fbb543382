// Style functions of the main window: docks and their splitters, status bar, recovery banner,
// settings strips, split panes, tab peek popup, document switcher and the mode corner button.
// Inputs that the window's signals hold are passed in as plain values, so the caller's effect
// reads the signals and these functions stay pure.
#pragma once

#include <cstddef>

#include "quillmark/startup/window_mode.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

enum class DockSide : std::uint8_t { left, right };

// The split state that the two editor panes and the divider read.
struct SplitPaneState {
    PaneArrangement orientation = PaneArrangement::not_split;
    std::uint8_t active_view = 0;  // 0 primary, 1 secondary
    float divider_fraction = 0.5f;
    WindowMode mode = WindowMode::normal;
};

// A rectangle in window coordinates.
struct ViewRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

[[nodiscard]] Style style_full_width_column_gap_2();
[[nodiscard]] Style style_field_620(const UiPalette& palette);
// The split divider between the two editor panes.
[[nodiscard]] Style style_themed_hidden_hidden_width_7_height_height_7(const UiPalette& palette,
                                                                       const SplitPaneState& split);
// The splitter of the left or right dock.
[[nodiscard]] Style style_themed_width_6_height_cursor_bg_states_bg_hidden(const UiPalette& palette, DockSide side,
                                                                           Shown panel_open, WindowMode mode);
[[nodiscard]] Style style_grow_keep_basis();
// The splitter above the bottom dock.
[[nodiscard]] Style style_themed_full_width_height_6_cursor_bg_states_bg(const UiPalette& palette, Shown bottom_panel,
                                                                         WindowMode mode);
[[nodiscard]] Style style_pad_x_9_themed_border_color(const UiPalette& palette);
[[nodiscard]] Style style_display_flex_min_width_90_pad_x_8_ellipsis_themed(const UiPalette& palette);
[[nodiscard]] Style style_min_height_18();
[[nodiscard]] Style style_full_width_font_11_bold_ellipsis();
[[nodiscard]] Style style_full_width_font_10_line_height_1p35();
[[nodiscard]] Style style_themed_pad_x_8_pad_y_3_font_11_radius_9_bg(const UiPalette& palette);
[[nodiscard]] Style style_themed_font_11_text_color(const UiPalette& palette);
// The left dock frame: `shown` while Folder as Workspace or a project panel is shown.
[[nodiscard]] Style style_width_height_min_height_0_themed_bg_border_right(const UiPalette& palette, float width,
                                                                           Shown shown);
[[nodiscard]] Style style_themed_full_width_height_32_centered_gap_4_pad_x_7(const UiPalette& palette);
// The right dock frame: `shown` while one of its six pages is shown.
[[nodiscard]] Style style_width_height_min_height_0_themed_bg_hidden(const UiPalette& palette, float width,
                                                                     Shown shown);
// The bottom dock frame: `shown` while Search Results or the command output is shown.
[[nodiscard]] Style style_full_width_height_min_height_0_themed_bg_hidden(const UiPalette& palette, float height,
                                                                          Shown shown, WindowMode mode);
[[nodiscard]] Style style_hidden(WindowMode mode);
[[nodiscard]] Style style_full_width_hidden(std::uint8_t hide_signal);
// The status bar: shown while `show_status_bar` is on in normal or full-screen mode.
[[nodiscard]] Style style_themed_full_width_gap_centered_pad_x_4_pad_y_bg(const UiPalette& palette,
                                                                          bool show_status_bar, WindowMode mode);
// The recovery banner.
[[nodiscard]] Style style_full_width_centered_gap_10_pad_x_12_pad_y_8_themed(const UiPalette& palette, Shown banner);
// The primary and secondary editor panes.
[[nodiscard]] Style style_grow_min_width_0_min_height_0_hidden_grow(const SplitPaneState& split);
[[nodiscard]] Style style_grow_min_width_0_min_height_0_hidden(const SplitPaneState& split);
[[nodiscard]] Style style_full_size_min_width_0_min_height_0_column_row(PaneArrangement orientation);
[[nodiscard]] Style style_full_width_centered_gap_14();
[[nodiscard]] Style style_full_width_centered_gap_12();
// The four inline settings strips: date and time formats (v1), clickable-link schemes (v2),
// matched pairs (v3), selection search engine (v4); each shows while its editor is open.
[[nodiscard]] Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg(const UiPalette& palette, Shown editor_open);
[[nodiscard]] Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v2(const UiPalette& palette, Shown editor_open);
[[nodiscard]] Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v3(const UiPalette& palette, Shown editor_open);
[[nodiscard]] Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v4(const UiPalette& palette, Shown editor_open);
[[nodiscard]] Style style_full_size_gap_5();

// The tab peek popup, 218 x 235, placed under (or above) the peeked tab inside the window.
struct TabPeek {
    bool peeking = false;  // a tab is being peeked
    bool peek_on_tab = false;
    ViewRect tab;
    float window_width = 0, window_height = 0;
};
[[nodiscard]] Style style_popup_218x235(const UiPalette& palette, const TabPeek& peek);

inline constexpr std::size_t switcher_max_listed_rows = 8;
[[nodiscard]] float document_switcher_height(std::size_t listed_documents);
[[nodiscard]] Style style_document_switcher_card(const UiPalette& palette, std::size_t listed_documents, Shown open);
[[nodiscard]] Style style_fill_grow();
[[nodiscard]] Style style_themed_window_fill(const UiPalette& palette);
[[nodiscard]] Style style_full_width_display_flex_min_height_0();
[[nodiscard]] Style style_mode_exit_button(const UiPalette& palette, WindowMode mode);

// Document switcher rows.
[[nodiscard]] Style style_switcher_badge(const UiPalette& palette);
[[nodiscard]] Style style_grow_items_start_gap_2();
[[nodiscard]] Style style_full_width_centered_gap_10();
[[nodiscard]] Style style_switcher_row(const UiPalette& palette, Selected selected);

}  // namespace quillmark
