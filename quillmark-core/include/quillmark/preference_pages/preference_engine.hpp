// The change sequence every control of the Preferences pages runs: change one group of the live
// settings in place, compare where the control's variant compares, hand the editor values to the
// windows and documents, persist the whole record, advance the revision (and the trigger) and
// report. A refused or failed write is reported as such, never with the control's sentence. The
// engine keeps no state beyond the references it was given; everything outside the record goes
// through its ports. Window thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::string_view already_selected_suffix = " (already selected)";
inline constexpr std::uint8_t min_editor_font_size = 10;
inline constexpr std::uint8_t max_editor_font_size = 32;
inline constexpr std::uint16_t min_tab_label_chars = 8;
inline constexpr std::uint16_t max_tab_label_chars = 128;
inline constexpr std::uint8_t recent_files_trim_limit = 30;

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
    bool operator==(const PreferenceDrafts&) const = default;
};

void load_preference_drafts(const Settings& settings, PreferenceDrafts& drafts);
// The draft of that name (as the pages name them), or null.
[[nodiscard]] std::string* find_draft(PreferenceDrafts& drafts, std::string_view name);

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
};

// Which steps a control's change runs besides change, persist, revision and report.
struct ChangeSteps {
    bool compares = false;                // unchanged: the sentence + " (already selected)", nothing else
    bool rethemes = false;                // theme and view options to windows and documents
    bool refreshes_recent_files = false;  // recent-file lists rebuilt after the write
    bool trigger = false;                 // the settings trigger advances after the revision
    bool refocus = false;                 // focus back to the editor, also when unchanged
};

inline constexpr ChangeSteps plain_steps{};
inline constexpr ChangeSteps compared_steps{.compares = true};
inline constexpr ChangeSteps interface_steps{.compares = true, .trigger = true};
inline constexpr ChangeSteps editor_steps{.compares = true, .rethemes = true, .trigger = true, .refocus = true};
inline constexpr ChangeSteps recent_files_steps{.compares = true, .refreshes_recent_files = true, .trigger = true};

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

    // The last outcome of a write this engine asked for (none before the first).
    [[nodiscard]] std::optional<PersistOutcome> last_persist() const { return last_persist_; }

private:
    Settings& settings_;
    PreferenceDrafts& drafts_;
    PreferencePorts ports_;
    std::optional<PersistOutcome> last_persist_;
};

}  // namespace quillmark
