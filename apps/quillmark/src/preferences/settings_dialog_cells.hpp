// What the Style Configurator and the band windows keep beyond their own lifetime: the style
// fields (the selection and the typed texts) and the open pairs and search-engine windows. Built
// by the shell with the preferences, owned by the state. Window thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/styles/style_editor.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct SettingsDialogCells {
    // The Preferences page shown; it outlives the window.
    Signal<PreferencePageId> preferences_page{PreferencePageId::general};
    Signal<StyleEditorFields> style_editor;
    QPointer<QWidget> custom_pairs_window;
    QPointer<QWidget> search_engine_window;
};

// Once, before the preferences' commands are installed.
void build_settings_dialog_cells(AppState& state);
[[nodiscard]] SettingsDialogCells& settings_dialog_cells(AppState& state);

}  // namespace quillmark::app
