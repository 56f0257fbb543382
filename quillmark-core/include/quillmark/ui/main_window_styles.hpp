// Style functions and placement rules of the main window: its fill, the status bar and its
// cells, the document switcher's height and where the tab peek popup goes. Inputs that the
// window's signals hold are passed in as plain values, so the caller's effect reads the signals
// and these functions stay pure.
#pragma once

#include <cstddef>

#include "quillmark/startup/window_mode.hpp"
#include "quillmark/ui/popup_position.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_window_fill(const UiPalette& palette);
// The body of the smaller tool windows (Go To, Summary, Windows, the macro and Run dialogs…),
// whose buttons take the hover tint.
[[nodiscard]] Style style_panel_body(const UiPalette& palette);

// The status bar: shown while `show_status_bar` is on in normal or full-screen mode.
[[nodiscard]] Style style_status_bar(const UiPalette& palette, bool show_status_bar, WindowMode mode);
// The path cell at the bar's start; it gives way first when the bar is narrow.
[[nodiscard]] Style style_status_path_cell(const UiPalette& palette);
// The other cells, each set off by a divider on its left.
[[nodiscard]] Style style_status_cell(const UiPalette& palette);

// The docks' frames: the side docks a fixed width with their border towards the editor, the bottom
// dock a fixed height; each shown while it has a panel to show.
[[nodiscard]] Style style_left_dock(const UiPalette& palette, float width, bool shown);
[[nodiscard]] Style style_right_dock(const UiPalette& palette, float width, bool shown);
[[nodiscard]] Style style_bottom_dock(const UiPalette& palette, float height, bool shown);
// The row of switch buttons at the top of a dock.
[[nodiscard]] Style style_dock_switch_row(const UiPalette& palette);

// The recovery bar: one row, summary and buttons from the start; shown while an offer is pending.
[[nodiscard]] Style style_recovery_bar(const UiPalette& palette, bool shown);
// An edit-then-Apply settings bar of the main column: a header row over its fields.
[[nodiscard]] Style style_settings_bar(const UiPalette& palette, bool shown);

// The document switcher lists at most eight documents; its card grows 52 px a listed document.
inline constexpr std::size_t switcher_max_listed_rows = 8;
[[nodiscard]] float document_switcher_height(std::size_t listed_documents);
// The switcher's card, 480 wide, centred at 14 % of the window's height; hidden while closed.
[[nodiscard]] Style style_document_switcher_card(const UiPalette& palette, std::size_t listed_documents, bool open);
// Its title, its "2 / 5" counter pill and its key hint.
[[nodiscard]] Style style_switcher_title();
[[nodiscard]] Style style_switcher_counter(const UiPalette& palette);
[[nodiscard]] Style style_switcher_hint(const UiPalette& palette);
// A switcher row's number badge, and the row itself (accent with a left bar while selected).
[[nodiscard]] Style style_switcher_badge(const UiPalette& palette);
[[nodiscard]] Style style_switcher_row(const UiPalette& palette, bool selected);

// The tab peek popup, 218 x 235, under the peeked tab (or above it when it does not fit below),
// inside the window. `tab` is the tab's rectangle in window coordinates; the answer is the
// popup's top-left corner in window coordinates.
inline constexpr float tab_peek_width = 218;
inline constexpr float tab_peek_height = 235;
struct ViewRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
[[nodiscard]] PopupPoint tab_peek_position(const ViewRect& tab, float window_width, float window_height);
// The peek popup's box, its document name and its first lines.
[[nodiscard]] Style style_tab_peek(const UiPalette& palette);
[[nodiscard]] Style style_tab_peek_name();
[[nodiscard]] Style style_tab_peek_text();

}  // namespace quillmark
