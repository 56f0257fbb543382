// Key events as the chord table names them, and chords as Qt key sequences: the one place that
// translates between Qt's key codes and the chord table's key names.
#pragma once

#include <QKeyEvent>
#include <QKeySequence>

#include <functional>
#include <optional>

#include "quillmark/commands/shortcut_map.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The key a chord names for the event: the physical key, so that Shift+0 is "0" with Shift even
// when the layout reported the character it makes (")").
[[nodiscard]] int chord_key_code(const QKeyEvent& event);

// The text the key types as plain typing: none while Ctrl, Alt or Meta is held (a character that
// the layout made with AltGr is told apart by `is_alt_gr_text`).
[[nodiscard]] QString typed_text_of_key(const QKeyEvent& event);

// None for keys that no chord can name (modifier keys alone, punctuation, dead keys).
[[nodiscard]] std::optional<KeyPress> key_press_from_event(const QKeyEvent& event);

// The chord as a key sequence (Primary is Ctrl); empty for a key Qt cannot name.
[[nodiscard]] QKeySequence key_sequence_for(const ShortcutChord& chord);

// True for a press the keyboard layout turned into a character with AltGr (reported as Ctrl+Alt
// on some systems): it types that character and never runs a chord.
[[nodiscard]] bool is_alt_gr_text(const QKeyEvent& event);

// Registers `run` as the command's handler: the key handler runs it when the command's chord in
// force is pressed, and the menus when their item is chosen.
void bind_window_chord(AppState& state, ShortcutCommand command, std::function<void()> run);

}  // namespace quillmark::app
