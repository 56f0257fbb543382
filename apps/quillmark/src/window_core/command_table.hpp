// The window's one table of commands. Every command is one entry: its id, its label and chord as
// the menus show them, the handler its owner registers, the rule that enables it and, for a
// toggle, the rule that checks it. The 52 shortcut commands keep the core's `shortcut_commands`
// (descriptions, categories, default chords; their chord in force is the settings'); the window's
// own commands (fixed chords, Find chords, the reserved macro chords, saved chords, toolbar
// buttons, menu and context-menu rows) follow them. Rows generated from data (recent files,
// languages, encodings, saved macros and commands, plugins' commands, documents, tabs) run one
// entry that takes the row's item. The key path, the menus, the context menus, the toolbar and the
// Shortcut Mapper run and show a command through here; a command without a handler is not built
// yet: its key is left to the editor and its items are disabled. Window thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {
struct WorkspaceMenuGathering;
}  // namespace quillmark

namespace quillmark::app {

struct SearchResultsActionSnapshot;

// The window's commands beyond the shortcut commands. The fixed chords come first, in the order
// the key path tries them.
enum class WindowCommand : std::uint8_t {
    column_editor,
    go_to_matching_brace,
    select_matched_brace_pair,
    go_to,
    select_and_find_next,
    select_and_find_previous,
    find_volatile_next,
    find_volatile_previous,
    toggle_line_comment,
    line_comment,
    line_uncomment,
    block_comment,
    zoom_in,
    zoom_out,
    zoom_restore,
    summary,
    add_caret_above,
    add_caret_below,
    // The Find chords, tried after the shortcut commands.
    find,
    replace,
    find_in_files,
    incremental_search,
    // The reserved macro chords.
    toggle_macro_recording,
    play_recorded_macro,
    // Run with the index of a saved entry whose chord was pressed or whose row was chosen (a row
    // names the entry it showed, see `ShownListEntry`).
    run_saved_external_command,
    play_saved_macro,
    // Toolbar buttons that run no other entry.
    print,
    show_or_hide_find,
    word_wrap,
    read_only,
    show_all_characters,
    // Menu items of their own.
    block_uncomment,
    start_macro_recording,
    stop_macro_recording,
    delete_selection,
    open_selected_file,
    search_on_internet,
    // Menu rows of their own: the File menu.
    open_in_default_viewer,
    open_folder_as_workspace,
    open_remote,
    reload_from_disk,
    cancel_pending_file_operations,
    save_copy_as,
    save_copy_and_open,
    open_session,
    save_session,
    rename,
    close_all_but_active,
    close_all_but_pinned,
    close_all_to_the_left,
    close_all_to_the_right,
    close_all_unchanged,
    move_to_recycle_bin,
    print_preview,
    page_setup,
    exit,
    clear_unpinned_recent_files,
    // The Edit menu.
    configure_date_formats,
    copy_full_path,
    copy_file_name,
    copy_directory_path,
    invert_case,
    random_case,
    redact_full_block,
    redact_black_circle,
    remove_duplicate_lines,
    remove_consecutive_duplicate_lines,
    remove_empty_lines,
    remove_blank_lines,
    reverse_line_order,
    randomize_line_order,
    // The line sorts, ascending then descending, each in the order of the sort keys.
    sort_lines_lexicographic_ascending,
    sort_lines_ignoring_case_ascending,
    sort_lines_filename_ascending,
    sort_lines_locale_order_ascending,
    sort_lines_integers_ascending,
    sort_lines_comma_decimals_ascending,
    sort_lines_dot_decimals_ascending,
    sort_lines_length_ascending,
    sort_lines_lexicographic_descending,
    sort_lines_ignoring_case_descending,
    sort_lines_filename_descending,
    sort_lines_locale_order_descending,
    sort_lines_integers_descending,
    sort_lines_comma_decimals_descending,
    sort_lines_dot_decimals_descending,
    sort_lines_length_descending,
    eol_windows,
    eol_unix,
    eol_macintosh,
    trim_trailing_space,
    trim_leading_space,
    trim_leading_and_trailing_space,
    eol_to_space,
    trim_both_and_eol_to_space,
    tab_to_space,
    space_to_tab_all,
    space_to_tab_leading,
    open_containing_folder,
    change_search_engine,
    // Multi-select All, then Multi-select Next, each in the order of the match modes.
    select_all_ignore_case_and_word,
    select_all_match_case,
    select_all_whole_word,
    select_all_match_case_and_word,
    select_next_ignore_case_and_word,
    select_next_match_case,
    select_next_whole_word,
    select_next_match_case_and_word,
    undo_latest_added_selection,
    skip_to_next_occurrence,
    make_rectangular_selection,
    collapse_to_one_caret,
    character_panel,
    clipboard_history,
    read_only_for_all,
    writable_for_all,
    create_checkpoint,
    list_checkpoints,
    copy_binary_content,
    cut_binary_content,
    paste_binary_content,
    paste_html,
    paste_rtf,
    // The Search menu.
    clear_bookmarks,
    // The View menu.
    always_on_top,
    move_to_system_tray,
    monitoring,
    show_space_and_tab,
    show_end_of_line,
    show_indent_guide,
    show_wrap_symbol,
    move_to_other_view,
    clone_to_other_view,
    first_tab,
    last_tab,
    next_tab,
    previous_tab,
    move_tab_to_start,
    move_tab_to_end,
    move_tab_forward,
    move_tab_backward,
    show_workspace_panel,
    close_workspace,
    document_list,
    document_map,
    function_list,
    synchronize_vertical_scrolling,
    synchronize_horizontal_scrolling,
    split_side_by_side,
    split_stacked,
    close_split,
    // The Language, Settings, Macro, Run, Plugins, Window and "?" menus.
    import_user_language,
    import_completion_api,
    preferences,
    style_configurator,
    shortcut_mapper,
    edit_popup_context_menu,
    save_recorded_macro,
    run_macro_multiple_times,
    manage_macros,
    manage_external_commands,
    plugin_admin,
    open_plugins_folder,
    reload_plugins,
    open_plugin_log,
    open_plugin_log_folder,
    windows_dialog,
    command_line_arguments,
    documentation,
    project_page,
    check_for_updates,
    debug_info,
    // Commands that take the item their row shows (menus and context menus name them in their own words).
    open_recent_file,
    pin_recent_file,
    unpin_recent_file,
    print_option,
    print_font_size,
    restore_checkpoint,
    remove_checkpoint,
    go_to_tab,
    color_active_tab,
    project_panel,
    set_language,
    set_user_language,
    remove_user_language,
    remove_completion_api,
    reopen_with_encoding,
    convert_to_encoding,
    hash_document,
    hash_files,
    hash_selection,
    toggle_plugin,
    run_plugin_command,
    activate_document,
    // The tab context menu: each takes the tab it opened on.
    tab_close,
    tab_close_all_but_this,
    tab_close_all_but_pinned,
    tab_close_to_the_left,
    tab_close_to_the_right,
    tab_close_unchanged,
    tab_pin,
    tab_save,
    tab_save_as,
    tab_open_in_new_window,
    tab_open_in_other_view,
    tab_rename,
    tab_move_to_recycle_bin,
    tab_reload,
    tab_print,
    tab_read_only,
    tab_read_only_attribute,
    tab_copy_full_path,
    tab_copy_file_name,
    tab_copy_directory,
    tab_move_to_other_view,
    tab_clone_to_other_view,
    tab_color,
    // The tab list of a view's tab bar.
    activate_tab,
    // The Project Panels' menus: the workspace menu's rows take their panel.
    project_new_workspace,
    project_open_workspace,
    project_reload_workspace,
    project_save_workspace,
    project_save_workspace_as,
    project_save_workspace_copy,
    project_new_project,
    project_apply_name,
    project_add_folder,
    project_add_files,
    project_add_directory,
    project_modify_file_path,
    project_move_up,
    project_move_down,
    project_remove,
    // The Document List's row menu: each takes the clicked row (its view and document).
    document_list_activate,
    document_list_save,
    document_list_close_views,
    document_list_copy_name,
    document_list_copy_path,
    // The Folder as Workspace panel's row menu: each takes what the menu gathered when it opened.
    workspace_open_files,
    workspace_reveal_folders,
    workspace_copy_relative_paths,
    workspace_copy_full_paths,
    workspace_remove_roots,
    // The Search Results panel's row menu: the first two take the snapshot the menu was offered.
    search_results_open_files,
    search_results_copy_paths,
    search_results_wrap,
    // The tray icon's menu.
    tray_restore,
    tray_new_document,
    tray_open_file,
    tray_exit,
};
inline constexpr std::size_t window_command_count = 250;
static_assert(static_cast<std::size_t>(WindowCommand::tray_exit) + 1 == window_command_count,
              "window_command_count must count every WindowCommand");

// One command of either kind; a shortcut command converts implicitly.
class CommandId {
public:
    constexpr CommandId(ShortcutCommand command)  // NOLINT(google-explicit-constructor)
        : index_(static_cast<std::size_t>(command)) {}
    constexpr CommandId(WindowCommand command)  // NOLINT(google-explicit-constructor)
        : index_(shortcut_command_count + static_cast<std::size_t>(command)) {}

