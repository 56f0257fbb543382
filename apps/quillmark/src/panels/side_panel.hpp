// The right dock's side panel (a strip of page buttons over six page hosts, one page drawn at a
// time) and the bottom dock's Results/Output switch. A page counts as shown only while its flag
// is set and its view is built, so pages still to come never leave an empty dock or a button
// that leads nowhere. The Function List and Document Map toggles store their choice in the
// settings. Window thread only.
#pragma once

#include "panels/panel_access.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "widgets/dock_pages.hpp"
#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

// Builds the strip, the page hosts, the Function List and the Document Map into the right dock.
void build_side_panel(AppState& state, QWidget& right_dock);

// The bottom dock's switch and its two page hosts (filled by the Search Results and the command
// output panels through `bottom_panel_page_host`).
void build_bottom_panel(AppState& state, QWidget& bottom_dock);

// Show or hide the page and store the choice; false when the settings were not written (the
// refusal is then the status text).
bool set_function_list_visible(PanelAccess panels, bool visible);
bool set_document_map_visible(PanelAccess panels, bool visible);
// The pages' close buttons: hide and report, unless the settings write was refused.
void close_function_list(PanelAccess panels);
void close_document_map(PanelAccess panels);

}  // namespace quillmark::app
