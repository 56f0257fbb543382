// The Find dialog: a tool window beside the main window whose tabs share one set of fields and
// options, all kept in the Find cells, so the view is built anew each time the window opens and
// shows what the cells hold. Only tabs whose commands exist are shown: Find, Replace and Mark; the
// file-search tabs join through `find_dialog_tabs` when their commands do. Window thread only.
#pragma once

#include <QWidget>

#include <array>
#include <span>

#include "quillmark/search/find_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The tabs the dialog shows, in strip order.
[[nodiscard]] std::span<const FindDialogTab> find_dialog_tabs();
[[nodiscard]] bool find_dialog_tab_available(FindDialogTab tab);

// Builds the dialog window (hidden), placed per the stored position or centred on the main window.
[[nodiscard]] QWidget* build_find_dialog(AppState& state);

}  // namespace quillmark::app
