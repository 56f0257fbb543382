#include "shell/key_path.hpp"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QMainWindow>

#include <optional>
#include <utility>

#include "quillmark/commands/key_dispatch.hpp"

#include "commands/key_press.hpp"
#include "editing/caret_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "editor/split_commands.hpp"
#include "window_core/fixed_chords.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

bool held(const QKeyEvent& event, Qt::KeyboardModifier modifier) { return event.modifiers().testFlag(modifier); }

bool is_builtin_editor_command(ShortcutCommand command) {
    const auto id = static_cast<std::size_t>(command);
    return id >= static_cast<std::size_t>(ShortcutCommand::undo) &&
           id <= static_cast<std::size_t>(ShortcutCommand::select_all);
}

// The command of the fixed chord the press makes, if any. The editor's key path offers it after
// popups, saved external commands, saved macros and the reserved macro chords, before the shortcut map.
std::optional<WindowCommand> fixed_chord_of(const QKeyEvent& event) {
    return fixed_chord_pressed(fixed_chords, chord_key_code(event), held(event, Qt::ControlModifier),
                               held(event, Qt::AltModifier), held(event, Qt::ShiftModifier),
                               held(event, Qt::MetaModifier));
}

// The editor view's own caret bindings that Scintilla lacks, tried where its key map is: after
// the shortcut table, the Find chords and the typing aids, so that a chord given to a command
// there wins.
std::optional<WindowCommand> view_binding_of(const QKeyEvent& event) {
    return fixed_chord_pressed(view_bindings, event.key(), held(event, Qt::ControlModifier),
                               held(event, Qt::AltModifier), held(event, Qt::ShiftModifier),
                               held(event, Qt::MetaModifier));
}

// The Find chords: Ctrl+F, Ctrl+H, Ctrl+Shift+F.
std::optional<WindowCommand> find_chord_of(const KeyPress& press) {
    if (!press.ctrl || press.alt) return std::nullopt;
    if (press.shift && press.key == "F") return WindowCommand::find_in_files;
    if (!press.shift && press.key == "H") return WindowCommand::replace;
    if (!press.shift && press.key == "F") return WindowCommand::find;
    return std::nullopt;
}

// Scintilla's own bindings that would edit text behind the shortcut table's back: a chord the
// user moved away from one of these commands must do nothing, and zoom goes through the
// window's zoom step.
void remove_editing_bindings(QsciScintilla& view) {
    static constexpr std::array<int, 10> commands = {
        QsciScintillaBase::SCI_LINECUT,       QsciScintillaBase::SCI_LINECOPY,
        QsciScintillaBase::SCI_LINETRANSPOSE, QsciScintillaBase::SCI_SELECTIONDUPLICATE,
        QsciScintillaBase::SCI_LOWERCASE,     QsciScintillaBase::SCI_UPPERCASE,
        QsciScintillaBase::SCI_LINEDELETE,    QsciScintillaBase::SCI_ZOOMIN,
        QsciScintillaBase::SCI_ZOOMOUT,       QsciScintillaBase::SCI_SETZOOM,
    };
    for (QsciCommand* command : view.standardCommands()->commands()) {
        if (std::ranges::find(commands, static_cast<int>(command->command())) == commands.end()) continue;
        command->setKey(0);
        command->setAlternateKey(0);
    }
}

// The key path itself: the filter of the window and of every editor view, and the chords of the
// settings in force.
class KeyPath : public QObject {
public:
    KeyPath(AppState& state, QMainWindow& window) : QObject(&window), state_(state), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        if (watched == &window_) return window_key_down(key);
        if (typing_) return false;
        auto* view = qobject_cast<EditorView*>(watched);
        return view != nullptr && editor_key_down(*view, key);
    }

