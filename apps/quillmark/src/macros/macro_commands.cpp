/*
 * Records, stores and plays back editor macros. build_macro_session creates the shared
 * MacroSession and has to run before install_macro_commands, which binds the menu commands and
 * subscribes to keys and editor commands. While recording, record_editor_key and the command
 * subscription pass steps to the recorder. Playback begins in start_macro_playback, and a timer
 * then calls run_playback_slice until the player reports its end; WindowEditorOps carries the
 * steps out on the active editor. The presence of session.player marks playback and makes
 * handle_playback_key keep keys from the editor.
 */
#include "macros/macro_commands.hpp"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "commands/key_press.hpp"
#include "commands/menu_items.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_edit_command.hpp"
#include "editing/text_commands.hpp"
#include "editing/typing_aids.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_commands.hpp"
#include "macros/macro_dialogs.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The Qt key code (key and modifiers) the editor's key map is keyed by; none for a key Qt
// cannot name.
std::optional<int> editor_key_code(const MacroReplayKey& key) {
    const QKeySequence sequence =
        key_sequence_for(ShortcutChord{key.key, false, key.ctrl, key.alt, key.shift, key.meta});
    if (sequence.isEmpty()) return std::nullopt;
    // One chord makes a sequence of one entry, and its combined value holds the key and the
    // modifier bits in a single int, the form boundTo compares.
    return sequence[0].toCombined();
}

// True when the text is not empty and has no unprintable character. It tests whole code points, so
// a character stored as a surrogate pair counts as one; "a" passes, a lone tab does not.
bool printable(const QString& text) {
    if (text.isEmpty()) return false;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c) && c != U' ') return false;
    }
    return true;
}

bool is_modifier_key(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return true;
        default:
            return false;
    }
}

// The press in the recorder's words. Control characters (Enter's "\r", Tab's "\t") are not
// typed text: those keys record as named keys.
MacroKeyEvent macro_key_event(const QKeyEvent& event) {
    MacroKeyEvent out;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    out.modifier_key = is_modifier_key(event.key());
    // AltGr may arrive as Ctrl+Alt. When the press counts as AltGr text, both flags are cleared,
    // so an "@" typed that way records as the text "@" and not as a Ctrl+Alt shortcut.
    out.altgr = is_alt_gr_text(event);
    out.ctrl = !out.altgr && modifiers.testFlag(Qt::ControlModifier);
    out.alt = !out.altgr && modifiers.testFlag(Qt::AltModifier);
    out.meta = modifiers.testFlag(Qt::MetaModifier);
    out.shift = modifiers.testFlag(Qt::ShiftModifier);
    if (printable(event.text())) out.characters = event.text().toStdString();
    const auto press = key_press_from_event(event);
    // A press without a name of its own falls back to its text. A name of one byte such as "A"
    // counts as a character key, a longer one such as "Enter" does not.
    out.key = press ? press->key : out.characters;
    out.character_key = !press || press->key.size() == 1;
    return out;
}

// Playback's view of the active editor of the window.
class WindowEditorOps final : public EditorOps {
public:
    explicit WindowEditorOps(AppState& state) : state_(state) {}

    // Each character goes in as its key did while recording: a pair, a step over or an end tag of
    // the typing aids where they apply, else as typed text.
    bool insert_macro_text(std::string_view text) override {
        EditorView* view = writable_view();
        if (view == nullptr) return false;
        for (std::size_t at = 0; at < text.size();) {
            // The step is at least one byte, so a length of 0 cannot stall the loop. For "aé" the
            // offset goes from 0 to 1 and then to 3, the end of the text.
            const std::size_t length = std::max<std::size_t>(utf8_sequence_length(text, at), 1);
            const std::string_view character = text.substr(at, length);
            if (!insert_typed_pair(state_, state_.handles.settings.settings, character)) type_text(*view, character);
            at += length;
        }
        return true;
    }

