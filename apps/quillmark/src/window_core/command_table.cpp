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
    {"Open in Default Viewer", ""},
    {"Open Folder as Workspace\u2026", ""},
    {"Open Remote (SFTP)\u2026", ""},
    {"Reload from Disk", ""},
    {"Cancel Pending File Operations", ""},
    {"Save a Copy As\u2026", ""},
    {"Save a Copy and Open\u2026", ""},
    {"Load Session\u2026", ""},
    {"Save Session\u2026", ""},
    {"Rename\u2026", ""},
    {"Close All but Active Document", ""},
    {"Close All but Pinned Documents", ""},
    {"Close All to the Left", ""},
    {"Close All to the Right", ""},
    {"Close All Unchanged", ""},
    {"Move to Recycle Bin", ""},
    {"Print Preview\u2026", ""},
    {"Page setup\u2026", ""},
    {"Exit", "Alt+F4"},
    {"Clear unpinned recent files", ""},
    {"Configure formats\u2026", ""},
    {"Current Full File path to Clipboard", ""},
    {"Current Filename to Clipboard", ""},
    {"Current Dir. Path to Clipboard", ""},
    {"iNVERT cASE", ""},
    {"ranDOm CasE", ""},
    {"Full Block (\u2588)", ""},
    {"Black Circle (\u25cf)", ""},
    {"Remove Duplicate Lines", ""},
    {"Remove Consecutive Duplicate Lines", ""},
    {"Remove Empty Lines", ""},
    {"Remove Empty Lines (Containing Blank Characters)", ""},
    {"Reverse Line Order", ""},
    {"Randomize Line Order", ""},
    {"Sort Lines Lexicographically Ascending", ""},
    {"Sort Lines Lex. Ascending Ignoring Case", ""},
    {"Sort Lines By Filename Ascending", ""},
    {"Sort Lines In Locale Order Ascending", ""},
    {"Sort Lines As Integers Ascending", ""},
    {"Sort Lines As Decimals (Comma) Ascending", ""},
    {"Sort Lines As Decimals (Dot) Ascending", ""},
    {"Sort Lines By Length Ascending", ""},
    {"Sort Lines Lexicographically Descending", ""},
    {"Sort Lines Lex. Descending Ignoring Case", ""},
    {"Sort Lines By Filename Descending", ""},
    {"Sort Lines In Locale Order Descending", ""},
    {"Sort Lines As Integers Descending", ""},
    {"Sort Lines As Decimals (Comma) Descending", ""},
    {"Sort Lines As Decimals (Dot) Descending", ""},
    {"Sort Lines By Length Descending", ""},
    {"Windows (CR LF)", ""},
    {"Unix (LF)", ""},
    {"Macintosh (CR)", ""},
    {"Trim Trailing Space", ""},
    {"Trim Leading Space", ""},
    {"Trim Leading and Trailing Space", ""},
    {"EOL to Space", ""},
    {"Trim both and EOL to Space", ""},
    {"TAB to Space", ""},
    {"Space to TAB (All)", ""},
    {"Space to TAB (Leading)", ""},
    {"Open Containing Folder in Explorer", ""},
    {"Change Search Engine\u2026", ""},
    {"Ignore Case & Whole Word", ""},
    {"Match Case Only", ""},
    {"Match Whole Word Only", ""},
    {"Match Case & Whole Word", ""},
    {"Ignore Case & Whole Word", ""},
    {"Match Case Only", ""},
    {"Match Whole Word Only", ""},
    {"Match Case & Whole Word", ""},
    {"Undo the Latest Added Multi-Select", ""},
    {"Skip Current & Go to Next Multi-Select", ""},
    {"Make rectangular selection", ""},
    {"Collapse to one caret", ""},
    {"Character Panel", ""},
    {"Clipboard History", ""},
    {"Apply Read-Only to All Documents", ""},
    {"Remove Read-Only from All Documents", ""},
    {"Create Named Checkpoint\u2026", ""},
    {"List Checkpoints", ""},
    {"Copy Binary Content", ""},
    {"Cut Binary Content", ""},
    {"Paste Binary Content", ""},
    {"Paste HTML as Sanitized Markup", ""},
    {"Paste RTF as Plain Text", ""},
    {"Clear All Bookmarks", ""},
    {"Always on Top", ""},
    {"Move to System Tray", ""},
    {"Monitoring (tail -f)", ""},
    {"Show Space and Tab", ""},
    {"Show End of Line", ""},
    {"Show Indent Guide", ""},
    {"Show Wrap Symbol", ""},
    {"Move to Other View", ""},
    {"Clone to Other View", ""},
    {"First Tab", ""},
    {"Last Tab", ""},
    {"Next Tab", ""},
    {"Previous Tab", ""},
    {"Move to Start", ""},
    {"Move to End", ""},
    {"Move Tab Forward", ""},
    {"Move Tab Backward", ""},
    {"Show Panel", ""},
    {"Close Workspace", ""},
    {"Document List", ""},
    {"Document Map", ""},
    {"Function List", ""},
    {"Synchronize Vertical Scrolling", ""},
    {"Synchronize Horizontal Scrolling", ""},
    {"Split Side by Side", ""},
    {"Split Stacked", ""},
    {"Close Split", ""},
    {"Import User Defined Language\u2026", ""},
    {"Import Auto-Completion API\u2026", ""},
    {"Preferences\u2026", ""},
    {"Style Configurator\u2026", ""},
    {"Shortcut Mapper\u2026", ""},
    {"Edit Popup ContextMenu", ""},
    {"Save Current Recorded Macro\u2026", ""},
    {"Run a Macro Multiple Times\u2026", ""},
    {"Modify Shortcut/Delete Macro\u2026", ""},
    {"Modify Shortcut/Delete Command\u2026", ""},
    {"Plugin Admin\u2026", ""},
    {"Open Plugins Folder\u2026", ""},
    {"Reload Plugins", ""},
    {"Open Plugin Log", ""},
    {"Open Plugin Log Folder\u2026", ""},
    {"Windows\u2026", ""},
    {"Command Line Arguments\u2026", ""},
    {"Quillmark Documentation", ""},
    {"Riroriz++ Project Page", ""},
    {"Check for Updates\u2026", ""},
    {"Debug Info\u2026", ""},
    {"Open a recent file", ""},
    {"Pin a recent file", ""},
    {"Unpin a file", ""},
    {"Change a print option", ""},
    {"Change the print font size", ""},
    {"Restore Checkpoint", ""},
    {"Remove Checkpoint", ""},
    {"Go to a tab by its place", ""},
    {"Apply a color to the active tab", ""},
    {"Show or hide a project panel", ""},
    {"Set the document's language", ""},
    {"Set a user defined language", ""},
    {"Remove a user defined language", ""},
    {"Remove a completion API", ""},
    {"Reopen with an encoding", ""},
    {"Convert to an encoding", ""},
    {"Generate a hash", ""},
    {"Generate a hash from files", ""},
    {"Generate a hash from the selection into the clipboard", ""},
    {"Enable or disable a plugin", ""},
    {"Run a plugin's command", ""},
    {"Activate a document", ""},
    {"Close", ""},
    {"Close All BUT This", ""},
    {"Close All BUT Pinned", ""},
    {"Close All to the Left", ""},
    {"Close All to the Right", ""},
    {"Close All Unchanged", ""},
    {"Pin Tab", ""},
    {"Save", ""},
    {"Save As\u2026", ""},
    {"New Window", ""},
    {"Other View", ""},
    {"Rename", ""},
    {"Move to Recycle Bin", ""},
    {"Reload", ""},
    {"Print", ""},
    {"Read-Only in Quillmark", ""},
    {"Read-Only Attribute in Windows", ""},
    {"Full File Path", ""},
    {"File Name", ""},
    {"Current Directory", ""},
    {"Move to Other View", ""},
    {"Clone to Other View", ""},
    {"Apply Color to Tab", ""},
    {"Activate a tab", ""},
    {"New Workspace", ""},
    {"Open Workspace\u2026", ""},
    {"Reload Workspace", ""},
    {"Save Workspace", ""},
    {"Save Workspace As\u2026", ""},
    {"Save a Copy As\u2026", ""},
    {"New Project", ""},
    {"Apply Name", ""},
    {"Add Folder", ""},
    {"Add Files\u2026", ""},
    {"Add Files from Directory\u2026", ""},
    {"Modify File Path\u2026", ""},
    {"Move Up", ""},
    {"Move Down", ""},
    {"Remove", ""},
    {"Activate", ""},
    {"Save", ""},
    {"Close view(s)", ""},
    {"Copy Name", ""},
    {"Copy Path", ""},
    {"Open Selected Files", ""},
    {"Open Containing Folders", ""},
    {"Copy Relative Path(s)", ""},
    {"Copy Full Path(s)", ""},
    {"Remove Selected Roots", ""},
    {"Open Selected Files", ""},
    {"Copy Full Path(s)", ""},
    {"Wrap Long Result Lines", ""},
    {"Open Quillmark", ""},
    {"New Document", ""},
    {"Open File\u2026", ""},
    {"Exit Quillmark", ""},
}};

}  // namespace

