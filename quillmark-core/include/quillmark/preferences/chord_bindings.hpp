// The stored groups that bind key chords: the shortcut table, the saved external commands and
// the saved macros. A view of the settings' groups; it owns nothing and lives no longer than them.
#pragma once

#include <span>

#include "quillmark/preferences/external_command.hpp"
#include "quillmark/preferences/macros.hpp"
#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

struct ChordBindings {
    const ShortcutPreferences& shortcuts;
    std::span<const ExternalCommand> external_commands;
    std::span<const NamedMacro> saved_macros;
};

}  // namespace quillmark
