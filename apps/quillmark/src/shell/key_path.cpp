#include "shell/key_path.hpp"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QMainWindow>

#include <utility>

#include "commands/key_press.hpp"
#include "editing/caret_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "editor/split_commands.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

bool held(const QKeyEvent& event, Qt::KeyboardModifier modifier) { return event.modifiers().testFlag(modifier); }

bool is_builtin_editor_command(ShortcutCommand command) {
    const auto id = static_cast<std::size_t>(command);
    return id >= static_cast<std::size_t>(ShortcutCommand::undo) &&
           id <= static_cast<std::size_t>(ShortcutCommand::select_all);
}

// Step 7 of the editor key order: the chord the press makes of the fixed ones, if any.
std::optional<FixedChord> fixed_chord_of(const QKeyEvent& event) {
    const bool ctrl = held(event, Qt::ControlModifier), alt = held(event, Qt::AltModifier),
               shift = held(event, Qt::ShiftModifier), meta = held(event, Qt::MetaModifier);
    const int key = chord_key_code(event);
    if (meta) return std::nullopt;
    if (alt && !ctrl && !shift && key == Qt::Key_C) return FixedChord::column_editor;
    if (ctrl && !shift && key == Qt::Key_B) return FixedChord::match_brace;
    if (ctrl && !alt && !shift && key == Qt::Key_G) return FixedChord::go_to;
    if (ctrl && key == Qt::Key_F3) return FixedChord::search_selected;
    if (ctrl && !alt) {
        if (key == Qt::Key_Q) return shift ? FixedChord::block_comment : FixedChord::toggle_line_comment;
        if (key == Qt::Key_K) return shift ? FixedChord::line_uncomment : FixedChord::line_comment;
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) return FixedChord::zoom_in;
        if (key == Qt::Key_Minus) return FixedChord::zoom_out;
        if (key == Qt::Key_Slash || key == Qt::Key_0) return FixedChord::zoom_restore;
    }
    if (ctrl && alt && shift && key == Qt::Key_S) return FixedChord::summary;
    if (ctrl && alt && !shift && key == Qt::Key_Up) return FixedChord::add_caret_above;
    if (ctrl && alt && !shift && key == Qt::Key_Down) return FixedChord::add_caret_below;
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

// Forwards the key presses of every editor view to the editor key order.
class EditorKeyFilter : public QObject {
public:
    EditorKeyFilter(AppState& state, QObject* parent) : QObject(parent), state_(state) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || typing_) return false;
        auto* view = qobject_cast<EditorView*>(watched);
        if (view == nullptr) return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        const KeyDispatchHooks& hooks = key_dispatch(state_).hooks;
        if (hooks.playback_keys && hooks.playback_keys(key)) return true;
        if (handle_editor_key_down(state_, view->pane(), key)) return true;
        if (is_alt_gr_text(key)) {
            // The layout's character goes in as plain typing, at every caret.
            QKeyEvent typed(QEvent::KeyPress, key.key(), Qt::NoModifier, key.text(), key.isAutoRepeat());
            pass_on(*view, typed);
            if (hooks.record_key) hooks.record_key(*view, key);
            return true;
        }
        if (!key.text().isEmpty() && typed_text_of_key(key).isEmpty()) {
            // A Ctrl, Alt or Meta chord that nothing above took: the editor's own bindings may
            // still run for it, but the character it makes is never typed.
            QKeyEvent bindings_only(QEvent::KeyPress, key.key(), key.modifiers(), QString(), key.isAutoRepeat());
            pass_on(*view, bindings_only);
            if (hooks.record_key) hooks.record_key(*view, key);
            return true;
        }
        // The editor handles the key right after this filter.
        if (hooks.record_key) hooks.record_key(*view, key);
        return false;
    }

private:
    void pass_on(EditorView& view, QKeyEvent& key) {
        typing_ = true;
        QApplication::sendEvent(&view, &key);
        typing_ = false;
    }

    AppState& state_;
    bool typing_ = false;
};

// Key presses that reached the window unconsumed.
class WindowKeyFilter : public QObject {
public:
    WindowKeyFilter(AppState& state, QObject* parent) : QObject(parent), state_(state) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        return handle_window_key_down(state_, static_cast<QKeyEvent&>(*event));
    }

private:
    AppState& state_;
};

void register_handler(AppState& state, ShortcutCommand command, std::function<void()> run) {
    state.commands.set_default(command, std::move(run));
}

}  // namespace

bool run_shortcut_command(AppState& state, const KeyPress& press, bool alt_gr) {
    if (alt_gr || state.cells().shortcut_mapper_open.peek()) return false;
    KeyDispatchState& dispatch = key_dispatch(state);
    const auto command = dispatch.table(state).shortcuts().find(press);
    if (!command) return editor_binding_moved(state.handles.settings.settings.shortcuts, press);
    if (is_builtin_editor_command(*command)) {
        const bool done = run_builtin_editor_command(state, *command);
        // A refused undo or redo must not reach the editor's own undo stack behind the history.
        return done || *command == ShortcutCommand::undo || *command == ShortcutCommand::redo;
    }
    state.commands.run(*command);
    return true;
}

