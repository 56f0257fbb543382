// Recording and playing editor macros in the window: Ctrl+Shift+R starts and stops a recording,
// Ctrl+Shift+P plays the last one over the active editor, and the Macro menu offers the same.
// Playback runs one slice per event-loop turn, so the window stays responsive; while it runs the
// editors swallow keys, except Escape, which cancels it. Window thread only.
#pragma once

#include <QKeyEvent>

#include <memory>
#include <string>

#include "quillmark/tools/macro_playback.hpp"
#include "window_core/app_state.hpp"

class QMenu;
class QsciScintilla;
class QTimer;

namespace quillmark::app {

class EditorView;

// The window's recorder, the playing flag and the playback in progress.
class MacroSession {
public:
    MacroSession();
    ~MacroSession();
    MacroSession(const MacroSession&) = delete;
    MacroSession& operator=(const MacroSession&) = delete;

    MacroState macros;
    // Editing commands that ran join a running recording.
    EventSubscription command_runs;
    // A running playback's hold on the keys, and the keys a recording notes.
    EventSubscription playback_keys;
    EventSubscription recorded_keys;
    // Declared after the state: the player releases the playing flag when it goes.
    std::unique_ptr<EditorOps> ops;
    std::unique_ptr<MacroPlayer> player;
    std::unique_ptr<QTimer> slice_timer;
    // The Run a Macro Multiple Times dialog's mode and count, kept from one opening to the next.
    bool run_times_until_end = false;
    std::string run_times_count_text = "1";
};

[[nodiscard]] MacroSession& macro_session(AppState& state);

// What recording and playing a macro reach: the session, the settings that keep the last and the
// saved macros (and where they are written), the status text, the clock of the playback's slices
// and the active editor's focus. An `AppState&` converts to it.
struct MacroAccess {
    MacroAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    MacroSession& session;
    SettingsAccess settings;
    AppSignals& cells;
    const Clock& clock;
    EditorFocus focus;
};

// Built by the shell before the macro commands are installed; the recorder starts with the
// settings' last macro.
void build_macro_session(AppState& state);

void start_macro_recording(MacroAccess macros);
void stop_macro_recording(MacroAccess macros);
// Starts playing the recorder's steps once as "Current recorded macro".
void play_recorded_macro(MacroAccess macros);
// Starts a playback in slices; a refusal becomes the status text.
void start_macro_playback(MacroAccess macros, MacroPlayRequest request);
// The saved macro at `index` of the settings, once (its chord).
void play_saved_macro(MacroAccess macros, std::size_t index);

// Writes the settings record where the profile keeps it and bumps the settings revision, so
// menus and chords follow; nothing on success, else the refusal text.
[[nodiscard]] PersistSettings settings_writer(SettingsAccess settings);

// A key press the editor handled itself (typed text or a binding of its key map).
void record_editor_key(MacroAccess macros, QsciScintilla& view, const QKeyEvent& event);
// True when the press was taken by a running playback (Escape cancels it, the rest is dropped).
bool handle_playback_key(MacroSession& session, const QKeyEvent& event);

// The key hooks and the Macro menu.
void install_macro_commands(AppState& state, QMenu* macro_menu);

}  // namespace quillmark::app
