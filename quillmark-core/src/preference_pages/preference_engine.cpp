/*
 * Copies the settings into editable drafts and sends each change back through the settings, the
 * views and the file in a fixed order. Pages edit the drafts freely, because a draft has no effect
 * on the settings until a page's apply action checks it and calls run. run changes the settings in
 * memory first and then persists them, so a refused or failed write leaves the new values in force
 * for the session. Every port is tested before it is called, so an engine with few ports still
 * works and merely skips those steps.
 */
#include "quillmark/preference_pages/preference_engine.hpp"

#include "quillmark/base/utf8.hpp"
#include "quillmark/documents/document_manager.hpp"
#include "quillmark/preference_pages/preference_pages.hpp"

namespace quillmark {

// Puts a ticked or an empty ballot box and a space before the label, so the state shows in plain
// text.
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

namespace {

// Strips every trailing colon, so "jira:" and "jira::" both show as "jira". A text made only of
// colons becomes empty, which also ends the loop.
std::string scheme_without_colons(std::string_view scheme) {
    while (scheme.ends_with(':')) scheme.remove_suffix(1);
    return std::string(scheme);
}

}  // namespace

// Resets all drafts, page messages included, and then refills them from the settings. Text that
// was typed but not applied is lost. Only the chosen indentation language is carried over the
// reset.
void load_preference_drafts(const Settings& settings, PreferenceDrafts& drafts) {
    const std::uint8_t language = drafts.indentation_language;
    drafts = PreferenceDrafts{};
    drafts.indentation_language = language;
    // In the order of the pages' working copies: date and time, delimiters, large-file size,
    // extension lists, link schemes, search engine.
    drafts.date_time_short_text = settings.date_time.short_format;
    drafts.date_time_long_text = settings.date_time.long_format;
    drafts.date_time_custom_text = settings.date_time.custom_format;
    // The flag is not stored in the settings but derived from the text. If the custom option was
    // saved with no characters, the next load therefore shows the default option again.
    drafts.delimiter_custom_chars = !settings.delimiter.additional_word_characters.empty();
    drafts.delimiter_chars_text = settings.delimiter.additional_word_characters;
    // append_utf8 adds to the end of its target, so these two calls rely on the drafts having been
    // reset above.
    append_utf8(drafts.delimiter_open_text, settings.delimiter.open);
    append_utf8(drafts.delimiter_close_text, settings.delimiter.close);
    drafts.large_file_size_text = std::to_string(settings.performance.large_file_size_mib);
    drafts.extension_session_text = join_comma_separated(settings.session_extensions.session);
    drafts.extension_workspace_text = join_comma_separated(settings.session_extensions.project_workspace);
    std::vector<std::string> schemes;
    for (const auto& scheme : settings.url.custom_schemes) schemes.push_back(scheme_without_colons(scheme));
    drafts.link_schemes_text = join_comma_separated(schemes);
    drafts.search_engine_text = settings.selection_actions.search_url_template;
    // The custom option is marked when the stored template matches no preset exactly.
    drafts.search_engine_custom = !is_search_engine_preset(settings.selection_actions.search_url_template);
    load_custom_pair_drafts(settings, drafts);
}

// Reloads just the pair texts, so it can also run on drafts that are already in use. That is why
// both texts of a slot are cleared before anything is appended. A side that is unset stays empty.
// The settings need at least as many pairs as there are draft slots, since the same index is used
// for both.
void load_custom_pair_drafts(const Settings& settings, PreferenceDrafts& drafts) {
    for (std::size_t slot = 0; slot < drafts.custom_pair_open_text.size(); ++slot) {
        const CustomAutoInsertPair& pair = settings.auto_insert.custom_pairs[slot];
        drafts.custom_pair_open_text[slot].clear();
        drafts.custom_pair_close_text[slot].clear();
        if (pair.open) append_utf8(drafts.custom_pair_open_text[slot], *pair.open);
        if (pair.close) append_utf8(drafts.custom_pair_close_text[slot], *pair.close);
    }
}

// Maps a draft's name to the string inside drafts, or to nullptr when nothing matches. The names
// are the ones the pages give to their fields and message lines, so renaming a draft means
// changing both places. The returned pointer refers into drafts and is valid only as long as that
// object is.
std::string* find_draft(PreferenceDrafts& drafts, std::string_view name) {
    static constexpr std::pair<std::string_view, std::string PreferenceDrafts::*> texts[] = {
        {"extension_session_text", &PreferenceDrafts::extension_session_text},
        {"extension_workspace_text", &PreferenceDrafts::extension_workspace_text},
        {"extension_message", &PreferenceDrafts::extension_message},
        {"large_file_size_text", &PreferenceDrafts::large_file_size_text},
        {"large_file_size_feedback", &PreferenceDrafts::large_file_size_feedback},
        {"date_time_short_text", &PreferenceDrafts::date_time_short_text},
        {"date_time_long_text", &PreferenceDrafts::date_time_long_text},
        {"date_time_custom_text", &PreferenceDrafts::date_time_custom_text},
        {"date_time_message", &PreferenceDrafts::date_time_message},
        {"delimiter_chars_text", &PreferenceDrafts::delimiter_chars_text},
        {"delimiter_open_text", &PreferenceDrafts::delimiter_open_text},
        {"delimiter_close_text", &PreferenceDrafts::delimiter_close_text},
        {"delimiter_message", &PreferenceDrafts::delimiter_message},
        {"link_schemes_text", &PreferenceDrafts::link_schemes_text},
        {"link_schemes_message", &PreferenceDrafts::link_schemes_message},
        {"search_engine_text", &PreferenceDrafts::search_engine_text},
        {"search_engine_message", &PreferenceDrafts::search_engine_message},
        {"custom_pairs_message", &PreferenceDrafts::custom_pairs_message},
    };
    for (const auto& [text_name, member] : texts)
        if (text_name == name) return &(drafts.*member);
    static constexpr std::pair<std::string_view, std::array<std::string, 3> PreferenceDrafts::*> slots[] = {
        {"custom_pair_open_text.", &PreferenceDrafts::custom_pair_open_text},
        {"custom_pair_close_text.", &PreferenceDrafts::custom_pair_close_text},
    };
    for (const auto& [prefix, member] : slots) {
        if (!name.starts_with(prefix)) continue;
        const std::string_view number = name.substr(prefix.size());
        // Slots are numbered from 1 in names and from 0 in the array: "custom_pair_open_text.2"
        // gives '2' - '1' = 1, the second element. Endings such as "0", "4" or "12" fail the test
        // and lead to nullptr. The limit of 3 has to follow the array size in the table above.
        if (number.size() == 1 && number[0] >= '1' && number[0] <= '3') return &(drafts.*member)[number[0] - '1'];
    }
    return nullptr;
}

// Tries the text drafts first and then the two flags. Returns false, with nothing changed, for an
// unknown name or for a flag value other than exactly "true" or "false".
bool assign_draft(PreferenceDrafts& drafts, std::string_view name, std::string_view value) {
    if (std::string* text = find_draft(drafts, name)) {
        *text = value;
        return true;
    }
    bool* flag = name == "delimiter_custom_chars" ? &drafts.delimiter_custom_chars
                 : name == "search_engine_custom" ? &drafts.search_engine_custom
                                                  : nullptr;
    if (!flag || (value != "true" && value != "false")) return false;
    *flag = value == "true";
    return true;
}

void finish_profile_switch(ProfileState& profile, const ProfileSwitchResult& result,
                           const std::function<void(std::string)>& set_status) {
    // Releases the flag that start_profile_switch sets. While it stays set, each further switch is
    // turned away, so this has to happen for failed results as well.
    profile.change_in_progress = false;
    if (set_status) set_status(profile_switch_status_text(result));
}

PreferenceEngine::PreferenceEngine(Settings& settings, PreferenceDrafts& drafts, PreferencePorts ports)
    : settings_(settings), drafts_(drafts), ports_(std::move(ports)) {}

// The common path of a settings change. The change function edits the settings and returns whether
// they differ, and steps selects which views and popups are refreshed. The optional message
// receives the failure text when the write does not succeed.
ChangeResult PreferenceEngine::run(const ChangeSteps& steps, const std::function<bool(Settings&)>& change,
                                   std::string status, std::string* message) {
    const bool changed = change(settings_);
    // The returned flag counts only when steps.compares is set. In that case an unchanged value
    // ends here: nothing is written, no revision is bumped, and last_persist_ keeps the outcome of
    // the earlier write.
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
            // The views get the stored size adjusted by the current zoom step, while the setting
            // itself keeps the unzoomed size.
            ports_.push_view_options(settings_.editor, zoomed_font_size(settings_.editor.font_size, zoom));
        }
    }
    if (steps.pushes_links && ports_.push_link_options) ports_.push_link_options(settings_.url);
    PersistOutcome outcome = ports_.persist ? ports_.persist(settings_) : PersistOutcome{};
    last_persist_ = outcome;
    // These refreshes run whatever the outcome of the write was, because the settings in memory
    // have already changed.
    if (steps.rehighlights && ports_.apply_smart_highlighting) ports_.apply_smart_highlighting();
    if (steps.reposts_recovery && ports_.schedule_recovery_snapshot) ports_.schedule_recovery_snapshot();
    if (steps.closes_completion && ports_.close_completion_popup) ports_.close_completion_popup();
    if (steps.refreshes_recent_files && ports_.refresh_recent_files) ports_.refresh_recent_files();
    if (ports_.bump_revision) ports_.bump_revision();
    if (steps.trigger && ports_.bump_trigger) ports_.bump_trigger();
    // A write that did not happen is never reported as done: its own text stays, in the status
    // bar and on the page's message line.
    const bool saved = outcome.saved();
    if (ports_.set_status) ports_.set_status(saved ? std::move(status) : outcome.text);
    // The message usually lies inside the drafts, so the change has to be announced before the
    // page can show it.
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
    // Reached only if kind holds none of the three listed values.
    return ChangeResult::saved;
}

// Changes and persists like run, but bumps no revision, refreshes no view and says nothing on
// success. Only a refused or failed write reaches the status bar.
ChangeResult PreferenceEngine::store_quietly(const std::function<void(Settings&)>& change) {
    change(settings_);
    PersistOutcome outcome = ports_.persist ? ports_.persist(settings_) : PersistOutcome{};
    last_persist_ = outcome;
    if (outcome.saved()) return ChangeResult::saved;
    if (ports_.set_status) ports_.set_status(outcome.text);
    return outcome.kind == PersistOutcome::Kind::refused ? ChangeResult::refused : ChangeResult::failed;
}

ChangeResult PreferenceEngine::change_editor(const std::function<void(EditorPreferences&)>& change,
                                             std::string status) {
    return run(
        editor_steps,
        [&](Settings& settings) {
            // The copy is taken before the change so that the lambda can tell run whether anything
            // really differs.
            const EditorPreferences before = settings.editor;
            change(settings.editor);
            // Keeps the indentation mode in step with the editor flag. It is written only when the
            // flag flips, so an unrelated editor change does not replace a mode chosen elsewhere.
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
    // The text is requested for the new language, so the status bar already answers in the
    // language just chosen.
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