    bool run_macro_key(const MacroReplayKey& key) override {
        const auto active = active_editor(state_);
        if (!active || active->view == nullptr || key.altgr) return false;
        // Enter indents the new line as it did while recording.
        if (key.key == "Enter" && !key.ctrl && !key.alt && !key.meta && indent_on_enter(state_)) return true;
        QsciCommandSet& commands = *active->view->standardCommands();
        // Tries the key as recorded, then once more without Shift if Shift was held: Shift+X runs
        // X's binding when it has none of its own. A key without Shift gets a single try.
        for (const bool without_shift : {false, true}) {
            if (without_shift && !key.shift) break;
            MacroReplayKey tried = key;
            if (without_shift) tried.shift = false;
            const auto code = editor_key_code(tried);
            if (!code) return false;
            if (QsciCommand* command = commands.boundTo(*code)) {
                command->execute();
                return true;
            }
        }
        return false;
    }

    // Maps the command to another enum by its distance from the first command of its range:
    // duplicate_line becomes LineEditKind 0 and the command after it 1. This relies on the ranges
    // being contiguous and in the same order in both enums, so inserting or moving a value in one
    // of them alone makes playback run a different command.
    bool run_macro_command(MacroCommand command) override {
        const auto id = static_cast<int>(command);
        if (command <= MacroCommand::select_all) {
            // No range start is subtracted here, so the first range has to begin at 0 to line up
            // with ShortcutCommand::undo.
            return run_builtin_editor_command(
                state_, static_cast<ShortcutCommand>(static_cast<int>(ShortcutCommand::undo) + id));
        }
        if (command <= MacroCommand::move_line_down) {
            if (!active_editor(state_)) return false;
            return run_line_edit_command(
                state_, static_cast<LineEditKind>(id - static_cast<int>(MacroCommand::duplicate_line)));
        }
        if (command <= MacroCommand::insert_date_time_custom) {
            return insert_date_time(
                state_, static_cast<DateTimeForm>(id - static_cast<int>(MacroCommand::insert_date_time_short)), false);
        }
        // Whatever lies beyond insert_date_time_custom is taken as a path copy, so a command
        // appended to the enum needs a branch of its own before this.
        return copy_active_document_path(
            state_, static_cast<PathCopyKind>(id - static_cast<int>(MacroCommand::copy_full_path)), false);
    }

    std::optional<CursorLines> cursor_line_and_last_line() override {
        const auto lines = active_caret_line_and_last_line(state_);
        if (!lines) return std::nullopt;
        return CursorLines{lines->caret_line, lines->last_line};
    }

private:
    EditorView* writable_view() {
        const auto active = active_editor(state_);
        if (!active || active->view == nullptr) return nullptr;
        // A read-only document counts as no view, which makes insert_macro_text report failure
        // instead of playing text that has no effect.
        if (active->view->SendScintilla(Sci::SCI_GETREADONLY) != 0) return nullptr;
        return active->view;
    }

    AppState& state_;
};

// Stores the steps as the settings' last macro and writes the settings; the refusal text if the
// write was refused or failed.
StoreLastMacro settings_store(SettingsAccess settings) {
    return [settings](const std::vector<MacroStep>& steps) {
        return store_last_macro(settings.cell.settings, steps, settings_writer(settings));
    };
}

void run_playback_slice(MacroAccess macros) {
    MacroSession& session = macros.session;
    if (!session.player) {
        session.slice_timer->stop();
        return;
    }
    MacroSliceResult result = session.player->run_slice(*session.ops, macros.clock);
    if (!result.finished) return;
    session.slice_timer->stop();
    // From here keys reach the editor again, because handle_playback_key looks at the player. The
    // status text lives in result, so it survives the reset.
    session.player.reset();
    set_status_text(macros.cells, std::move(result.status));
    refocus_active_editor(macros.focus);
}

