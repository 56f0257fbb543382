// The edit-then-Apply bars of the main window, between the recovery bar and the editor: "Custom
// matched pairs" (the three user-defined auto-insert pairs), "Date/time insertion formats",
// "Custom clickable-link schemes" and "On Selection search engine" (the web search template).
// They edit the Preferences pages' own drafts and run the same handlers as `qm-inspect prefs
// click band:…`; only Apply stores. A bar is built once and only shown and hidden: "×" hides it
// with its drafts as they are. Hidden in distraction-free mode. Window thread only.
#pragma once

#include <QMainWindow>

#include "preferences_window/settings_dialog_cells.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Once, after the settings dialogs' cells and the recovery bar.
void build_settings_bars(AppState& state, QMainWindow& window);

// Closes the Preferences window and opens the pairs bar with the stored pairs.
void open_custom_pairs_dialog(SettingsBarAccess bars);

// From the Multi-Instance & Date and Cloud & Link pages: close the Preferences window and open
// the bar over the drafts as the page left them.
void open_date_time_dialog(SettingsBarAccess bars);
void open_link_schemes_dialog(SettingsBarAccess bars);

// Edit > On Selection > "Change Search Engine…": opens the search-engine bar with the stored
// template.
void open_search_engine_dialog(SettingsBarAccess bars);

}  // namespace quillmark::app
