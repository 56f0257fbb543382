// The right dock's side panel (a strip of page buttons over six page hosts, one page drawn at a
// time) and the bottom dock's Results/Output switch. A page counts as shown only while its flag
// is set and its view is built, so pages still to come never leave an empty dock or a button
// that leads nowhere. The Function List and Document Map toggles store their choice in the
// settings. Window thread only.
#pragma once

#include "quillmark/panels/side_panel.hpp"
#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

// Builds the strip, the page hosts, the Function List and the Document Map into the right dock.
void build_side_panel(AppState& state, QWidget& right_dock);
// Places a page's view into its host; the page counts from now on. `focus_on_select`, if given,
// takes the keyboard focus when the page's button is clicked.
void install_side_panel_page(AppState& state, SidePanelTab tab, QWidget& view, QWidget* focus_on_select = nullptr);

// The bottom dock's switch and its two page hosts (filled by the Search Results and the command
// output panels through `bottom_panel_page_host`).
void build_bottom_panel(AppState& state, QWidget& bottom_dock);
[[nodiscard]] QWidget* bottom_panel_page_host(AppState& state, BottomPanelTab tab);

// The six page flags as they count (flag set and view built); reading subscribes an effect.
[[nodiscard]] SidePanelFlags shown_side_pages(AppSignals& cells);
enum class DockSide : std::uint8_t { left, right };
// Whether the dock still shows a panel; reading subscribes an effect.
[[nodiscard]] bool dock_has_visible_panel(AppSignals& cells, DockSide side);

// Keeps the selected page consistent after page `tab` was shown or hidden.
void update_panel_layout(AppState& state, SidePanelTab tab, bool visible);
// Show or hide the page and store the choice; false when the settings were not written (the
// refusal is then the status text).
bool set_function_list_visible(AppState& state, bool visible);
bool set_document_map_visible(AppState& state, bool visible);
// The pages' close buttons: hide and report, unless the settings write was refused.
void close_function_list(AppState& state);
void close_document_map(AppState& state);

}  // namespace quillmark::app