void build_macro_menu(QMenu& menu, AppState& state) {
    const std::vector<NamedMacro>& saved = state.handles.settings.settings.saved_macros;
    add_command_item(menu, state, WindowCommand::start_macro_recording);
    add_command_item(menu, state, WindowCommand::stop_macro_recording);
    add_command_item(menu, state, WindowCommand::play_recorded_macro);
    add_command_item(menu, state, WindowCommand::save_recorded_macro);
    add_command_item(menu, state, WindowCommand::run_macro_multiple_times);
    if (!saved.empty()) {
        menu.addSeparator();
        for (std::size_t index = 0; index < saved.size(); ++index) {
            const auto chord = parse_shortcut(saved[index].shortcut);
            // The row plays through the entry the macro's chord plays through.
            add_item_command(menu, state, saved[index].name, WindowCommand::play_saved_macro, index,
                             chord ? shortcut_to_windows_text(*chord) : std::string());
        }
        // There is something to manage only with saved macros.
        menu.addSeparator();
        add_command_item(menu, state, WindowCommand::manage_macros);
    }
}

}  // namespace

// An interval of 0 fires whenever the event loop has handled its pending events, so slices follow
// each other quickly while the window still takes input such as Escape.
MacroSession::MacroSession() : slice_timer(std::make_unique<QTimer>()) { slice_timer->setInterval(0); }
MacroSession::~MacroSession() = default;

MacroSession& macro_session(AppState& state) { return *state.macro_session; }

MacroAccess::MacroAccess(AppState& state)
    : session(*state.macro_session), settings(state), cells(state.cells()), clock(state.clock()), focus(state) {}

void build_macro_session(AppState& state) {
    auto session = std::make_unique<MacroSession>();
    // The last macro stored in the settings becomes the current recording, so it can be played
    // after a restart without recording again.
    session->macros.recorder.recorded_steps = state.handles.settings.settings.last_macro.steps;
    normalize_macro_steps(session->macros.recorder.recorded_steps);
    session->ops = std::make_unique<WindowEditorOps>(state);
    QObject::connect(session->slice_timer.get(), &QTimer::timeout, [&state] { run_playback_slice(state); });
    state.macro_session = std::move(session);
}

void start_macro_recording(MacroAccess macros) {
    // The qualified call is the core function of the same name, which works on the recorder and
    // answers the status text.
    set_status_text(macros.cells, quillmark::start_macro_recording(macros.session.macros));
    refocus_active_editor(macros.focus);
}

void stop_macro_recording(MacroAccess macros) {
    MacroSession& session = macros.session;
    // Read before the stop, which ends the recording. The focus moves only if there was one to
    // end.
    const bool was_recording = session.macros.recorder.recording;
    set_status_text(macros.cells, quillmark::stop_macro_recording(session.macros, settings_store(macros.settings)));
    if (was_recording) refocus_active_editor(macros.focus);
}

void play_recorded_macro(MacroAccess macros) {
    start_macro_playback(macros, MacroPlayRequest{std::string(current_recorded_macro_name),
                                                  macros.session.macros.recorder.recorded_steps});
}

void start_macro_playback(MacroAccess macros, MacroPlayRequest request) {
    MacroSession& session = macros.session;
    // The core may refuse to begin; then its text is shown, and the player and the timer stay as
    // they were.
    auto player = MacroPlayer::begin(session.macros, *session.ops, std::move(request));
    if (!player) {
        set_status_text(macros.cells, std::move(player.error()));
        return;
    }
    session.player = std::move(*player);
    session.slice_timer->start();
}

void play_saved_macro(MacroAccess macros, std::size_t index) {
    const std::vector<NamedMacro>& saved = macros.settings.cell.settings.saved_macros;
    // The index comes from a menu row or a chord, and the list may have become shorter since.
    if (index >= saved.size()) return;
    start_macro_playback(macros, MacroPlayRequest{saved[index].name, saved[index].steps});
}

PersistSettings settings_writer(SettingsAccess settings) {
    return [settings](const Settings& record) {
        auto failure = persist_settings_record(settings.profile, record, settings.cell.path, settings.writes);
        // The change is published even if the write failed; the caller gets the failure to report.
        publish_settings_change(settings.cells);
        return failure;
    };
}

