// The pages of the docks as the areas that fill them see them: the hosts that the side panel and
// the bottom dock build (found by name in the main window), where an area places its page, and
// which pages count as shown. A page counts as shown only while its flag is set and its view is
// built. Window thread only.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "quillmark/panels/side_panel.hpp"
#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

// Places a page's view into its host; the page counts from now on. `focus_on_select`, if given,
// takes the keyboard focus when the page's button is clicked.
void install_side_panel_page(AppState& state, SidePanelTab tab, QWidget& view, QWidget* focus_on_select = nullptr);
[[nodiscard]] QWidget* bottom_panel_page_host(AppState& state, BottomPanelTab tab);
// The look of the row of switch buttons at the top of each dock, following the theme.
void bind_dock_switch_row_style(AppState& state, QWidget& row);

// The six page flags as they count (flag set and view built); reading subscribes an effect.
[[nodiscard]] SidePanelFlags shown_side_pages(AppSignals& cells);
enum class DockSide : std::uint8_t { left, right };
// Whether the dock still shows a panel; reading subscribes an effect.
[[nodiscard]] bool dock_has_visible_panel(AppSignals& cells, DockSide side);

// Keeps the selected page consistent after page `tab` was shown or hidden.
void update_panel_layout(AppState& state, SidePanelTab tab, bool visible);

// The Markdown Preview command: shows or hides the page and reports it (the page follows its flag).
void toggle_markdown_preview(AppState& state);

// The page flags in tab order, and the object names of the page hosts.
[[nodiscard]] std::array<Flag*, side_panel_tab_count> side_page_flags(AppSignals& cells);
[[nodiscard]] QString side_host_name(SidePanelTab tab);
[[nodiscard]] QString bottom_host_name(BottomPanelTab tab);

}  // namespace quillmark::app