bool handle_find_shortcut(AppState& state, const KeyPress& press, bool alt_gr) {
    if (!press.ctrl || alt_gr || press.alt) return false;
    const auto& open = key_dispatch(state).hooks.open_find_dialog;
    if (!open) return false;
    std::optional<FindDialogTab> page;
    if (press.shift && press.key == "F") page = FindDialogTab::find_in_files;
    if (!press.shift && press.key == "H") page = FindDialogTab::replace;
    if (!press.shift && press.key == "F") page = FindDialogTab::find;
    if (!page) return false;
    open(*page);
    return true;
}

bool handle_editor_key_down(AppState& state, SplitPane pane, const QKeyEvent& event) {
    set_active_view(state, pane);
    // None for keys that no chord can name (punctuation); such keys can still be fixed chords
    // (zoom) and typed text.
    const auto press = key_press_from_event(event);
    const bool alt_gr = is_alt_gr_text(event);
    KeyDispatchState& dispatch = key_dispatch(state);
    const KeyDispatchHooks& hooks = dispatch.hooks;
    if (press && hooks.popup_keys && hooks.popup_keys(*press)) return true;
    if (!alt_gr) {
        if (press) {
            const KeyChordTable& table = dispatch.table(state);
            if (const auto index = table.find_external_command(*press); index && hooks.run_external_command) {
                hooks.run_external_command(*index);
                return true;
            }
            if (const auto index = table.find_saved_macro(*press); index && hooks.play_saved_macro) {
                hooks.play_saved_macro(*index);
                return true;
            }
            if (const auto reserved = reserved_macro_chord(*press); reserved && hooks.reserved_macro) {
                hooks.reserved_macro(*reserved);
                return true;
            }
        }
        if (const auto fixed = fixed_chord_of(event)) {
            if (const auto& run = hooks.fixed[static_cast<std::size_t>(*fixed)]) {
                run(press.value_or(KeyPress{}));
                return true;
            }
        }
    }
    if (press && run_shortcut_command(state, *press, alt_gr)) return true;
    if (press && handle_find_shortcut(state, *press, alt_gr)) return true;
    return hooks.typing_aids && hooks.typing_aids(event, alt_gr ? event.text() : typed_text_of_key(event));
}

bool handle_window_key_down(AppState& state, const QKeyEvent& event) {
    const auto press = key_press_from_event(event);
    if (!press) return false;
    const bool alt_gr = is_alt_gr_text(event);
    if (run_shortcut_command(state, *press, alt_gr)) return true;
    const bool ctrl_alt_only = press->ctrl && press->alt && !press->shift && !press->meta;
    const auto& incremental = key_dispatch(state).hooks.open_incremental_search;
    if (ctrl_alt_only && !alt_gr && press->key == "I" && incremental) {
        incremental();
        return true;
    }
    return handle_find_shortcut(state, *press, alt_gr);
}

void install_key_dispatch(AppState& state, QMainWindow& window) {
    KeyDispatchHooks& hooks = key_dispatch(state).hooks;
    hooks.fixed[static_cast<std::size_t>(FixedChord::zoom_in)] = [&state](const KeyPress&) {
        change_editor_zoom(state, ZoomKind::zoom_in);
    };
    hooks.fixed[static_cast<std::size_t>(FixedChord::zoom_out)] = [&state](const KeyPress&) {
        change_editor_zoom(state, ZoomKind::zoom_out);
    };
    hooks.fixed[static_cast<std::size_t>(FixedChord::zoom_restore)] = [&state](const KeyPress&) {
        change_editor_zoom(state, ZoomKind::restore);
    };
    hooks.fixed[static_cast<std::size_t>(FixedChord::add_caret_above)] = [&state](const KeyPress&) {
        add_caret_above_below(state, CaretDirection::above);
    };
    hooks.fixed[static_cast<std::size_t>(FixedChord::add_caret_below)] = [&state](const KeyPress&) {
        add_caret_above_below(state, CaretDirection::below);
    };

    register_handler(state, ShortcutCommand::toggle_full_screen,
                     [&state] { set_window_mode(state, WindowMode::full_screen); });
    register_handler(state, ShortcutCommand::toggle_post_it, [&state] { set_window_mode(state, WindowMode::post_it); });
    register_handler(state, ShortcutCommand::toggle_distraction_free,
                     [&state] { set_window_mode(state, WindowMode::distraction_free); });
    register_handler(state, ShortcutCommand::focus_other_view, [&state] { switch_editor_focus(state); });

    auto* editor_filter = new EditorKeyFilter(state, &window);
    DocumentViewStore& store = state.document_views();
    for (const auto& [id, parts] : store.parts()) {
        for (const auto& view : parts.views) {
            if (!view) continue;
            remove_editing_bindings(*view);
            view->installEventFilter(editor_filter);
        }
    }
    store.prepare_view = [previous = std::move(store.prepare_view), editor_filter](EditorView& view) {
        if (previous) previous(view);
        remove_editing_bindings(view);
        view.installEventFilter(editor_filter);
    };
    window.installEventFilter(new WindowKeyFilter(state, &window));
}

}  // namespace quillmark::app
