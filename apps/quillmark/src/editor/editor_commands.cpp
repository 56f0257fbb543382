#include "editor/editor_commands.hpp"

#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"

namespace quillmark::app {

namespace {

std::string command_label(ShortcutCommand command) {
    switch (command) {
        case ShortcutCommand::undo:
            return "Undo";
        case ShortcutCommand::redo:
            return "Redo";
        case ShortcutCommand::cut:
            return "Cut";
        case ShortcutCommand::copy:
            return "Copy";
        case ShortcutCommand::paste:
            return "Paste";
        case ShortcutCommand::select_all:
            return "Select all";
        default:
            return std::string(shortcut_commands[static_cast<std::size_t>(command)].label);
    }
}

long send(QsciScintilla& editor, unsigned int message) { return editor.SendScintilla(message); }

// Runs the editor's own command; false when it had nothing to do.
bool run_on_editor(AppState& state, ShortcutCommand command, const ActiveEditor& active) {
    EditorView& view = *active.view;
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(active.id);
    switch (command) {
        case ShortcutCommand::undo:
        case ShortcutCommand::redo: {
            if (!entry || entry->monitoring) return false;
            const bool undo = command == ShortcutCommand::undo;
            if (send(view, undo ? QsciScintillaBase::SCI_CANUNDO : QsciScintillaBase::SCI_CANREDO) == 0) return false;
            send(view, undo ? QsciScintillaBase::SCI_UNDO : QsciScintillaBase::SCI_REDO);
            return true;
        }
        case ShortcutCommand::cut:
            if (view.isReadOnly() || !view.hasSelectedText()) return false;
            view.cut();
            return true;
        case ShortcutCommand::copy:
            if (!view.hasSelectedText()) return false;
            view.copy();
            return true;
        case ShortcutCommand::paste:
            if (view.isReadOnly() || send(view, QsciScintillaBase::SCI_CANPASTE) == 0) return false;
            view.paste();
            return true;
        case ShortcutCommand::select_all:
            if (send(view, QsciScintillaBase::SCI_GETLENGTH) == 0) return false;
            view.selectAll(true);
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {

constexpr std::string_view read_only_refusal = "Read-only mode blocked that edit";

}  // namespace

bool guard_read_only_edit(AppState& state, DocumentId id) {
    if (!document_is_read_only(state, id)) return true;
    set_status_text(state, std::string(read_only_refusal));
    refocus_active_editor(state);
    return false;
}

std::optional<std::string> writable_editor_refusal(AppState& state) {
    const auto id = state.handles.document_store.active_id();
    if (!id) return "No active editor";
    if (document_is_read_only(state, *id)) return std::string(read_only_refusal);
    return std::nullopt;
}

bool active_writable_editor(AppState& state) {
    const auto id = state.handles.document_store.active_id();
    if (!id) {
        set_status_text(state, "No active editor");
        return false;
    }
    return guard_read_only_edit(state, *id);
}

bool run_builtin_editor_command(AppState& state, ShortcutCommand command) {
    const std::string label = command_label(command);
    const bool builtin = command == ShortcutCommand::undo || command == ShortcutCommand::redo ||
                         command == ShortcutCommand::cut || command == ShortcutCommand::copy ||
                         command == ShortcutCommand::paste || command == ShortcutCommand::select_all;
    if (!builtin) {
        set_status_text(state, label + " is not available");
        return false;
    }
    const auto active = active_editor(state);
    if (!active) {
        const bool history_command = command == ShortcutCommand::undo || command == ShortcutCommand::redo;
        if (!history_command) {
            set_status_text(state, "No active editor");
            return false;
        }
        refocus_active_editor(state);
        set_status_text(state, label + " is not available");
        return false;
    }
    const bool done = run_on_editor(state, command, *active);
    active->buffer->end_edit_step();
    refocus_active_editor(state);
    set_status_text(state, done ? label : label + " is not available");
    if (done) {
        state.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(command) - static_cast<int>(ShortcutCommand::undo)));
    }
    return done;
}

void replace_document_text(AppState& state, DocumentId id, HistorySnapshot snapshot) {
    DocumentManager& manager = state.handles.document_store;
    EditorBuffer* buffer = state.document_views().buffer(id);
    if (!manager.find_document_entry(id) || !buffer) return;
    // Compared as texts only: shared pieces of the two ropes are skipped.
    if (!revision_equals({buffer->rope(), snapshot.encoding, snapshot.line_ending}, snapshot)) {
        manager.find_document_entry(id)->history_suspended = true;
        const std::string text = snapshot.text.to_string();
        apply_document_edit(*buffer, {0, buffer->rope().size(), text});
        // The change handler may have run into a document that is gone meanwhile.
        if (DocumentEntry* entry = manager.find_document_entry(id)) entry->history_suspended = false;
    }
    DocumentEntry* entry = manager.find_document_entry(id);
    if (!entry) return;
    entry->encoding = snapshot.encoding;
    entry->line_ending = snapshot.line_ending;
    (void)manager.set_document_dirty(id, entry->history.history_has_unsaved_changes());
    notify_document_state(state);
}

}  // namespace quillmark::app
