// The Settings record: every persisted preference in one plain value, its 45 members in the
// order of settings.json, each group with the defaults of its table as member initialisers
// (so a default-constructed group is its default record). Copies are deep; equality compares
// member by member in declaration order. Schema version written by this build: 66.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/languages/completion_api.hpp"
#include "quillmark/languages/language_names.hpp"
#include "quillmark/languages/style_overrides.hpp"
#include "quillmark/languages/user_language.hpp"
#include "quillmark/preferences/chord_bindings.hpp"
#include "quillmark/preferences/document_preferences.hpp"
#include "quillmark/preferences/editing_preferences.hpp"
#include "quillmark/preferences/editor_preferences.hpp"
#include "quillmark/preferences/external_command.hpp"
#include "quillmark/preferences/file_search_preferences.hpp"
#include "quillmark/preferences/interface_preferences.hpp"
#include "quillmark/preferences/macros.hpp"
#include "quillmark/preferences/print_preferences.hpp"
#include "quillmark/preferences/search_preferences.hpp"
#include "quillmark/preferences/session_extensions.hpp"
#include "quillmark/preferences/sftp_profile.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "quillmark/preferences/ui_language.hpp"
#include "quillmark/text/encoding_names.hpp"

namespace quillmark {

inline constexpr std::uint32_t settings_schema_version = 66;

// ---- The record: the groups in the order of settings.json.
struct Settings {
    std::uint32_t version = settings_schema_version;
    std::vector<std::filesystem::path> pinned_recent_files;
    std::vector<std::filesystem::path> recent_files;
    RecentFilesPreferences recent_file_history;
    InterfacePreferences interface;
    EditorPreferences editor;
    LanguagePreferences language;
    IndentationPreferences indentation;
    HighlightingPreferences highlighting;
    NewDocumentPreferences new_document;
    DefaultDirectoryPreferences default_directory;
    ShortcutPreferences shortcuts = default_shortcuts();
    SavedMacro last_macro;
    std::vector<NamedMacro> saved_macros;
    std::vector<ExternalCommand> external_commands;
    std::vector<UserLanguage> user_languages;
    std::vector<CompletionApi> completion_apis;
    AutomaticCompletionPreferences automatic_completion;
    AutoInsertPreferences auto_insert;
    std::array<std::optional<std::filesystem::path>, 3> project_workspace_paths{};
    std::array<bool, 3> project_panel_visible{};
    std::uint64_t active_project_panel = 0;
    UiLanguage ui_language = UiLanguage::system;
    PrintPreferences print = default_print_preferences();
    std::vector<std::string> disabled_plugin_ids;
    UrlPreferences url;
    DateTimePreferences date_time = default_date_time_preferences();
    MultiInstancePreferences multi_instance;
    DelimiterPreferences delimiter;
    PerformancePreferences performance;
    MiscPreferences misc;
    UpdatePolicy update_policy = UpdatePolicy::notify_only;
    SelectionActionPreferences selection_actions;
    SearchTransparencyPreferences search_transparency;
    SearchHistoryPreferences search_history;
    FileSearchPreferences file_search;
    SearchingPreferences searching;
    BackupPreferences backup;
    std::optional<SearchDialogPosition> search_window_position;
    EditorContextMenuPreferences editor_context_menu;
    StylePreferences styles;
    DocumentListPreferences document_list;
    std::vector<SftpProfile> remote_sftp_profiles;
    WorkspaceTreeState workspace_tree;
    SessionExtensionPreferences session_extensions;
    bool operator==(const Settings&) const = default;
};

[[nodiscard]] Settings default_settings();
// The groups that bind key chords, as a view of the record.
[[nodiscard]] inline ChordBindings chord_bindings(const Settings& settings) {
    return {settings.shortcuts, settings.external_commands, settings.saved_macros};
}
// A deep, independent copy: the record owns everything it holds.
[[nodiscard]] Settings clone_settings(const Settings& settings);
// The key of the first member, in declaration order, that differs; nothing when equal.
[[nodiscard]] std::optional<std::string_view> first_settings_difference(const Settings& a, const Settings& b);

}  // namespace quillmark