void record_editor_key(MacroAccess macros, QsciScintilla& view, const QKeyEvent& event) {
    MacroSession& session = macros.session;
    // Nothing is recorded during playback, so a macro does not take in its own replay.
    if (!session.macros.recorder.recording || session.macros.playing) return;
    const MacroKeyEvent key = macro_key_event(event);
    // Only keys the editor acted on: typed text, or a binding of its key map.
    if (key_event_text(key).empty()) {
        const auto press = key_press_from_event(event);
        if (!press) return;
        const auto code =
            editor_key_code(MacroReplayKey{press->key, press->ctrl, press->alt, press->shift, press->meta});
        if (!code || view.standardCommands()->boundTo(*code) == nullptr) return;
    }
    if (auto limit = record_macro_key(session.macros, key, settings_store(macros.settings))) {
        set_status_text(macros.cells, std::move(*limit));
    }
}

// True takes the key away from the editor. While a player exists that holds for all keys, so
// typing cannot mix with the replayed text. Escape only asks the player to cancel;
// run_playback_slice removes it once a slice reports the end.
bool handle_playback_key(MacroSession& session, const QKeyEvent& event) {
    if (!session.player) return false;
    if (event.key() == Qt::Key_Escape) session.player->cancel();
    return true;
}

void install_macro_commands(AppState& state, QMenu* macro_menu) {
    MacroSession& session = macro_session(state);
    state.commands.set(WindowCommand::toggle_macro_recording, [&state] {
        if (macro_session(state).macros.recorder.recording) {
            stop_macro_recording(state);
        } else {
            start_macro_recording(state);
        }
    });
    const auto recording = [&state] { return macro_session(state).macros.recorder.recording; };
    state.commands.set(
        WindowCommand::start_macro_recording, [&state] { start_macro_recording(state); },
        [recording] { return !recording(); });
    state.commands.set(
        WindowCommand::stop_macro_recording, [&state] { stop_macro_recording(state); }, recording);
    // A recording is there to play or save once it has ended with steps.
    const auto has_recorded = [&state] {
        const MacroRecorder& recorder = macro_session(state).macros.recorder;
        return !recorder.recording && !recorder.recorded_steps.empty();
    };
    // The menu offers Playback once something is recorded; the chord tries even so.
    state.commands.set(
        WindowCommand::play_recorded_macro, [&state] { play_recorded_macro(state); }, has_recorded);
    // The saved macros' chords and rows; their rows are greyed while recording.
    state.commands.set_for<std::size_t>(
        WindowCommand::play_saved_macro, [&state](std::size_t index) { play_saved_macro(state, index); },
        [recording](std::size_t) { return !recording(); });
    state.commands.set(
        WindowCommand::save_recorded_macro, [&state] { open_save_macro_dialog(state); }, has_recorded);
    // Needs something to repeat and no recording under way: a finished recording with steps, or at
    // least one saved macro. With no recorded steps and two saved macros it is enabled; during a
    // recording it is not.
    state.commands.set(
        WindowCommand::run_macro_multiple_times, [&state] { open_run_macro_times_dialog(state); },
        [&state, has_recorded] {
            return has_recorded() || (!macro_session(state).macros.recorder.recording &&
                                      !state.handles.settings.settings.saved_macros.empty());
        });
    state.commands.set(WindowCommand::manage_macros, [&state] { open_manage_macros_dialog(state); });
    session.playback_keys = state.editor_keys.take(
        EditorKeyStep::playback, [&session](const EditorKey& key) { return handle_playback_key(session, key.event); });
    session.recorded_keys = state.editor_keys.left_to_editor.subscribe(
        KeyLeftStage::macros,
        [&state](QsciScintilla& view, const QKeyEvent& event) { record_editor_key(state, view, event); });
    session.command_runs = state.events.editor_command_ran.subscribe(
        EditorCommandStage::macros, [&state](MacroCommand command, MacroRecording recording) {
            if (recording != MacroRecording::record) return;
            MacroSession& session = macro_session(state);
            if (auto limit = record_macro_command(session.macros, command, settings_store(state))) {
                set_status_text(state, std::move(*limit));
            }
        });
    // The commands work without a menu too. With one, the rows are rebuilt on opening, so newly
    // saved macros show up.
    if (macro_menu != nullptr) rebuild_on_open(*macro_menu, state, build_macro_menu);
}

}  // namespace quillmark::app
