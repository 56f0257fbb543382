// The chords a key press is tried against, compiled once from the settings: the saved external
// commands and the saved macros (list order, texts that do not parse skipped), the reserved
// macro chords and the 52 shortcut commands. Also which editor key binding a press stands for,
// so that the editor's own binding stays off a chord the user moved elsewhere. Pure data.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "quillmark/commands/shortcut_map.hpp"
#include "quillmark/preferences/chord_bindings.hpp"

namespace quillmark {

enum class ReservedMacroChord : std::uint8_t { toggle_recording, play_recording };

class KeyChordTable {
public:
    explicit KeyChordTable(const ChordBindings& bindings);

    // Index of the first saved external command / saved macro whose chord fires on the press.
    [[nodiscard]] std::optional<std::size_t> find_external_command(const KeyPress& press) const;
    [[nodiscard]] std::optional<std::size_t> find_saved_macro(const KeyPress& press) const;
    [[nodiscard]] const ShortcutMap& shortcuts() const { return shortcuts_; }

private:
    static std::optional<std::size_t> find_in(const std::vector<std::optional<ShortcutChord>>& chords,
                                              const KeyPress& press);
    std::vector<std::optional<ShortcutChord>> external_commands_;
    std::vector<std::optional<ShortcutChord>> saved_macros_;
    ShortcutMap shortcuts_;
};

// Ctrl+Shift+R and Ctrl+Shift+P (no Alt); none for any other press.
[[nodiscard]] std::optional<ReservedMacroChord> reserved_macro_chord(const KeyPress& press);

// The command (undo to select all) whose editor key binding the press would trigger: Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+Y, Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A, Ctrl+Insert, Shift+Delete, Shift+Insert.
[[nodiscard]] std::optional<ShortcutCommand> editor_binding_command(const KeyPress& press);

// True when no shortcut matched the press but it stands for an editor binding whose command the
// user has rebound: the key is then swallowed so the editor does not act on the old chord.
[[nodiscard]] bool editor_binding_moved(const ShortcutPreferences& table, const KeyPress& press);

}  // namespace quillmark
