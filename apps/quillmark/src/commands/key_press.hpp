// Key events as the chord table names them: the canonical key name and the modifiers held.
#pragma once

#include <QKeyEvent>

#include <optional>

#include "quillmark/commands/shortcut_map.hpp"

namespace quillmark::app {

// None for keys that no chord can name (modifier keys alone, punctuation, dead keys).
[[nodiscard]] std::optional<KeyPress> key_press_from_event(const QKeyEvent& event);

}  // namespace quillmark::app