    // Ids 0 to 51 are the shortcut commands, the window's own follow.
    [[nodiscard]] constexpr std::size_t index() const { return index_; }
    [[nodiscard]] constexpr std::optional<ShortcutCommand> shortcut() const {
        if (index_ >= shortcut_command_count) return std::nullopt;
        return static_cast<ShortcutCommand>(index_);
    }
    [[nodiscard]] static constexpr CommandId from_index(std::size_t index) {
        return index < shortcut_command_count ? CommandId(static_cast<ShortcutCommand>(index))
                                              : CommandId(static_cast<WindowCommand>(index - shortcut_command_count));
    }
    constexpr bool operator==(const CommandId&) const = default;

private:
    std::size_t index_;
};

inline constexpr std::size_t command_count = shortcut_command_count + window_command_count;

// What a window command is, as the menus and the toolbar show it: its label, and its chord as the
// menus write it (empty where none is shown); no settings text changes either.
struct WindowCommandInfo {
    std::string_view label;
    std::string_view chord;
};
[[nodiscard]] const WindowCommandInfo& window_command_info(WindowCommand command);

// The tab a tab context menu opened on.
struct TabRef {
    SplitPane pane = SplitPane::primary;
    DocumentId id = 0;
    bool operator==(const TabRef&) const = default;
};
// A colour (or `no_tab_color`) for a tab.
struct TabColorChoice {
    TabRef tab;
    std::uint8_t color = 0;
    bool operator==(const TabColorChoice&) const = default;
};
// An entry of a saved list as its row showed it: run only while the entry at that place still
// has that name.
struct ShownListEntry {
    std::size_t index = 0;
    std::string name;
    bool operator==(const ShownListEntry&) const = default;
};
// One of the items an owner declares, both by id: a plugin's command.
struct OwnedItem {
    std::string owner;
    std::string item;
    bool operator==(const OwnedItem&) const = default;
};
// What a row menu offered when it opened, for rows that act on that picture and not on the panel
// as it is when chosen: the Folder as Workspace menu's gathering of the clicked row, the Search
// Results menu's snapshot (its rows refuse to run once the results changed).
using WorkspaceMenuOffer = std::shared_ptr<const WorkspaceMenuGathering>;
using SearchResultsOffer = std::shared_ptr<const SearchResultsActionSnapshot>;
// What a command that takes an item runs on: an index (a saved entry, a tab's place, a colour, a
// document id, an enumerator of the core's lists), a name or id, a file, a tab, a menu's offer.
using CommandArgument = std::variant<std::size_t, std::string, std::filesystem::path, TabRef, TabColorChoice,
                                     ShownListEntry, OwnedItem, WorkspaceMenuOffer, SearchResultsOffer>;

// How a toggle's state goes into the labels of its menu rows: "● " when on and three spaces when
// off (`mark`), or "✓ " when on and nothing when off (`tick`).
enum class MarkStyle : std::uint8_t { mark, tick };

class CommandTable {
public:
    using Handler = std::function<void()>;
    // None: enabled whenever a handler is registered; for `checked`, none: not a toggle.
    using Rule = std::function<bool()>;
    // For the commands that take an item.
    using ItemHandler = std::function<void(const CommandArgument&)>;
    using ItemRule = std::function<bool(const CommandArgument&)>;

