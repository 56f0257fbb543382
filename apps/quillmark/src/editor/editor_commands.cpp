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

using Sci = QsciScintillaBase;

long send(QsciScintilla& editor, unsigned int message) { return editor.SendScintilla(message); }

enum class HistoryMove : std::uint8_t { back, forward };

// The history's view of the document's text: texts only, lengths first.
bool same_text(const Rope& a, const Rope& b) { return a.size() == b.size() && a == b; }

// Runs one of the editor's own undo (or redo) steps without recording it; false when the editor
// had none.
bool run_native_step(DocumentManager& manager, DocumentId id, EditorView& view, EditorBuffer& buffer,
                     HistoryMove move) {
    const bool back = move == HistoryMove::back;
    if (send(view, back ? Sci::SCI_CANUNDO : Sci::SCI_CANREDO) == 0) return false;
    if (DocumentEntry* entry = manager.find_document_entry(id)) entry->history_suspended = true;
    send(view, back ? Sci::SCI_UNDO : Sci::SCI_REDO);
    buffer.end_edit_step();
    if (DocumentEntry* entry = manager.find_document_entry(id)) entry->history_suspended = false;
    return true;
}

// Undo and redo move the history's cursor one revision; the editor's own undo steps are driven to
// follow it, as many as lead to the target (its count is the most), until the text is the
// target's. Then the target's encoding, line ending and modified state are put back, and its text
// too when no step of the editor leads to it. False when there is nothing to move to; when the
// editor's steps do not reach the target's text, the history starts again from the text they left.
bool move_through_history(EditorAccess editor, HistoryMove move) {
    DocumentManager& manager = editor.documents.store;
    DocumentViewStore& views = editor.documents.views;
    const std::optional<DocumentId> id = manager.active_id();
    // Changes the editor made but has not handed on yet are revisions of the history first.
    if (EditorBuffer* buffer = id ? views.buffer(*id) : nullptr) buffer->end_edit_step();
    const DocumentEntry* entry = id ? manager.find_document_entry(*id) : nullptr;
    if (entry == nullptr || entry->monitoring) return false;
    const DocumentHistory& history = entry->history;
    const std::uint64_t cursor = history.cursor();
    const HistoryRevision* target = nullptr;
    std::uint64_t steps = 0;
    if (move == HistoryMove::back) {
        const HistoryRevision* current = cursor > 0 ? history.revision_at(cursor) : nullptr;
        target = current != nullptr ? history.revision_at(cursor - 1) : nullptr;
        if (target != nullptr) steps = current->group;
    } else {
        target = history.revision_at(cursor + 1);
        if (target != nullptr) steps = target->group;
    }
    if (target == nullptr) return false;
    const Rope wanted = target->snapshot.text;
    if (steps > 0) {
        const SplitPane pane = editor.documents.cells.split_layout.peek().active_view;
        EditorView* view = views.view(*id, pane);
        EditorBuffer* buffer = views.buffer(*id);
        bool reached = false;
        for (std::uint64_t step = 0; view != nullptr && buffer != nullptr && step < steps; ++step) {
            if (!run_native_step(manager, *id, *view, *buffer, move)) break;
            if (same_text(buffer->rope(), wanted)) {
                reached = true;
                break;
            }
        }
        if (!reached) {
            reset_undo_history(editor, *id);
            return false;
        }
    }
    DocumentEntry* moved = manager.find_document_entry(*id);
    if (moved == nullptr) return false;
    const bool ok =
        move == HistoryMove::back ? moved->history.move_cursor_back() : moved->history.move_cursor_forward();
    const HistoryRevision* now = moved->history.current_revision();
    if (!ok || now == nullptr) {
        reset_undo_history(editor, *id);
        return false;
    }
    // The text is the target's already when the editor's steps led to it.
    replace_document_text(editor, *id, now->snapshot);
    return true;
}

