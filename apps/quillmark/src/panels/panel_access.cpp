/*
 * Fills a panel command's three narrower accesses from one application state.
 */
#include "panels/panel_access.hpp"

namespace quillmark::app {

PanelAccess::PanelAccess(AppState& state) : window(state), settings(state), editor(state) {}

}  // namespace quillmark::app