    // The command's handler and its rules, replacing those registered before.
    void set(CommandId command, Handler handler, Rule enabled = {}, Rule checked = {});
    // The handler only when none is registered yet: a default that an owner installed earlier keeps.
    void set_default(CommandId command, Handler handler, Rule enabled = {}, Rule checked = {});
    // For a toggle whose toolbar button shows pressed by a rule of its own; its menu row keeps
    // showing the checked rule.
    void set_pressed(CommandId command, Rule pressed);
    // For a toggle whose menu rows show a tick instead of the mark.
    void set_mark_style(CommandId command, MarkStyle style);
    void set_item(WindowCommand command, ItemHandler handler, ItemRule enabled = {}, ItemRule checked = {});
    // The same for a command whose items are all of one kind; an item of another kind runs nothing.
    template <class Item>
    void set_for(WindowCommand command, std::function<void(const Item&)> handler,
                 std::function<bool(const Item&)> enabled = {}, std::function<bool(const Item&)> checked = {}) {
        const auto rule = [](std::function<bool(const Item&)> test) -> ItemRule {
            if (!test) return {};
            return [test = std::move(test)](const CommandArgument& argument) {
                const Item* item = std::get_if<Item>(&argument);
                return item != nullptr && test(*item);
            };
        };
        set_item(
            command,
            [handler = std::move(handler)](const CommandArgument& argument) {
                if (const Item* item = std::get_if<Item>(&argument)) handler(*item);
            },
            rule(std::move(enabled)), rule(std::move(checked)));
    }

