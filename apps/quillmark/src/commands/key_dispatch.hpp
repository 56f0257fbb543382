// The one key path of the main window. Every key pressed in an editor view goes first to
// `handle_editor_key_down`, which tries, in a fixed order, saved external-command and macro
// chords, the reserved macro chords, the fixed chords, the 52 shortcut commands and the Find
// chords, and only then lets the editor's own bindings and typed text have the key. Keys that
// reach the window unconsumed go to `handle_window_key_down`. Chords are read from the settings
// in force (compiled once per settings revision), so a rebinding takes effect at once.
// Window thread only.
#pragma once

#include <QKeyEvent>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "quillmark/commands/key_dispatch.hpp"
#include "quillmark/documents/split_layout.hpp"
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
    // 0 Find, 1 Replace, 2 Find in Files.
    std::function<void(std::uint8_t)> open_find_dialog;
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

// Runs the first shortcut command whose chord fires on the press. Undo and redo keys are always
// consumed; the other editor commands pass a refused key on to the editor.
bool run_shortcut_command(AppState& state, const KeyPress& press, bool alt_gr);

// The Find chords: Ctrl+F, Ctrl+H, Ctrl+Shift+F; true when a page was opened.
bool handle_find_shortcut(AppState& state, const KeyPress& press, bool alt_gr);

// True when the key was consumed; false hands it to the editor view's own bindings and typing
// (a character typed with AltGr is then typed as plain text by the views' key filter).
bool handle_editor_key_down(AppState& state, SplitPane pane, const QKeyEvent& event);

// A key press that reached the window unconsumed: shortcuts, incremental search, Find.
bool handle_window_key_down(AppState& state, const QKeyEvent& event);

// Wires both handlers into the window and its editor views (present and future), takes the
// editor's own bindings off chords the shortcut table owns, and registers the commands of the
// window modes and the focus switch. Once, after the root view.
void install_key_dispatch(AppState& state, QMainWindow& window);

}  // namespace quillmark::app
