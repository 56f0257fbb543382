/*
 * Builds menu items as Qt actions and ties them to the command table. The item builders end in one
 * helper that creates the action, sets whether it is enabled and connects its handler; command
 * items are then tagged with their command's index, notes with a flag, and the two query functions
 * read those tags back. Label, mark and enabled state are read once, when an item is made, so a
 * menu shows later changes after it is built again, which `rebuild_on_open` does at each opening.
 * The command itself is looked up when the item is chosen.
 */
#include "commands/menu_items.hpp"

#include <algorithm>

#include "quillmark/ui/translations.hpp"

#include <QMenu>

#include <utility>

#include "quillmark/commands/menu_labels.hpp"

namespace quillmark::app {

QString literal_menu_text(std::string_view label) {
    QString text = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    // Qt reads a single "&" as the mark of an access key, so "Find & Replace" has to be passed as
    // "Find && Replace" to show one.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

QString chord_menu_text(std::string_view label, std::string_view chord_text) {
    return literal_menu_text(format_menu_label(label, chord_text));
}

namespace {

// An item whose text is already in Qt's form (an intended access key, a chord column).
QAction* add_menu_item_text(QMenu& menu, const QString& text, bool enabled, std::function<void()> run) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    // The action is the connection's context, not the menu: a menu drops every connection to
    // itself from an action taken out of it, so an item moved into place would run nothing.
    if (run) QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

// The property that names the command an item runs.
constexpr const char* command_property = "quillmark_command";
// The property that marks a header or placeholder.
constexpr const char* note_property = "quillmark_note";

// Stored as a plain number, which `menu_item_command` reads back and turns into a `CommandId`
// again.
void name_command(QAction& action, CommandId command) {
    action.setProperty(command_property, QVariant::fromValue(static_cast<qulonglong>(command.index())));
}

// A toggle's state written before its label; other items keep their text.
QString marked_text(const QString& text, std::optional<bool> checked, MarkStyle style) {
    // With ticks, "Wrap" becomes "✓ Wrap" when on and stays "Wrap" when off. In the other style it
    // becomes "● Wrap" when on, and three spaces stand before it when off.
    if (!checked) return text;
    if (style == MarkStyle::tick) return *checked ? QStringLiteral("\u2713 ") + text : text;
    return (*checked ? QStringLiteral("\u25cf ") : QStringLiteral("   ")) + text;
}

}  // namespace

QAction* add_menu_note(QMenu& menu, std::string_view label) {
    QAction* action = add_menu_item_text(menu, literal_menu_text(label), false, nullptr);
    action->setProperty(note_property, true);
    return action;
}

QMenu* add_submenu(QMenu& menu, std::string_view title) { return menu.addMenu(literal_menu_text(title)); }

// Holds references into the state, so it must not be kept longer than the state.
MenuCommands::MenuCommands(AppState& state) : commands(state.commands), settings(state.handles.settings.settings) {}

QAction* add_command_item(QMenu& menu, MenuCommands table, std::string_view label, CommandId command,
                          ChordColumn column) {
    const std::string chord =
        column == ChordColumn::none ? std::string() : CommandTable::chord_text(table.settings.shortcuts, command);
    // With the label "Save" and no chord, the padded form still ends in four spaces; the other
    // forms leave that case to `format_menu_label`.
    const QString text = column == ChordColumn::padded ? literal_menu_text(std::string(label) + "    " + chord)
                                                       : chord_menu_text(label, chord);
    // Looked up when chosen: the handler in force then runs.
    CommandTable& commands = table.commands;
    // The handler refers to the state's own table, not to the by-value `table` parameter, so it
    // stays valid after this function returns for as long as the state does.
    QAction* action =
        add_menu_item_text(menu, marked_text(text, commands.checked(command), commands.mark_style(command)),
                           commands.enabled(command), [&commands, command] { commands.run(command); });
    name_command(*action, command);
    return action;
}

QAction* add_command_item(QMenu& menu, MenuCommands table, WindowCommand command) {
    return add_command_item(menu, table, window_command_info(command).label, command);
}

void add_command_items(QMenu& menu, MenuCommands table, std::initializer_list<WindowCommand> commands) {
    for (const WindowCommand command : commands) add_command_item(menu, table, command);
}

QAction* add_item_command_text(QMenu& menu, MenuCommands table, const QString& text, WindowCommand command,
                               CommandArgument item) {
    CommandTable& commands = table.commands;
    // Both answers are taken before the call below: its last argument moves `item` away, and C++
    // does not fix the order in which arguments are evaluated.
    const bool enabled = commands.enabled_for(command, item);
    const std::optional<bool> checked = commands.checked_for(command, item);
    QAction* action =
        add_menu_item_text(menu, marked_text(text, checked, commands.mark_style(command)), enabled,
                           [&commands, command, item = std::move(item)] { commands.run_for(command, item); });
    name_command(*action, command);
    return action;
}

QAction* add_item_command(QMenu& menu, MenuCommands table, std::string_view label, WindowCommand command,
                          CommandArgument item, std::string_view chord_text) {
    return add_item_command_text(menu, table, chord_menu_text(label, chord_text), command, std::move(item));
}

void add_item_commands(QMenu& menu, MenuCommands table, std::initializer_list<WindowCommand> commands,
                       const CommandArgument& item) {
    for (const WindowCommand command : commands)
        add_item_command(menu, table, CommandTable::label(command), command, item);
}

std::optional<CommandId> menu_item_command(const QAction& action) {
    const QVariant value = action.property(command_property);
    // An action without the property, such as a note or a submenu's own entry, names no command;
    // an index past the table is refused as well.
    if (!value.isValid()) return std::nullopt;
    const auto index = static_cast<std::size_t>(value.toULongLong());
    if (index >= command_count) return std::nullopt;
    return CommandId::from_index(index);
}

bool menu_item_is_note(const QAction& action) { return action.property(note_property).toBool(); }

void rebuild_on_open(QMenu& menu, std::function<void(QMenu&)> build) {
    // The menu is also the connection's context, so the connection ends with it and the captured
    // reference is not used afterwards.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, build = std::move(build)] {
        // Submenus of the last opening go with their items.
        for (QMenu* child : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
        menu.clear();
        build(menu);
    });
}

QMenu* menu_titled(const std::vector<QMenu*>& menu_bar, std::string_view title) {
    const auto titles = menu_bar_titles();
    const auto found = std::ranges::find(titles, title);
    // The position among the titles is used as the position in `menu_bar`, so both must be in the
    // same order. A title found third has index 2 and gives null if the bar holds just two menus.
    const auto index = static_cast<std::size_t>(found - titles.begin());
    return found == titles.end() || index >= menu_bar.size() ? nullptr : menu_bar[index];
}

}  // namespace quillmark::app