// Runs the editor's own command; false when it had nothing to do.
bool run_on_editor(ShortcutCommand command, const ActiveEditor& active) {
    EditorView& view = *active.view;
    switch (command) {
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

bool guard_read_only_edit(EditorAccess editor, DocumentId id) {
    if (!document_is_read_only(editor, id)) return true;
    set_status_text(editor.documents.cells, std::string(read_only_refusal));
    refocus_active_editor(editor);
    return false;
}

std::optional<std::string> writable_editor_refusal(DocumentAccess documents) {
    const auto id = documents.store.active_id();
    if (!id) return "No active editor";
    if (document_is_read_only(documents, *id)) return std::string(read_only_refusal);
    return std::nullopt;
}

bool active_writable_editor(EditorAccess editor) {
    const auto id = editor.documents.store.active_id();
    if (!id) {
        set_status_text(editor.documents.cells, "No active editor");
        return false;
    }
    return guard_read_only_edit(editor, *id);
}

bool run_builtin_editor_command(EditorAccess editor, ShortcutCommand command, MacroRecording recording) {
    const std::string label = command_label(command);
    const bool builtin = command == ShortcutCommand::undo || command == ShortcutCommand::redo ||
                         command == ShortcutCommand::cut || command == ShortcutCommand::copy ||
                         command == ShortcutCommand::paste || command == ShortcutCommand::select_all;
    if (!builtin) {
        set_status_text(editor.documents.cells, label + " is not available");
        return false;
    }
    const bool history_command = command == ShortcutCommand::undo || command == ShortcutCommand::redo;
    bool done = false;
    if (history_command) {
        done =
            move_through_history(editor, command == ShortcutCommand::undo ? HistoryMove::back : HistoryMove::forward);
    } else {
        const auto active = active_editor(editor);
        if (!active) {
            set_status_text(editor.documents.cells, "No active editor");
            return false;
        }
        done = run_on_editor(command, *active);
        active->buffer->end_edit_step();
    }
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, done ? label : label + " is not available");
    if (done) {
        editor.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(command) - static_cast<int>(ShortcutCommand::undo)), recording);
    }
    return done;
}

void run_recorded_editor_command(EditorAccess editor, ShortcutCommand command) {
    (void)run_builtin_editor_command(editor, command, MacroRecording::record);
}

void reset_undo_history(DocumentAccess documents, DocumentId id) {
    DocumentManager& manager = documents.store;
    DocumentEntry* entry = manager.find_document_entry(id);
    EditorBuffer* buffer = documents.views.buffer(id);
    if (entry == nullptr || buffer == nullptr) return;
    HistorySnapshot current{buffer->rope(), entry->encoding, entry->line_ending};
    DocumentHistory& history = entry->history;
    if (current.size() > history.max_snapshot_bytes || current.size() > history.max_total_bytes) {
        (void)history.clear_history();
    } else {
        history.reset_history();
        history.push_history_revision({std::move(current), 0, RevisionKind::edit});
        history.set_cursor(0);
    }
    buffer->owner().SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    buffer->break_editing_step();
    (void)manager.set_document_dirty(id, history.history_has_unsaved_changes());
    notify_document_state(documents);
    set_status_text(documents.cells, "Undo history was reset after a native editor mismatch");
}

void install_editor_history(AppState& state) {
    state.handles.document_store.on_history_collapsed = [&state](DocumentId id) {
        EditorBuffer* buffer = state.document_views().buffer(id);
        if (buffer == nullptr) return;
        buffer->owner().SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        buffer->break_editing_step();
    };
}

void replace_document_text(EditorAccess editor, DocumentId id, HistorySnapshot snapshot) {
    DocumentManager& manager = editor.documents.store;
    EditorBuffer* buffer = editor.documents.views.buffer(id);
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
    // The sample the encoding was detected from belongs to the encoding that goes.
    if (entry->encoding != snapshot.encoding) entry->detection_report = metadata_detection_report();
    entry->encoding = snapshot.encoding;
    entry->line_ending = snapshot.line_ending;
    (void)manager.set_document_dirty(id, entry->history.history_has_unsaved_changes());
    notify_document_state(editor);
    editor.ports.recovery.snapshot_due(SnapshotDue::after_interval);
    editor.documents.cells.editor_state_trigger.update([](std::uint64_t& value) { ++value; });
}

}  // namespace quillmark::app
