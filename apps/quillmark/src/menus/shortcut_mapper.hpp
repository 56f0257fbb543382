// The Shortcut Mapper: the 52 shortcut commands with their draft chords, a filter, and the
// editing of the selected command's draft. Drafts live in the window's cells until Save & Close
// checks the whole table (by the key press each chord fires on, against the table, the fixed
// editor chords, the reserved macro chords, saved macros and external commands), stores and
// persists it. While the window is open no shortcut command runs. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

[[nodiscard]] ShortcutPreferences current_shortcut_drafts(const AppSignals& cells);
void load_shortcut_drafts(AppSignals& cells, const ShortcutPreferences& table);

void select_shortcut_row(AppSignals& cells, std::size_t index);
void modify_shortcut_draft(AppSignals& cells);
void clear_shortcut_draft(AppSignals& cells);
void reset_shortcut_drafts(AppSignals& cells);
// True when the drafts were saved (the window then closes).
bool save_shortcut_drafts(SettingsAccess settings, EditorFocus focus);

// The assignment line of the selected command over the current drafts.
[[nodiscard]] std::string shortcut_mapper_status(const AppSignals& cells);

void open_shortcut_mapper(AppState& state);

}  // namespace quillmark::app
