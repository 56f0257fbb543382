#include "quillmark/preference_pages/preference_engine.hpp"

#include "quillmark/documents/document_manager.hpp"

namespace quillmark {

std::string format_toggle_status(bool on, std::string_view label) {
    std::string text = on ? "\u2611 " : "\u2610 ";
    text += label;
    return text;
}

std::string join_comma_separated(std::span<const std::string> texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += texts[i];
    }
    return joined;
}

void load_preference_drafts(const Settings& settings, PreferenceDrafts& drafts) {
    drafts.extension_session_text = join_comma_separated(settings.session_extensions.session);
    drafts.extension_workspace_text = join_comma_separated(settings.session_extensions.project_workspace);
    drafts.extension_message.clear();
}

std::string* find_draft(PreferenceDrafts& drafts, std::string_view name) {
    if (name == "extension_session_text") return &drafts.extension_session_text;
    if (name == "extension_workspace_text") return &drafts.extension_workspace_text;
    if (name == "extension_message") return &drafts.extension_message;
    return nullptr;
}

PreferenceEngine::PreferenceEngine(Settings& settings, PreferenceDrafts& drafts, PreferencePorts ports)
    : settings_(settings), drafts_(drafts), ports_(std::move(ports)) {}

ChangeResult PreferenceEngine::run(const ChangeSteps& steps, const std::function<bool(Settings&)>& change,
                                   std::string status, std::string* message) {
    const bool changed = change(settings_);
    if (steps.compares && !changed) {
        if (ports_.set_status) ports_.set_status(status + std::string(already_selected_suffix));
        if (steps.refocus && ports_.refocus) ports_.refocus();
        return ChangeResult::unchanged;
    }
    if (steps.rethemes) {
        // The views see the new values before the file does: a refused write still applies
        // them for this run.
        if (ports_.apply_theme) ports_.apply_theme(settings_.editor.theme);
        if (ports_.push_view_options) {
            const int zoom = ports_.zoom_step ? ports_.zoom_step() : 0;
            ports_.push_view_options(settings_.editor, zoomed_font_size(settings_.editor.font_size, zoom));
        }
    }
    PersistOutcome outcome = ports_.persist ? ports_.persist(settings_) : PersistOutcome{};
    last_persist_ = outcome;
    if (steps.refreshes_recent_files && ports_.refresh_recent_files) ports_.refresh_recent_files();
    if (ports_.bump_revision) ports_.bump_revision();
    if (steps.trigger && ports_.bump_trigger) ports_.bump_trigger();
    // A write that did not happen is never reported as done: its own text stays, in the status
    // bar and on the page's message line.
    const bool saved = outcome.saved();
    if (ports_.set_status) ports_.set_status(saved ? std::move(status) : outcome.text);
    if (!saved && message) {
        *message = outcome.text;
        if (ports_.drafts_changed) ports_.drafts_changed();
    }
    if (steps.refocus && ports_.refocus) ports_.refocus();
    switch (outcome.kind) {
        case PersistOutcome::Kind::saved:
            return ChangeResult::saved;
        case PersistOutcome::Kind::refused:
            return ChangeResult::refused;
        case PersistOutcome::Kind::failed:
            return ChangeResult::failed;
    }
    return ChangeResult::saved;
}

ChangeResult PreferenceEngine::change_editor(const std::function<void(EditorPreferences&)>& change,
                                             std::string status) {
    return run(
        editor_steps,
        [&](Settings& settings) {
            const EditorPreferences before = settings.editor;
            change(settings.editor);
            if (settings.editor.auto_indent != before.auto_indent) {
                settings.indentation.auto_indent_mode =
                    settings.editor.auto_indent ? AutoIndentMode::advanced : AutoIndentMode::none;
            }
            return !(settings.editor == before);
        },
        std::move(status));
}

ChangeResult PreferenceEngine::change_interface(const std::function<void(InterfacePreferences&)>& change,
                                                std::string status) {
    return change_group(&Settings::interface, interface_steps, change, std::move(status));
}

ChangeResult PreferenceEngine::set_ui_language(UiLanguage language) {
    std::string ready = ports_.ready_text ? ports_.ready_text(language) : std::string("Ready");
    return run(
        ChangeSteps{.refocus = true},
        [language](Settings& settings) {
            settings.ui_language = language;
            return true;
        },
        std::move(ready));
}

}  // namespace quillmark
