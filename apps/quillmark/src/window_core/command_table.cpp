#include "window_core/command_table.hpp"

#include "quillmark/commands/menu_labels.hpp"

namespace quillmark::app {

namespace {

constexpr std::array<WindowCommandInfo, window_command_count> window_commands = {{
    {"Column Editor\u2026", "Alt+C"},
    {"Go to Matching Brace", "Ctrl+B"},
    {"Select Matched Brace Pair", "Ctrl+Alt+B"},
    {"Go To\u2026", "Ctrl+G"},
    {"Select and Find Next", "Ctrl+F3"},
    {"Select and Find Previous", "Ctrl+Shift+F3"},
    {"Find (Volatile) Next", "Ctrl+Alt+F3"},
    {"Find (Volatile) Previous", "Ctrl+Alt+Shift+F3"},
    {"Toggle Single Line Comment", "Ctrl+Q"},
    {"Single Line Comment", "Ctrl+K"},
    {"Single Line Uncomment", "Ctrl+Shift+K"},
    {"Block Comment", "Ctrl+Shift+Q"},
    {"Zoom In", "Ctrl+Num +"},
    {"Zoom Out", "Ctrl+Num -"},
    {"Restore Default Zoom", "Ctrl+Num /"},
    // Ctrl+Alt+Shift+S opens it too; the View menu shows no chord for it.
    {"Summary\u2026", ""},
    {"Add caret above", "Ctrl+Alt+Up"},
    {"Add caret below", "Ctrl+Alt+Down"},
    {"Find\u2026", "Ctrl+F"},
    {"Replace\u2026", "Ctrl+H"},
    {"Find in Files\u2026", "Ctrl+Shift+F"},
    {"Incremental Search", "Ctrl+Alt+I"},
    {"Start or Stop Recording", "Ctrl+Shift+R"},
    {"Playback", "Ctrl+Shift+P"},
    {"Run a saved command", ""},
    {"Play a saved macro", ""},
    {"Print\u2026", ""},
    {"Find", ""},
    {"Word wrap", ""},
    {"Read-Only on Current Document", ""},
    {"Show All Characters", ""},
    {"Block Uncomment", ""},
    {"Start Recording", "Ctrl+Shift+R"},
    {"Stop Recording", "Ctrl+Shift+R"},
    {"Delete", ""},
    {"Open File", ""},
    {"Search on Internet", ""},
}};

}  // namespace

const WindowCommandInfo& window_command_info(WindowCommand command) {
    return window_commands[static_cast<std::size_t>(command)];
}

void CommandTable::set(CommandId command, Handler handler, Rule enabled) {
    Entry& slot = entry(command);
    slot.run = std::move(handler);
    slot.enabled = std::move(enabled);
}

void CommandTable::set_default(CommandId command, Handler handler, Rule enabled) {
    if (!entry(command).run) set(command, std::move(handler), std::move(enabled));
}

void CommandTable::set_indexed(WindowCommand command, IndexedHandler handler) {
    entry(command).run_at = std::move(handler);
}

bool CommandTable::has_handler(CommandId command) const {
    const Entry& slot = entry(command);
    return static_cast<bool>(slot.run) || static_cast<bool>(slot.run_at);
}

bool CommandTable::enabled(CommandId command) const {
    if (!has_handler(command)) return false;
    const Rule& rule = entry(command).enabled;
    return !rule || rule();
}

bool CommandTable::run(CommandId command) const {
    const Handler handler = entry(command).run;
    if (!handler) return false;
    handler();
    return true;
}

bool CommandTable::run_at(WindowCommand command, std::size_t index) const {
    const IndexedHandler handler = entry(command).run_at;
    if (!handler) return false;
    handler(index);
    return true;
}

std::string CommandTable::chord_text(const ShortcutPreferences& chords, CommandId command) {
    if (const auto shortcut = command.shortcut()) return shortcut_text_for_command(chords, *shortcut);
    return std::string(window_command_info(static_cast<WindowCommand>(command.index() - shortcut_command_count)).chord);
}

std::string_view CommandTable::label(CommandId command) {
    if (const auto shortcut = command.shortcut()) return shortcut_command_description(*shortcut);
    return window_command_info(static_cast<WindowCommand>(command.index() - shortcut_command_count)).label;
}

}  // namespace quillmark::app
