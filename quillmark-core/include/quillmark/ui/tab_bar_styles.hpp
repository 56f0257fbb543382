// Style functions of the tab bar and its tabs and of the editor area's split panes. The tab bar
// preferences and the split state are passed in as the values the caller's effect read; tab
// widths come from the tab labels.
#pragma once

#include <cstdint>
#include <optional>

#include "quillmark/base/theme.hpp"
#include "quillmark/startup/window_mode.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The tab bar switches of the interface preferences that the tab bar style reads.
struct TabBarPreferences {
    bool reduced_tab_bar = false;
    bool show_tab_bar = true;
    bool show_tab_close_buttons = true;
    friend bool operator==(const TabBarPreferences&, const TabBarPreferences&) = default;
};

// The tab bar row of one view; `hide_switch` is the main window's own tab-bar hide switch.
[[nodiscard]] Style style_tab_bar(const UiPalette& palette, const TabBarPreferences& preferences, WindowMode mode,
                                  bool hide_switch);

// The tab's width once the window has measured its row (label in the tab's font, icon, close
// button, margins): at least the width from the label's length, wider where the font needs it
// to show the label whole, and never beyond 1100.
[[nodiscard]] float tab_width_fitting(float label_width, float measured_row_width);
// The "×" in the palette's text colour, readable on every tab fill of its theme.
[[nodiscard]] Style style_tab_close_button(const UiPalette& palette, const TabBarPreferences& preferences);
// The scroll and list buttons at the end of the tab bar.
[[nodiscard]] Style style_tab_bar_button(const UiPalette& palette);

// One tab: its width, whether it is the active tab of its view, and its tab colour (0..4) if any.
struct TabLook {
    float width = 104;
    Active active = Active::no;
    std::optional<std::uint8_t> tab_colour;
};
[[nodiscard]] Style style_tab(const UiPalette& palette, Theme theme, const TabLook& tab);

// The centred text an editor pane shows instead of an editor.
[[nodiscard]] Style style_pane_placeholder();
// The per-pane header, shown only while the window is split.
[[nodiscard]] Style style_pane_header(const UiPalette& palette, PaneArrangement arrangement);
// An editor pane; while split, the active pane has the thicker border.
[[nodiscard]] Style style_split_pane(PaneArrangement arrangement, SplitPane pane, SplitPane active_view);

}  // namespace quillmark
