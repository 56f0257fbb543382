// The window's one table of commands. Every command is one entry: its id, its label and chord as
// the menus show them, the handler its owner registers and the rule that enables it. The 52
// shortcut commands keep the core's `shortcut_commands` (descriptions, categories, default chords;
// their chord in force is the settings'); the window's own commands (fixed chords, Find chords,
// the reserved macro chords, saved chords, toolbar buttons) follow them. The key path, the menus,
// the context menus, the toolbar and the Shortcut Mapper run and show a command through here; a
// command without a handler is not built yet: its key is left to the editor and its items are
// disabled. Window thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark::app {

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
    // Run with the index of a saved entry whose chord was pressed or whose item was chosen.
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
};
inline constexpr std::size_t window_command_count = 37;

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

class CommandTable {
public:
    using Handler = std::function<void()>;
    // For the commands that run a saved entry: its index in the saved list.
    using IndexedHandler = std::function<void(std::size_t)>;
    // None: enabled whenever a handler is registered.
    using Rule = std::function<bool()>;

    // The command's handler and enabled rule, replacing those registered before.
    void set(CommandId command, Handler handler, Rule enabled = {});
    // The handler only when none is registered yet: a default that an owner installed earlier keeps.
    void set_default(CommandId command, Handler handler, Rule enabled = {});
    void set_indexed(WindowCommand command, IndexedHandler handler);

    [[nodiscard]] bool has_handler(CommandId command) const;
    // Has a handler, and its rule (if any) holds now.
    [[nodiscard]] bool enabled(CommandId command) const;
    // Runs the handler in force; false when there is none. A copy runs: the handler may register
    // another for its own command.
    bool run(CommandId command) const;
    bool run_at(WindowCommand command, std::size_t index) const;

    // The chord as the menus show it: the shortcut commands' in force, the window's own fixed.
    [[nodiscard]] static std::string chord_text(const ShortcutPreferences& chords, CommandId command);
    // The command's own label: the shortcut commands' description, the window's own label.
    [[nodiscard]] static std::string_view label(CommandId command);

private:
    struct Entry {
        Handler run;
        IndexedHandler run_at;
        Rule enabled;
    };
    Entry& entry(CommandId command) { return entries_[command.index()]; }
    const Entry& entry(CommandId command) const { return entries_[command.index()]; }

    std::array<Entry, command_count> entries_;
};

}  // namespace quillmark::app
