// The change sequence every control of the Preferences pages runs: change one group of the live
// settings in place, compare where the control's variant compares, hand the editor values to the
// windows and documents, persist the whole record, advance the revision (and the trigger) and
// report. A refused or failed write is reported as such, never with the control's sentence. The
// engine keeps no state beyond the references it was given; everything outside the record goes
// through its ports. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/editing/date_time_text.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/profile_switch.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::string_view already_selected_suffix = " (already selected)";
inline constexpr std::uint8_t min_editor_font_size = 10;
inline constexpr std::uint8_t max_editor_font_size = 32;
inline constexpr std::uint16_t min_tab_label_chars = 8;
inline constexpr std::uint16_t max_tab_label_chars = 128;
inline constexpr std::uint8_t recent_files_trim_limit = 30;
// The Indentation page's language choice for the defaults rather than one language.
inline constexpr std::uint8_t default_indentation_choice = 255;

// "☑ label" or "☐ label".
[[nodiscard]] std::string format_toggle_status(bool on, std::string_view label);
// The texts joined with ", "; empty for no texts.
[[nodiscard]] std::string join_comma_separated(std::span<const std::string> texts);

// The working copies of the pages that edit text before storing it, and their message lines.
// Loaded from the settings when a new Preferences window opens.
struct PreferenceDrafts {
    std::string extension_session_text;
    std::string extension_workspace_text;
    std::string extension_message;
    std::string large_file_size_text;
    std::string large_file_size_feedback;
    std::string date_time_short_text;
    std::string date_time_long_text;
    std::string date_time_custom_text;
    std::string date_time_message;
    bool delimiter_custom_chars = false;
    std::string delimiter_chars_text;
    std::string delimiter_open_text;
    std::string delimiter_close_text;
    std::string delimiter_message;
    std::string link_schemes_text;
    std::string link_schemes_message;
    bool search_engine_custom = false;
    std::string search_engine_text;
    std::string search_engine_message;
    // The custom matched pairs, one opening and one closing text per slot.
    std::array<std::string, 3> custom_pair_open_text;
    std::array<std::string, 3> custom_pair_close_text;
    std::string custom_pairs_message;
    // A `LanguageId` or `default_indentation_choice`; never stored, and not reloaded with the
    // rest: the window keeps it for the run.
    std::uint8_t indentation_language = default_indentation_choice;
    bool operator==(const PreferenceDrafts&) const = default;
};

void load_preference_drafts(const Settings& settings, PreferenceDrafts& drafts);
// The stored custom pairs into their slot drafts (both empty for an empty slot).
void load_custom_pair_drafts(const Settings& settings, PreferenceDrafts& drafts);
// The draft of that name (as the pages name them; "custom_pair_open_text.N" for slot N from 1),
// or null.
[[nodiscard]] std::string* find_draft(PreferenceDrafts& drafts, std::string_view name);
// Sets a text draft, or a flag draft from "true" / "false"; false for no such draft or value.
[[nodiscard]] bool assign_draft(PreferenceDrafts& drafts, std::string_view name, std::string_view value);

// What a profile switch's thread is given: its own copies of the folders and the settings.
struct ProfileSwitchRequest {
    bool custom = true;  // false: back to the local profile
    std::filesystem::path local_folder;
    std::filesystem::path chosen;  // the custom root asked for
    Settings active;
};

// Everything the sequence reaches outside the settings record. An empty port does nothing.
struct PreferencePorts {
    std::function<PersistOutcome(const Settings&)> persist;
    // The light or dark theme to the main window and every open tool window.
    std::function<void(Theme)> apply_theme;
    // The editor values, with the displayed font size, to every open document in tab order.
    std::function<void(const EditorPreferences&, std::uint8_t displayed_font_size)> push_view_options;
    std::function<int()> zoom_step;
    std::function<void(std::string)> set_status;
    std::function<void()> refocus;
    std::function<void()> bump_revision;
    std::function<void()> bump_trigger;
    std::function<void()> refresh_recent_files;
    // The drafts were rewritten by a handler (fields follow them).
    std::function<void()> drafts_changed;
    // The system folder picker: none when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                       const std::optional<std::filesystem::path>& start)>
        pick_folder;
    // "Ready" in the interface language a setting stands for.
    std::function<std::string(UiLanguage)> ready_text;
    // Asks the system to open its default-apps settings: nothing, else the error.
    std::function<std::optional<std::string>()> open_default_apps;
    std::function<void(const std::string& title, const std::string& text)> show_error;
    // Smart highlighting recomputed for the open views (large-file rules included).
    std::function<void()> apply_smart_highlighting;
    // The recovery request posted again at once with the current backup values.
    std::function<void()> schedule_recovery_snapshot;
    std::function<void()> close_completion_popup;
    // The link options to every open document in tab order, then one syntax request each.
    std::function<void(const UrlPreferences&)> push_link_options;
    // The local date and time of the moment (previews and format checks).
    std::function<LocalTime()> local_now;
    // Closes the Preferences window and opens the custom matched pairs editor; none where
    // there is no such editor (the button is then not offered).
    std::function<void()> open_custom_pairs;
    // Close the Preferences window and show the date/time formats or the custom link schemes in
    // their bar of the main window, over the same drafts; none: the buttons are not offered.
    std::function<void()> open_date_time_panel;
    std::function<void()> open_link_schemes_panel;
    // The profile group (the in-progress flag and the local folder); none: no profile switches.
    ProfileState* profile = nullptr;
    // Starts the switch's thread, whose one result reaches `finish_profile_switch` on the
    // window thread; the system's reason when the thread could not be started.
    std::function<std::optional<std::string>(ProfileSwitchRequest)> start_profile_switch;
};

