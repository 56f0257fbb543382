// What the Style Configurator and the settings bars keep beyond a window's lifetime: the style
// fields (the selection and the typed texts), the drafts of the Preferences pages, which the bars
// of the main window edit too, and those bars. Built by the shell with the preferences, owned by
// the state. Window thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/styles/style_editor.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The typed values of the Preferences pages and the bars, one record: a bar and its page show
// the same draft, and both apply it through this engine. Loaded when the Preferences window opens.
struct PreferenceDraftCells {
    explicit PreferenceDraftCells(AppState& state);
    PreferenceDraftCells(const PreferenceDraftCells&) = delete;
    PreferenceDraftCells& operator=(const PreferenceDraftCells&) = delete;

    PreferenceDrafts drafts;
    Signal<std::uint64_t> revision;  // bumped when a handler or a field rewrites the drafts
    PreferenceEngine engine;
};

// One edit-then-Apply bar: its open flag and its view.
struct SettingsBar {
    SettingsBar() = default;
    SettingsBar(const SettingsBar&) = delete;
    SettingsBar& operator=(const SettingsBar&) = delete;
    ~SettingsBar();

    Signal<bool> open;
    QPointer<QWidget> view;
};

struct SettingsDialogCells {
    explicit SettingsDialogCells(AppState& state) : preference_drafts(state) {}

    // The Preferences page shown; it outlives the window.
    Signal<PreferencePageId> preferences_page{PreferencePageId::general};
    Signal<StyleEditorFields> style_editor;
    PreferenceDraftCells preference_drafts;
    // After the drafts: the bars' views read them and go first.
    std::unique_ptr<SettingsBar> custom_pairs_bar;
    std::unique_ptr<SettingsBar> date_time_bar;
    std::unique_ptr<SettingsBar> link_schemes_bar;
    std::unique_ptr<SettingsBar> search_engine_bar;
};

// What the settings bars reach: their drafts and bars, and the settings they load from. An
// `AppState&` converts to it once the cells are built.
struct SettingsBarAccess {
    SettingsBarAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    SettingsDialogCells& dialogs;
    SettingsAccess settings;
};

// Once, before the preferences' commands are installed.
void build_settings_dialog_cells(AppState& state);
[[nodiscard]] SettingsDialogCells& settings_dialog_cells(AppState& state);

}  // namespace quillmark::app
