/*
 * Switches the interface language in the settings, saves them and announces the change.
 */
#include "app/interface_language.hpp"

#include "quillmark/ui/translations.hpp"
#include "ui/ui_language.hpp"

namespace quillmark::app {

void set_ui_language(AppState& state, UiLanguage language) {
    state.handles.settings.settings.ui_language = language;
    const bool saved = persist_settings(state);
    // Bumped even when saving failed, since the new language is already set in memory.
    state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    if (saved) set_status_text(state, translate_label(language, "Ready").toStdString());
    refocus_active_editor(state);
}

}  // namespace quillmark::app