// Which steps a control's change runs besides change, persist, revision and report.
struct ChangeSteps {
    bool compares = false;                // unchanged: the sentence + " (already selected)", nothing else
    bool rethemes = false;                // theme and view options to windows and documents
    bool refreshes_recent_files = false;  // recent-file lists rebuilt after the write
    bool trigger = false;                 // the settings trigger advances after the revision
    bool refocus = false;                 // focus back to the editor, also when unchanged
    bool pushes_links = false;            // link options to every document before the write
    bool rehighlights = false;            // smart highlighting recomputed after the write
    bool reposts_recovery = false;        // the recovery request posted again after the write
    bool closes_completion = false;       // the completion popup closed after the write
};

inline constexpr ChangeSteps plain_steps{};
inline constexpr ChangeSteps compared_steps{.compares = true};
inline constexpr ChangeSteps interface_steps{.compares = true, .trigger = true};
inline constexpr ChangeSteps editor_steps{.compares = true, .rethemes = true, .trigger = true, .refocus = true};
inline constexpr ChangeSteps recent_files_steps{.compares = true, .refreshes_recent_files = true, .trigger = true};

// The profile switch's result handled on the window thread: the flag cleared, the outcome as the
// status text.
void finish_profile_switch(ProfileState& profile, const ProfileSwitchResult& result,
                           const std::function<void(std::string)>& set_status);

enum class ChangeResult : std::uint8_t { unchanged, saved, refused, failed, cancelled, invalid };

class PreferenceEngine {
public:
    PreferenceEngine(Settings& settings, PreferenceDrafts& drafts, PreferencePorts ports);

    [[nodiscard]] const Settings& settings() const { return settings_; }
    [[nodiscard]] PreferenceDrafts& drafts() { return drafts_; }
    [[nodiscard]] const PreferencePorts& ports() const { return ports_; }

    // The sequence itself. `change` changes the record and says whether it changed anything (a
    // variant that does not compare goes on either way). `message` is the page's message line,
    // when it has one: it shows the refusal of a write too.
    ChangeResult run(const ChangeSteps& steps, const std::function<bool(Settings&)>& change, std::string status,
                     std::string* message = nullptr);

    // One group changed in place and compared as a whole.
    template <class Group>
    ChangeResult change_group(Group Settings::*group, const ChangeSteps& steps,
                              const std::function<void(Group&)>& change, std::string status) {
        return run(
            steps,
            [&](Settings& settings) {
                const Group before = settings.*group;
                change(settings.*group);
                return !(settings.*group == before);
            },
            std::move(status));
    }

    // The editor variant: a change of `auto_indent` carries `auto_indent_mode` with it.
    ChangeResult change_editor(const std::function<void(EditorPreferences&)>& change, std::string status);
    ChangeResult change_interface(const std::function<void(InterfacePreferences&)>& change, std::string status);
    // The interface language: no comparison; "Ready" in the new language.
    ChangeResult set_ui_language(UiLanguage language);

    // A change with no text of its own: changed and persisted; only a refused or failed write
    // is reported. No revision, no trigger.
    ChangeResult store_quietly(const std::function<void(Settings&)>& change);

    // The last outcome of a write this engine asked for (none before the first).
    [[nodiscard]] std::optional<PersistOutcome> last_persist() const { return last_persist_; }

private:
    Settings& settings_;
    PreferenceDrafts& drafts_;
    PreferencePorts ports_;
    std::optional<PersistOutcome> last_persist_;
};

}  // namespace quillmark
