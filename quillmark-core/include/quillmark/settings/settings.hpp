// The Settings record: every persisted preference in one plain value, its 45 members in the
// order of settings.json, each group with the defaults of its table as member initialisers
// (so a default-constructed group is its default record). Copies are deep; equality compares
// member by member in declaration order. Schema version written by this build: 66.
#pragma once

#include <array>  // std::to_array
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/commands/shortcuts.hpp"
#include "quillmark/documents/encoding_names.hpp"
#include "quillmark/editing/editing_preferences.hpp"
#include "quillmark/json/enum_names.hpp"
#include "quillmark/printing/print_preferences.hpp"
#include "quillmark/remote/sftp_profile.hpp"
#include "quillmark/search/file_search_preferences.hpp"
#include "quillmark/sessions/session_extensions.hpp"
#include "quillmark/settings/editor_display.hpp"
#include "quillmark/settings/theme.hpp"
#include "quillmark/settings/ui_language.hpp"
#include "quillmark/styles/style_overrides.hpp"
#include "quillmark/syntax/completion_api.hpp"
#include "quillmark/syntax/language_names.hpp"
#include "quillmark/syntax/user_language.hpp"
#include "quillmark/tools/external_command.hpp"
#include "quillmark/tools/macros.hpp"

namespace quillmark {

inline constexpr std::uint32_t settings_schema_version = 66;

// ---- Enumerations of the groups (one byte, numbered in the order given).
enum class LineNumberWidth : std::uint8_t { automatic, fixed };
enum class CurrentLineIndicatorSetting : std::uint8_t { none, background, frame };
enum class AutoIndentMode : std::uint8_t { none, basic, advanced };
enum class DefaultDirectoryMode : std::uint8_t { follow_current_document, remember_last_used, fixed };
enum class CompletionSource : std::uint8_t { words, functions, words_and_functions };
enum class LinkIndicator : std::uint8_t { underline, background, underline_and_background };
enum class MultiInstanceMode : std::uint8_t { mono_instance, always_multi_instance, session_in_new_instance };
enum class FileStatusDetection : std::uint8_t { disabled, current_file, all_open_files };
enum class UpdatePolicy : std::uint8_t { notify_only, install_on_exit, disabled };
enum class SearchTransparencyMode : std::uint8_t { on_losing_focus, always };
enum class FileBackupMode : std::uint8_t { none, simple, verbose };
enum class EditorContextMenuItem : std::uint8_t {
    separator,
    undo,
    redo,
    cut,
    copy,
    paste,
    delete_,
    select_all,
    uppercase,
    lowercase,
    open_file,
    search_internet,
    toggle_line_comment,
    block_comment,
    block_uncomment,
    duplicate_line,
};
enum class DocumentListSort : std::uint8_t { tab_order, name, extension, path };

// ---- Groups.
struct RecentFilesPreferences {
    std::uint8_t max_files = 10;
    bool show_full_path = true;
    bool operator==(const RecentFilesPreferences&) const = default;
};

struct InterfacePreferences {
    bool always_on_top = false;
    bool show_toolbar = true;
    bool show_status_bar = true;
    bool show_tab_bar = true;
    bool show_tab_close_buttons = true;
    bool reduced_tab_bar = false;
    bool close_tab_on_double_click = false;
    bool derive_untitled_name_from_first_line = false;
    std::uint16_t max_tab_label_chars = 40;
    bool synchronize_vertical_scrolling = false;
    bool synchronize_horizontal_scrolling = false;
    std::uint16_t left_dock_width = 320;
    std::uint16_t right_dock_width = 380;
    std::uint16_t bottom_dock_height = 260;
    bool operator==(const InterfacePreferences&) const = default;
};

// The display switches are part of the editor group itself: their keys sit among the group's
// other keys in settings.json, and views that only show the switches take the group as an
// `EditorDisplay`.
struct EditorPreferences : EditorDisplay {
    Theme theme = Theme::light;
    std::uint8_t font_size = 15;
    std::uint8_t tab_width = 4;
    LineNumberWidth line_number_width = LineNumberWidth::automatic;
    CurrentLineIndicatorSetting current_line_indicator = CurrentLineIndicatorSetting::background;
    bool auto_indent = true;
    bool indent_with_spaces = false;
    bool operator==(const EditorPreferences&) const = default;
};

struct LanguagePreferences {
    bool compact_menu = true;
    std::set<LanguageId> disabled_languages;  // ordered by language number
    bool operator==(const LanguagePreferences&) const = default;
};

struct IndentationProfile {
    std::uint8_t tab_width = 4;
    bool indent_with_spaces = false;
    bool operator==(const IndentationProfile&) const = default;
};

struct IndentationPreferences {
    AutoIndentMode auto_indent_mode = AutoIndentMode::advanced;
    std::map<LanguageId, IndentationProfile> overrides;
    bool operator==(const IndentationPreferences&) const = default;
};

struct HighlightingPreferences {
    bool smart_enabled = true;
    bool smart_match_case = false;
    bool smart_whole_word = true;
    bool operator==(const HighlightingPreferences&) const = default;
};

struct NewDocumentPreferences {
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::cr_lf;
    LanguageId language = LanguageId::plain_text;
    bool operator==(const NewDocumentPreferences&) const = default;
};

struct DefaultDirectoryPreferences {
    DefaultDirectoryMode mode = DefaultDirectoryMode::follow_current_document;
    std::optional<std::filesystem::path> directory;
    bool operator==(const DefaultDirectoryPreferences&) const = default;
};

struct AutomaticCompletionPreferences {
    bool enabled = false;
    std::uint8_t minimum_prefix_length = 3;
    CompletionSource source = CompletionSource::words_and_functions;
    bool operator==(const AutomaticCompletionPreferences&) const = default;
};

struct CustomAutoInsertPair {
    std::optional<char32_t> open;
    std::optional<char32_t> close;
    bool operator==(const CustomAutoInsertPair&) const = default;
};

struct AutoInsertPreferences {
    bool parentheses = false;
    bool brackets = false;
    bool braces = false;
    bool double_quotes = false;
    bool single_quotes = false;
    bool html_xml_tags = false;
    std::array<CustomAutoInsertPair, 3> custom_pairs{};
    bool operator==(const AutoInsertPreferences&) const = default;
};

struct UrlPreferences {
    bool enabled = true;
    LinkIndicator indicator = LinkIndicator::underline;
    std::vector<std::string> custom_schemes;
    bool operator==(const UrlPreferences&) const = default;
};

struct PanelStatePreferences {
    bool document_list = true;
    bool folder_as_workspace = true;
    bool project_panels = true;
    bool document_map = true;
    bool function_list = true;
    bool operator==(const PanelStatePreferences&) const = default;
};

struct MultiInstancePreferences {
    MultiInstanceMode mode = MultiInstanceMode::mono_instance;
    PanelStatePreferences panel_state;
    bool workspace_visible = false;
    bool document_map_visible = false;
    bool function_list_visible = false;
    bool operator==(const MultiInstancePreferences&) const = default;
};

struct PerformancePreferences {
    bool large_file_restriction = true;
    std::uint16_t large_file_size_mib = 200;
    bool deactivate_word_wrap = true;
    bool allow_auto_completion = false;
    bool allow_smart_highlighting = false;
    bool allow_brace_match = false;
    bool allow_clickable_links = false;
    bool operator==(const PerformancePreferences&) const = default;
};

struct MiscPreferences {
    FileStatusDetection file_status_detection = FileStatusDetection::current_file;
    bool update_silently = false;
    bool scroll_to_last_line_after_update = false;
    bool preserve_reload_history = true;
    bool filename_only_title_bar = false;
    bool confirm_save_all = true;
    bool document_switcher_enabled = true;
    bool document_switcher_mru = true;
    bool peek_on_tab = false;
    bool peek_on_document_map = false;
    bool minimize_to_tray = false;
    bool close_to_tray = false;
    bool operator==(const MiscPreferences&) const = default;
};

struct SelectionActionPreferences {
    std::string search_url_template = default_search_url_template();
    bool operator==(const SelectionActionPreferences&) const = default;
};

struct SearchTransparencyPreferences {
    bool enabled = true;
    SearchTransparencyMode mode = SearchTransparencyMode::on_losing_focus;
    std::uint8_t alpha = 150;
    bool operator==(const SearchTransparencyPreferences&) const = default;
};

struct SearchHistoryPreferences {
    std::vector<std::string> find;
    std::vector<std::string> replace;
    bool operator==(const SearchHistoryPreferences&) const = default;
};

struct SearchingPreferences {
    std::uint16_t auto_check_in_selection_chars = 1024;
    bool fill_find_with_selection = true;
    std::uint16_t max_fill_selection_chars = 1024;
    bool select_word_under_caret = true;
    bool fill_find_files_from_active_document = false;
    bool confirm_replace_all_open_documents = true;
    bool one_result_per_line = true;
    bool operator==(const SearchingPreferences&) const = default;
};

struct BackupPreferences {
    bool session_snapshot_enabled = true;
    std::uint16_t snapshot_interval_seconds = 7;
    FileBackupMode file_backup_mode = FileBackupMode::none;
    std::optional<std::filesystem::path> custom_backup_directory;
    bool operator==(const BackupPreferences&) const = default;
};

struct SearchDialogPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const SearchDialogPosition&) const = default;
};

