// What the Style Configurator and the settings bars keep beyond a window's lifetime: the style
// fields (the selection and the typed texts) and the pairs and search-engine bars of the main
// window. Built by the shell with the preferences, owned by the state. Window thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/styles/style_editor.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// One edit-then-Apply bar: its drafts and their engine, its open flag and its view.
struct SettingsBar {
    explicit SettingsBar(AppState& state);
    SettingsBar(const SettingsBar&) = delete;
    SettingsBar& operator=(const SettingsBar&) = delete;
    // The view goes first: its rows read the engine and the drafts.
    ~SettingsBar();

    PreferenceDrafts drafts;
    Signal<std::uint64_t> drafts_revision;
    PreferenceEngine engine;
    Signal<bool> open;
    QPointer<QWidget> view;
};

struct SettingsDialogCells {
    // The Preferences page shown; it outlives the window.
    Signal<PreferencePageId> preferences_page{PreferencePageId::general};
    Signal<StyleEditorFields> style_editor;
    std::unique_ptr<SettingsBar> custom_pairs_bar;
    std::unique_ptr<SettingsBar> search_engine_bar;
};

// Once, before the preferences' commands are installed.
void build_settings_dialog_cells(AppState& state);
[[nodiscard]] SettingsDialogCells& settings_dialog_cells(AppState& state);

}  // namespace quillmark::app
