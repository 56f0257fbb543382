// The 52 configurable chords compiled once per settings revision, so a key press is matched
// without parsing chord texts again. A press matches a chord when both fire on the same keys
// (Primary is Ctrl here).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

// One key press: the canonical key name (as chords write it) and the modifiers held.
struct KeyPress {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

class ShortcutMap {
public:
    explicit ShortcutMap(const ShortcutPreferences& table);

    // The first command, in id order, whose chord in force fires on this press.
    [[nodiscard]] std::optional<ShortcutCommand> find(const KeyPress& press) const;
    [[nodiscard]] const std::optional<ShortcutChord>& chord(ShortcutCommand command) const {
        return chords_[static_cast<std::size_t>(command)];
    }

private:
    std::array<std::optional<ShortcutChord>, shortcut_command_count> chords_;
};

}  // namespace quillmark
