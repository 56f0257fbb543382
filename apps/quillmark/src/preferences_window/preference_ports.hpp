// The Preferences pages' change sequence wired to the window: the write of settings.json with its
// outcome, the theme to every open window, the editor values to every open editor, the status
// text, the counters, the recent-file lists, the folder picker and the error box. Window thread
// only; the ports hold a reference to the state, which outlives every window that uses them.
#pragma once

#include <QWidget>

#include <functional>

#include "quillmark/preference_pages/preference_engine.hpp"
#include "quillmark/ui/translations.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The open window of a kind, from the window cells.
[[nodiscard]] QWidget* open_tool_window(AppSignals& cells, BroadcastWindow kind);

// `drafts_changed` runs after a handler rewrote the drafts.
[[nodiscard]] PreferencePorts make_preference_ports(AppState& state, std::function<void()> drafts_changed);

// The link options to every open document in tab order, then one syntax request each.
void push_link_options_to_documents(AppState& state, const UrlPreferences& links);

// Asks the system to open its default-apps settings: nothing, else the error. There is no such
// settings page on this system, so it always answers with the error.
[[nodiscard]] std::optional<std::string> open_system_default_apps_settings();

}  // namespace quillmark::app
