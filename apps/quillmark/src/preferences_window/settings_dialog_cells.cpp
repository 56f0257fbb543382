/*
 * Creates the settings dialogs' state that AppState owns and hands it out;
 * build_settings_dialog_cells must come first, as the accessor and SettingsBarAccess dereference
 * its pointer.
 */
#include "preferences_window/settings_dialog_cells.hpp"

#include "preferences_window/preference_ports.hpp"

namespace quillmark::app {

PreferenceDraftCells::PreferenceDraftCells(AppState& state)
    : engine(state.handles.settings.settings, drafts,
             make_preference_ports(state, [this] { revision.update([](std::uint64_t& n) { ++n; }); })) {}

// The QPointer is null if Qt already deleted the view with its parent, so nothing is deleted
// twice.
SettingsBar::~SettingsBar() { delete view.data(); }

void build_settings_dialog_cells(AppState& state) {
    state.settings_dialogs = std::make_unique<SettingsDialogCells>(state);
}

SettingsDialogCells& settings_dialog_cells(AppState& state) { return *state.settings_dialogs; }

SettingsBarAccess::SettingsBarAccess(AppState& state) : dialogs(settings_dialog_cells(state)), settings(state) {}

}  // namespace quillmark::app