const WindowCommandInfo& window_command_info(WindowCommand command) {
    return window_commands[static_cast<std::size_t>(command)];
}

void CommandTable::set(CommandId command, Handler handler, Rule enabled, Rule checked) {
    Entry& slot = entry(command);
    slot.run = std::move(handler);
    slot.enabled = std::move(enabled);
    slot.checked = std::move(checked);
}

void CommandTable::set_default(CommandId command, Handler handler, Rule enabled, Rule checked) {
    if (!entry(command).run) set(command, std::move(handler), std::move(enabled), std::move(checked));
}

void CommandTable::set_pressed(CommandId command, Rule pressed) { entry(command).pressed = std::move(pressed); }

void CommandTable::set_mark_style(CommandId command, MarkStyle style) { entry(command).mark = style; }

void CommandTable::set_item(WindowCommand command, ItemHandler handler, ItemRule enabled, ItemRule checked) {
    Entry& slot = entry(command);
    slot.run_for = std::move(handler);
    slot.enabled_for = std::move(enabled);
    slot.checked_for = std::move(checked);
}

bool CommandTable::has_handler(CommandId command) const {
    const Entry& slot = entry(command);
    return static_cast<bool>(slot.run) || static_cast<bool>(slot.run_for);
}

bool CommandTable::enabled(CommandId command) const {
    const Entry& slot = entry(command);
    if (!slot.run) return false;
    return !slot.enabled || slot.enabled();
}

bool CommandTable::enabled_for(WindowCommand command, const CommandArgument& item) const {
    const Entry& slot = entry(command);
    if (!slot.run_for) return false;
    return !slot.enabled_for || slot.enabled_for(item);
}

std::optional<bool> CommandTable::checked(CommandId command) const {
    const Rule& rule = entry(command).checked;
    if (!rule) return std::nullopt;
    return rule();
}

std::optional<bool> CommandTable::checked_for(WindowCommand command, const CommandArgument& item) const {
    const ItemRule& rule = entry(command).checked_for;
    if (!rule) return std::nullopt;
    return rule(item);
}

std::optional<bool> CommandTable::pressed(CommandId command) const {
    if (const Rule& rule = entry(command).pressed) return rule();
    return checked(command);
}

bool CommandTable::run(CommandId command) const {
    const Handler handler = entry(command).run;
    if (!handler) return false;
    handler();
    return true;
}

bool CommandTable::run_for(WindowCommand command, const CommandArgument& item) const {
    const ItemHandler handler = entry(command).run_for;
    if (!handler) return false;
    handler(item);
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