    [[nodiscard]] bool has_handler(CommandId command) const;
    // Has a handler, and its rule (if any) holds now.
    [[nodiscard]] bool enabled(CommandId command) const;
    [[nodiscard]] bool enabled_for(WindowCommand command, const CommandArgument& item) const;
    // Whether a toggle is on now; none for a command that is no toggle.
    [[nodiscard]] std::optional<bool> checked(CommandId command) const;
    [[nodiscard]] std::optional<bool> checked_for(WindowCommand command, const CommandArgument& item) const;
    // Whether a toggle's toolbar button shows pressed now: its own rule, else the checked rule.
    [[nodiscard]] std::optional<bool> pressed(CommandId command) const;
    [[nodiscard]] MarkStyle mark_style(CommandId command) const { return entry(command).mark; }
    // Runs the handler in force; false when there is none. A copy runs: the handler may register
    // another for its own command.
    bool run(CommandId command) const;
    bool run_for(WindowCommand command, const CommandArgument& item) const;

    // The chord as the menus show it: the shortcut commands' in force, the window's own fixed.
    [[nodiscard]] static std::string chord_text(const ShortcutPreferences& chords, CommandId command);
    // The command's own label: the shortcut commands' description, the window's own label.
    [[nodiscard]] static std::string_view label(CommandId command);

private:
    struct Entry {
        Handler run;
        ItemHandler run_for;
        Rule enabled;
        Rule checked;
        Rule pressed;
        ItemRule enabled_for;
        ItemRule checked_for;
        MarkStyle mark = MarkStyle::mark;
    };
    Entry& entry(CommandId command) { return entries_[command.index()]; }
    const Entry& entry(CommandId command) const { return entries_[command.index()]; }

    std::array<Entry, command_count> entries_;
};

}  // namespace quillmark::app
