// The run-time translation of the main labels into French, German and Spanish, and the fixed
// order in which a theme change is broadcast to open windows. A label without a row in the
// table is shown as given; keys compare byte for byte, whole text only.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/preferences/ui_language.hpp"

namespace quillmark {

struct LabelTranslation {
    std::string_view english, french, german, spanish;
};

// The 65 rows of the table, in lookup order.
[[nodiscard]] std::span<const LabelTranslation> label_translations();

// The language a preferred-language name such as "de-DE", "fr_CA.UTF-8" or "pt-BR" stands for:
// German, Spanish or French by its first part, English for anything else.
[[nodiscard]] UiLanguage language_from_locale_name(std::string_view name);

// The language the labels show in: the setting itself, or for `system` the language of the first
// usable name in the user's preferred list (names that are not UTF-8 are skipped); English when
// none is usable.
[[nodiscard]] UiLanguage effective_ui_language(UiLanguage setting, std::span<const std::string> preferred_names);

// The label's translation in an effective language, or the label itself.
[[nodiscard]] std::string_view translate_label(std::string_view label, UiLanguage effective);

// The status text once the window is built: exactly "Ready" becomes its translation; any other
// start-up message stays as it is.
[[nodiscard]] std::string_view startup_status_text(std::string_view status, UiLanguage effective);

// The 13 menu bar titles, in order ("?" has no row and stays "?").
[[nodiscard]] std::span<const std::string_view> menu_bar_titles();
// The 15 entries of the File menu's print group, in order.
[[nodiscard]] std::span<const std::string_view> print_group_labels();
// The texts of the General page's five language entries, by `UiLanguage` value.
[[nodiscard]] std::span<const std::string_view> ui_language_choice_labels();

// The windows that follow a theme change besides the main window.
enum class BroadcastWindow : std::uint8_t {
    preferences,
    style_configurator,
    popup_menu_editor,
    find_replace,
    go_to,
    windows,
    summary,
    about,
    software_updates,
    debug_info,
    command_line_arguments,
    plugin_admin,
    open_remote,
    page_setup,
    run_macro_multiple_times,
    save_recorded_macro,
    modify_shortcut_delete_macro,
    shortcut_mapper,
    column_editor,
    run,
    plugin_result,
    agent_plan_confirm,
    alert,
    delete_saved_macro,
    remove_imported_language,
    replace_all_open_documents,
    replace_in_files,
    save_current_modification,
    save_all,
    replace_open_tabs,
    remove_external_command,
    move_to_trash,
    reload_from_disk,
    file_changed_on_disk,
    unsaved_changes,
    unsaved_tab_changes,
    project_workspace_changes,
    reload_project_panel,
    remove_project_item,
    unsaved_project_panel_workspace,
};

struct TitledWindow {
    BroadcastWindow window;
    std::string_view title;  // fixed English, never translated
};

// First pass: the 20 windows that get the theme, in order.
[[nodiscard]] std::span<const BroadcastWindow> window_theme_pass();
// Second pass: the 37 windows that get the theme again and then their fixed title, in order.
[[nodiscard]] std::span<const TitledWindow> window_title_pass();

}  // namespace quillmark