[[nodiscard]] std::vector<EditorContextMenuItem> default_context_menu_items();

struct EditorContextMenuPreferences {
    std::vector<EditorContextMenuItem> items = default_context_menu_items();
    bool operator==(const EditorContextMenuPreferences&) const = default;
};

struct StylePreferences {
    std::vector<SyntaxStyleOverride> overrides;
    bool operator==(const StylePreferences&) const = default;
};

struct DocumentListPreferences {
    bool visible = false;
    bool show_extension = true;
    bool show_path = true;
    DocumentListSort sort = DocumentListSort::tab_order;
    bool descending = false;
    bool operator==(const DocumentListPreferences&) const = default;
};

struct SavedWorkspaceRootState {
    std::filesystem::path root;
    std::vector<std::string> expanded;
    bool operator==(const SavedWorkspaceRootState&) const = default;
};

struct SavedWorkspaceNode {
    std::filesystem::path root;
    std::string relative_path;
    bool operator==(const SavedWorkspaceNode&) const = default;
};

struct WorkspaceTreeState {
    std::vector<SavedWorkspaceRootState> roots;
    std::optional<SavedWorkspaceNode> selected;
    bool operator==(const WorkspaceTreeState&) const = default;
};

[[nodiscard]] FileSearchPreferences default_file_search_preferences();

