// What the window's key path (shell/key_path.hpp) runs and reads. Every key pressed in an editor
// view is tried, in a fixed order, against saved external-command and macro chords, the reserved
// macro chords, the fixed chords, the 52 shortcut commands and the Find chords, and only then do
// the editor's own bindings and typed text have the key. Chords are read from the settings in
// force (compiled once per settings revision), so a rebinding takes effect at once. The areas
// below the shell plug what their keys run in here. Window thread only.
#pragma once

#include <QKeyEvent>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "quillmark/commands/key_dispatch.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/search/find_commands.hpp"
#include "window_core/app_state.hpp"

class QMainWindow;

namespace quillmark::app {

class EditorView;

// The chords that no settings text can change, in the order they are tried.
enum class FixedChord : std::uint8_t {
    column_editor,        // Alt+C
    match_brace,          // Ctrl+B, with Alt: select the pair
    go_to,                // Ctrl+G
    search_selected,      // Ctrl+F3, Shift backwards, Alt variant
    toggle_line_comment,  // Ctrl+Q
    line_comment,         // Ctrl+K
    line_uncomment,       // Ctrl+Shift+K
    block_comment,        // Ctrl+Shift+Q
    zoom_in,              // Ctrl++ or Ctrl+=
    zoom_out,             // Ctrl+-
    zoom_restore,         // Ctrl+/ or Ctrl+0
    summary,              // Ctrl+Alt+Shift+S
    add_caret_above,      // Ctrl+Alt+Up
    add_caret_below,      // Ctrl+Alt+Down
};
inline constexpr std::size_t fixed_chord_count = 14;

// What the keys run of the subsystems that plug in later; an empty hook leaves its key to the
// next step, as if the chord did not exist.
struct KeyDispatchHooks {
    // The open completion popup's and parameter hint's keys, tried first; true when consumed.
    std::function<bool(const KeyPress&)> popup_keys;
    std::function<void(std::size_t)> run_external_command;  // index in the saved list
    std::function<void(std::size_t)> play_saved_macro;      // index in the saved list
    std::function<void(ReservedMacroChord)> reserved_macro;
    std::array<std::function<void(const KeyPress&)>, fixed_chord_count> fixed;
    std::function<void()> open_incremental_search;
    std::function<void(FindDialogTab)> open_find_dialog;
    // Automatic indentation on Enter and insertion of pairs and tags, tried after the Find
    // chords with the key's typed text (empty when it types none); true when consumed.
    std::function<bool(const QKeyEvent&, const QString&)> typing_aids;
    // Tried before everything else: a running macro playback takes the key; true when consumed.
    std::function<bool(const QKeyEvent&)> playback_keys;
    // A key left to the editor itself (typed text or its key map): a macro step while a
    // recording runs.
    std::function<void(EditorView&, const QKeyEvent&)> record_key;
};

class KeyDispatchState {
public:
    // The compiled chords of the settings in force, compiled again after the settings changed.
    const KeyChordTable& table(AppState& state);
    KeyDispatchHooks hooks;

private:
    std::optional<std::uint64_t> revision_;
    std::optional<KeyChordTable> table_;
};

[[nodiscard]] KeyDispatchState& key_dispatch(AppState& state);

// True for a press the keyboard layout turned into a character with AltGr (reported as Ctrl+Alt
// on some systems): it types that character and never runs a chord.
[[nodiscard]] bool is_alt_gr_text(const QKeyEvent& event);

}  // namespace quillmark::app
