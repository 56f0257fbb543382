// The Style Configurator: one window in which the user picks a language and a token group, edits
// that pair's override with a live preview, and applies it to every open editor, resets it to the
// built-in style or leaves. The fields it edits live in the application state, so closing the
// window loses only unapplied typing. Window thread only.
#pragma once

#include <vector>

#include "quillmark/styles/style_editor.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Brings the open window forward, or selects the active document's language (unless plain
// text), loads the fields and opens a new one.
void open_style_configurator(AppState& state);

// What Apply and Reset reach: the settings file, every open document in tab order, the status
// bar and the counters.
[[nodiscard]] StyleEditorPorts make_style_editor_ports(SettingsAccess settings, SyntaxAccess syntax);

// The list to every open document in tab order; the documents whose list changed are restyled in
// every view that shows them.
void push_style_overrides(SyntaxAccess access, const std::vector<SyntaxStyleOverride>& overrides);

}  // namespace quillmark::app
