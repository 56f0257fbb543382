// Switching the interface language from the Preferences: the menu titles and "Ready" follow at
// once, without a restart.
#pragma once

#include "quillmark/preferences/ui_language.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Stores and persists the language; "Ready" in the new language is shown only when the
// settings were written, so a refusal or failure stays visible.
void set_ui_language(AppState& state, UiLanguage language);

}  // namespace quillmark::app
