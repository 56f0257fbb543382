/*
 * Applies a chosen language through the settings, then returns the focus to the editor.
 */
#include "shell/interface_language.hpp"

#include "quillmark/ui/translations.hpp"
#include "ui/ui_language.hpp"

namespace quillmark::app {

void set_ui_language(AppState& state, UiLanguage language) {
    update_settings_and_report(
        state, [language](Settings& settings) { settings.ui_language = language; },
        translate_label(language, "Ready").toStdString());
    refocus_active_editor(state);
}

}  // namespace quillmark::app