// ---- The record.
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
// A deep, independent copy: the record owns everything it holds.
[[nodiscard]] Settings clone_settings(const Settings& settings);
// The key of the first member, in declaration order, that differs; nothing when equal.
[[nodiscard]] std::optional<std::string_view> first_settings_difference(const Settings& a, const Settings& b);

}  // namespace quillmark

// ---- Names of the group enumerations as the file writes them (index = value).
#define QUILLMARK_SETTINGS_ENUM_NAMES(Type, ...)                                      \
    template <>                                                                       \
    struct quillmark::json::EnumNames<quillmark::Type> {                              \
        static constexpr std::string_view type_name = #Type;                          \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
    };

QUILLMARK_SETTINGS_ENUM_NAMES(Theme, "light", "dark")
QUILLMARK_SETTINGS_ENUM_NAMES(LineNumberWidth, "automatic", "fixed")
QUILLMARK_SETTINGS_ENUM_NAMES(CurrentLineIndicatorSetting, "none", "background", "frame")
QUILLMARK_SETTINGS_ENUM_NAMES(AutoIndentMode, "none", "basic", "advanced")
QUILLMARK_SETTINGS_ENUM_NAMES(DefaultDirectoryMode, "follow_current_document", "remember_last_used", "fixed")
QUILLMARK_SETTINGS_ENUM_NAMES(CompletionSource, "words", "functions", "words_and_functions")
QUILLMARK_SETTINGS_ENUM_NAMES(UiLanguage, "system", "english", "french", "german", "spanish")
QUILLMARK_SETTINGS_ENUM_NAMES(LinkIndicator, "underline", "background", "underline_and_background")
QUILLMARK_SETTINGS_ENUM_NAMES(MultiInstanceMode, "mono_instance", "always_multi_instance", "session_in_new_instance")
QUILLMARK_SETTINGS_ENUM_NAMES(FileStatusDetection, "Disabled", "CurrentFile", "AllOpenFiles")
QUILLMARK_SETTINGS_ENUM_NAMES(UpdatePolicy, "notify_only", "install_on_exit", "disabled")
QUILLMARK_SETTINGS_ENUM_NAMES(SearchTransparencyMode, "on_losing_focus", "always")
QUILLMARK_SETTINGS_ENUM_NAMES(FileBackupMode, "none", "simple", "verbose")
QUILLMARK_SETTINGS_ENUM_NAMES(EditorContextMenuItem, "separator", "undo", "redo", "cut", "copy", "paste", "delete",
                              "select-all", "uppercase", "lowercase", "open-file", "search-internet",
                              "toggle-line-comment", "block-comment", "block-uncomment", "duplicate-line")
QUILLMARK_SETTINGS_ENUM_NAMES(DocumentListSort, "tab-order", "name", "extension", "path")

#undef QUILLMARK_SETTINGS_ENUM_NAMES
