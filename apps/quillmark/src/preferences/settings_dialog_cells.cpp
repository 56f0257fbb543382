/*
 * Creates the shared settings cells and hands them out; building must come before the first
 * access, which dereferences the pointer.
 */
#include "preferences/settings_dialog_cells.hpp"

namespace quillmark::app {

void build_settings_dialog_cells(AppState& state) { state.settings_dialogs = std::make_unique<SettingsDialogCells>(); }

SettingsDialogCells& settings_dialog_cells(AppState& state) { return *state.settings_dialogs; }

}  // namespace quillmark::app
