// Adding items to a Qt menu as the window's menus need them: the label shown literally (an "&" in
// a file name or label never becomes an access key), with its chord and a toggle's state written
// into the label text (four spaces before the chord, "● " or "✓ " before the label; Qt's own check
// marks and shortcut column are not used), enabled as the command table's entry says, running that
// entry when chosen; every row that runs something runs an entry, and headers and placeholders run
// nothing. Window thread only.
#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmark/preferences/shortcuts.hpp"
#include "window_core/app_state.hpp"

class QAction;
class QMenu;

namespace quillmark::app {

// The label as Qt shows it literally: every "&" doubled.
[[nodiscard]] QString literal_menu_text(std::string_view label);

// The text of an item with its chord after four spaces (the label alone when the chord is empty).
[[nodiscard]] QString chord_menu_text(std::string_view label, std::string_view chord_text);

// A disabled item without action: headers and placeholders.
QAction* add_menu_note(QMenu& menu, std::string_view label);
QMenu* add_submenu(QMenu& menu, std::string_view title);

// How an item shows its command's chord: after four spaces, or the label alone when the command
// has none (`chord`); after four spaces that stay when it has none (`padded`: the File menu's and
// the Fold submenu's commands); not at all (context menus).
enum class ChordColumn : std::uint8_t { chord, padded, none };

// What a menu item reads and runs: the command table and the chords in force. An `AppState&`
// converts to it, so the menus pass the state as before.
struct MenuCommands {
    MenuCommands(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    CommandTable& commands;
    const Settings& settings;
};

// An item that runs a command's entry in the command table when chosen, with the command's chord
// (the shortcut commands' in force) after its label; enabled by the entry (disabled while no
// handler is registered), and a toggle's state marked before the label in the entry's style.
// Menus name a command in their own words, or by its own label.
QAction* add_command_item(QMenu& menu, MenuCommands table, std::string_view label, CommandId command,
                          ChordColumn column = ChordColumn::chord);
QAction* add_command_item(QMenu& menu, MenuCommands table, WindowCommand command);
// Items for the commands in turn, each by its own label.
void add_command_items(QMenu& menu, MenuCommands table, std::initializer_list<WindowCommand> commands);
// An item that runs a command taking an item with the one its row shows: the label (literal, or
// already in Qt's form) and the chord come from the row's data; enabled and marked as the entry's
// rules say for that item.
QAction* add_item_command(QMenu& menu, MenuCommands table, std::string_view label, WindowCommand command,
                          CommandArgument item, std::string_view chord_text = {});
QAction* add_item_command_text(QMenu& menu, MenuCommands table, const QString& text, WindowCommand command,
                               CommandArgument item);
// Items for the commands in turn, each by its own label, all taking the same item.
void add_item_commands(QMenu& menu, MenuCommands table, std::initializer_list<WindowCommand> commands,
                       const CommandArgument& item);
// The command an item runs, for the items made by `add_command_item` and `add_item_command`.
[[nodiscard]] std::optional<CommandId> menu_item_command(const QAction& action);
// Whether the item is a header or placeholder made by `add_menu_note`.
[[nodiscard]] bool menu_item_is_note(const QAction& action);

// Rebuilds the menu each time it is about to open: it is emptied (its submenus with it) and
// `build` fills it again.
void rebuild_on_open(QMenu& menu, std::function<void(QMenu&)> build);
// The same for a builder that takes the state or the part of it that it reads (an `AppState&`
// converts to the part), handed the current state at each opening.
template <class Build>
requires std::invocable<Build&, QMenu&, AppState&>
void rebuild_on_open(QMenu& menu, AppState& state, Build build) {
    rebuild_on_open(menu, std::function<void(QMenu&)>([&state, build](QMenu& opened) { build(opened, state); }));
}

// The menu bar's menu whose title (in English, as `menu_bar_titles` lists them) is `title`, or none:
// menus are found by their title, never by their place.
[[nodiscard]] QMenu* menu_titled(const std::vector<QMenu*>& menu_bar, std::string_view title);

}  // namespace quillmark::app
