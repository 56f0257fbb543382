/*
 * Resolves the effective chord of every command once, at construction, and then maps key presses
 * to commands. Later changes to the preferences need a new map.
 */
#include "quillmark/commands/shortcut_map.hpp"

namespace quillmark {

ShortcutMap::ShortcutMap(const ShortcutPreferences& table) {
    for (std::size_t i = 0; i < shortcut_command_count; ++i) {
        chords_[i] = effective_shortcut(table, static_cast<ShortcutCommand>(i));
    }
}

std::optional<ShortcutCommand> ShortcutMap::find(const KeyPress& press) const {
    const ShortcutChord pressed{press.key, false, press.ctrl, press.alt, press.shift, press.meta};
    for (std::size_t i = 0; i < shortcut_command_count; ++i) {
        // If two commands share a chord, the lower id wins.
        if (chords_[i] && same_key_press(*chords_[i], pressed)) return static_cast<ShortcutCommand>(i);
    }
    return std::nullopt;
}

}  // namespace quillmark
