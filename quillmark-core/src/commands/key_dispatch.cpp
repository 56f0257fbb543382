/*
 * Matches a key press against the chords that settings assign to external commands and saved
 * macros, and recognises two fixed sets of chords: those reserved for macro recording and the
 * editor's own clipboard and undo keys. The table parses the shortcut texts once when it is built,
 * so a lookup compares ready chords. Lookup results are positions in the settings lists.
 */
#include "quillmark/commands/key_dispatch.hpp"

namespace quillmark {

namespace {

ShortcutChord pressed_chord(const KeyPress& press) {
    return ShortcutChord{press.key, false, press.ctrl, press.alt, press.shift, press.meta};
}

// Drops the parse error: a text that does not parse becomes an empty slot that matches no press.
std::optional<ShortcutChord> parsed(const std::string& text) {
    auto chord = parse_shortcut(text);
    if (!chord) return std::nullopt;
    return std::move(*chord);
}

}  // namespace

KeyChordTable::KeyChordTable(const ChordBindings& settings) : shortcuts_(settings.shortcuts) {
    // A command without a usable shortcut still takes a slot, which keeps positions here equal to
    // positions in the settings list.
    external_commands_.reserve(settings.external_commands.size());
    for (const auto& command : settings.external_commands) external_commands_.push_back(parsed(command.shortcut));
    saved_macros_.reserve(settings.saved_macros.size());
    for (const auto& macro : settings.saved_macros) saved_macros_.push_back(parsed(macro.shortcut));
}

// The first match wins, so of two entries with the same chord the earlier one in settings runs.
std::optional<std::size_t> KeyChordTable::find_in(const std::vector<std::optional<ShortcutChord>>& chords,
                                                  const KeyPress& press) {
    const ShortcutChord pressed = pressed_chord(press);
    for (std::size_t i = 0; i < chords.size(); ++i) {
        if (chords[i] && same_key_press(*chords[i], pressed)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> KeyChordTable::find_external_command(const KeyPress& press) const {
    return find_in(external_commands_, press);
}

std::optional<std::size_t> KeyChordTable::find_saved_macro(const KeyPress& press) const {
    return find_in(saved_macros_, press);
}

std::optional<ReservedMacroChord> reserved_macro_chord(const KeyPress& press) {
    if (!press.ctrl || !press.shift || press.alt) return std::nullopt;
    if (press.key == "R") return ReservedMacroChord::toggle_recording;
    if (press.key == "P") return ReservedMacroChord::play_recording;
    return std::nullopt;
}

// Z is tested before Shift is ruled out because Ctrl+Shift+Z means redo; with the other Ctrl keys
// Shift gives no command.
std::optional<ShortcutCommand> editor_binding_command(const KeyPress& press) {
    if (press.meta) return std::nullopt;
    if (press.ctrl && !press.alt) {
        if (press.key == "Z") return press.shift ? ShortcutCommand::redo : ShortcutCommand::undo;
        if (press.shift) return std::nullopt;
        if (press.key == "Y") return ShortcutCommand::redo;
        if (press.key == "X") return ShortcutCommand::cut;
        if (press.key == "C" || press.key == "Insert") return ShortcutCommand::copy;
        if (press.key == "V") return ShortcutCommand::paste;
        if (press.key == "A") return ShortcutCommand::select_all;
        return std::nullopt;
    }
    if (!press.ctrl && !press.alt && press.shift) {
        if (press.key == "Delete") return ShortcutCommand::cut;
        if (press.key == "Insert") return ShortcutCommand::paste;
    }
    return std::nullopt;
}

// True when the press is one of the editor's own keys but the table gives its command a chord
// other than the default. With redo reassigned, for example, Ctrl+Y yields true.
bool editor_binding_moved(const ShortcutPreferences& table, const KeyPress& press) {
    const auto command = editor_binding_command(press);
    if (!command) return false;
    return table[*command] != shortcut_commands[static_cast<std::size_t>(*command)].default_chord;
}

}  // namespace quillmark
