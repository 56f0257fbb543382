#include "preferences/settings_dialog_cells.hpp"

namespace quillmark::app {

SettingsDialogCells& settings_dialog_cells(AppState& state) {
    QWidget* owner = state.main_window.data();
    for (QObject* child : owner->children())
        if (auto* found = dynamic_cast<SettingsDialogCells*>(child)) return *found;
    return *new SettingsDialogCells(owner);
}

}  // namespace quillmark::app