private:
    // The compiled chords of the settings in force, compiled again after the settings changed.
    const KeyChordTable& chords() {
        const std::uint64_t revision = state_.cells().settings_revision.peek();
        if (!chords_ || revision_ != revision) {
            chords_.emplace(chord_bindings(state_.handles.settings.settings));
            revision_ = revision;
        }
        return *chords_;
    }

    // Runs the first shortcut command whose chord fires on the press. A built-in editor command
    // that did nothing passes its key on to the editor's own bindings; every other command
    // consumes it.
    bool run_shortcut_command(const KeyPress& press, bool alt_gr) {
        if (alt_gr || state_.cells().shortcut_mapper_open.peek()) return false;
        const auto command = chords().shortcuts().find(press);
        if (!command) return editor_binding_moved(state_.handles.settings.settings.shortcuts, press);
        if (is_builtin_editor_command(*command))
            return run_builtin_editor_command(state_, *command, MacroRecording::record);
        state_.commands.run(*command);
        return true;
    }

    bool run_find_chord(const KeyPress& press, bool alt_gr) {
        const auto command = alt_gr ? std::nullopt : find_chord_of(press);
        return command && state_.commands.run(*command);
    }

    // True when the key was consumed; false hands it to the editor view's own bindings and typing.
    bool editor_command(EditorView& view, const QKeyEvent& event) {
        set_active_view(state_, view.pane());
        const auto press = key_press_from_event(event);
        const bool alt_gr = is_alt_gr_text(event);
        const CommandTable& commands = state_.commands;
        if (press && state_.editor_keys.offer(EditorKeyStep::popups, EditorKey{event, press, {}})) return true;
        if (!alt_gr) {
            if (press) {
                const KeyChordTable& table = chords();
                if (const auto index = table.find_external_command(*press);
                    index && commands.run_for(WindowCommand::run_saved_external_command, *index)) {
                    return true;
                }
                if (const auto index = table.find_saved_macro(*press);
                    index && commands.run_for(WindowCommand::play_saved_macro, *index)) {
                    return true;
                }
                if (const auto reserved = reserved_macro_chord(*press);
                    reserved && commands.run(reserved == ReservedMacroChord::play_recording
                                                 ? WindowCommand::play_recorded_macro
                                                 : WindowCommand::toggle_macro_recording)) {
                    return true;
                }
            }
            if (const auto fixed = fixed_chord_of(event); fixed && commands.run(*fixed)) return true;
        }
        if (press && run_shortcut_command(*press, alt_gr)) return true;
        if (press && run_find_chord(*press, alt_gr)) return true;
        const EditorKey typing{event, press, (alt_gr ? event.text() : typed_text_of_key(event)).toStdString()};
        if (state_.editor_keys.offer(EditorKeyStep::typing_aids, typing)) {
            // The aids typed for the key: a recording keeps it as the key.
            state_.editor_keys.left_to_editor.publish(view, event);
            return true;
        }
        return state_.editor_keys.offer(EditorKeyStep::automatic_completion, typing);
    }

    bool editor_key_down(EditorView& view, QKeyEvent& key) {
        if (state_.editor_keys.offer(EditorKeyStep::playback, EditorKey{key, std::nullopt, {}})) return true;
        if (editor_command(view, key)) return true;
        if (const auto binding = view_binding_of(key); binding && state_.commands.run(*binding)) return true;
        if (is_alt_gr_text(key)) {
            // The layout's character goes in as plain typing, at every caret.
            QKeyEvent typed(QEvent::KeyPress, key.key(), Qt::NoModifier, key.text(), key.isAutoRepeat());
            pass_on(view, typed);
            state_.editor_keys.left_to_editor.publish(view, key);
            return true;
        }
        if (!key.text().isEmpty() && typed_text_of_key(key).isEmpty()) {
            // A Ctrl, Alt or Meta chord that nothing above took: the editor's own bindings may
            // still run for it, but the character it makes is never typed.
            QKeyEvent bindings_only(QEvent::KeyPress, key.key(), key.modifiers(), QString(), key.isAutoRepeat());
            pass_on(view, bindings_only);
            state_.editor_keys.left_to_editor.publish(view, key);
            return true;
        }
        // The editor handles the key right after this filter.
        state_.editor_keys.left_to_editor.publish(view, key);
        return false;
    }

    // A key press that reached the window unconsumed: shortcuts, incremental search, Find.
    bool window_key_down(const QKeyEvent& event) {
        const auto press = key_press_from_event(event);
        if (!press) return false;
        const bool alt_gr = is_alt_gr_text(event);
        if (run_shortcut_command(*press, alt_gr)) return true;
        const bool ctrl_alt_only = press->ctrl && press->alt && !press->shift && !press->meta;
        if (ctrl_alt_only && !alt_gr && press->key == "I" && state_.commands.run(WindowCommand::incremental_search)) {
            return true;
        }
        return run_find_chord(*press, alt_gr);
    }

    void pass_on(EditorView& view, QKeyEvent& key) {
        typing_ = true;
        QApplication::sendEvent(&view, &key);
        typing_ = false;
    }

    AppState& state_;
    QMainWindow& window_;
    bool typing_ = false;
    std::optional<std::uint64_t> revision_;
    std::optional<KeyChordTable> chords_;
};

void register_handler(CommandTable& commands, CommandId command, std::function<void()> run) {
    commands.set_default(command, std::move(run));
}

}  // namespace

void install_key_dispatch(AppState& state, QMainWindow& window) {
    register_handler(state.commands, WindowCommand::zoom_in,
                     [&state] { change_editor_zoom(state, ZoomKind::zoom_in); });
    register_handler(state.commands, WindowCommand::zoom_out,
                     [&state] { change_editor_zoom(state, ZoomKind::zoom_out); });
    register_handler(state.commands, WindowCommand::zoom_restore,
                     [&state] { change_editor_zoom(state, ZoomKind::restore); });
    register_handler(state.commands, WindowCommand::add_caret_above,
                     [&state] { add_caret_above_below(state, CaretDirection::above); });
    register_handler(state.commands, WindowCommand::add_caret_below,
                     [&state] { add_caret_above_below(state, CaretDirection::below); });
    register_handler(state.commands, ShortcutCommand::toggle_full_screen,
                     [&state] { set_window_mode(state, WindowMode::full_screen); });
    register_handler(state.commands, ShortcutCommand::toggle_post_it,
                     [&state] { set_window_mode(state, WindowMode::post_it); });
    register_handler(state.commands, ShortcutCommand::toggle_distraction_free,
                     [&state] { set_window_mode(state, WindowMode::distraction_free); });
    state.commands.set_default(
        ShortcutCommand::focus_other_view, [&state] { switch_editor_focus(state); },
        [&state] { return state.cells().split_layout.peek().is_split(); });

    auto* key_path = new KeyPath(state, window);
    DocumentViewStore& store = state.document_views();
    for (const auto& [id, parts] : store.parts()) {
        for (const auto& view : parts.views) {
            if (!view) continue;
            remove_editing_bindings(*view);
            view->installEventFilter(key_path);
        }
    }
    store.add_view_preparation([key_path](EditorView& view) {
        remove_editing_bindings(view);
        view.installEventFilter(key_path);
    });
    window.installEventFilter(key_path);
}

}  // namespace quillmark::app
