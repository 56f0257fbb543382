/*
 * Runs commands that concern the active document or the state of all open ones, and reports the
 * copy and read-only results as status text. Comment tokens are resolved from the document's
 * language first and then handed to the selection edit. A path is put on the clipboard before
 * anything is recorded, so a failed copy leaves no macro step.
 */
#include "editing/document_edit_commands.hpp"

#include "commands/key_press.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/editor_popups.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"

namespace quillmark::app {

// Gives empty tokens when there is no active document or it has no window parts. An attached
// user-defined language wins over the syntax's own, and its definition is passed along with the
// id.
CommentTokens active_comment_tokens(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.store.active_id();
    DocumentWindowParts* parts = id ? documents.views.find(*id) : nullptr;
    if (parts == nullptr) return {};
    const auto& user_language = parts->styling.requests.user_language;
    const LanguageId language =
        user_language ? LanguageId::user_defined : parts->styling.syntax.document_language().language;
    return comment_tokens_for(language, user_language ? &*user_language : nullptr);
}

void run_comment_command(EditorAccess editor, CommentCommandKind kind) {
    const CommentTokens tokens = active_comment_tokens(editor);
    (void)run_selection_edit(editor, "Comment commands require insert mode",
                             [kind, &tokens](const TextSource& text, const Selection& selection) {
                                 return plan_comment_command(text, selection, kind, tokens);
                             });
}

std::string_view path_copy_word(PathCopyKind kind) {
    switch (kind) {
        case PathCopyKind::file_name:
            return "file name";
        case PathCopyKind::directory:
            return "directory path";
        case PathCopyKind::full_path:
            break;
    }
    return "full file path";
}

// An empty result means success, so callers test for an error text.
std::optional<std::string> put_path_on_clipboard(EditingAccess editing, const std::string& text) {
    auto written = editing.clipboard_commands().clipboard->write_text(text);
    if (written) return std::nullopt;
    // The clipboard's own words: its refusal of an empty text, else the kind of its error.
    return written.error().kind == ClipboardReadError::Kind::too_large ? std::string("PayloadTooLarge")
                                                                       : written.error().message;
}

bool copy_active_document_path(EditingAccess editing, PathCopyKind kind, bool record) {
    const std::string word(path_copy_word(kind));
    AppSignals& cells = editing.editor.documents.cells;
    const DocumentEntry* entry = editing.editor.documents.store.active_document_entry();
    // No document, a document without a path and one with a remote origin all end in the same
    // message.
    const auto text = entry && entry->path && !entry->remote_origin ? path_copy_text(*entry->path, kind) : std::nullopt;
    if (!text) {
        set_status_text(cells, "Save the active document before copying its " + word);
        return false;
    }
    if (auto error = put_path_on_clipboard(editing, *text)) {
        set_status_text(cells, "Could not copy the active document's " + word + ": " + *error);
        return false;
    }
    set_status_text(cells, "Copied " + word + ": " + *text);
    if (record) {
        // Adding the kind's number to copy_full_path relies on the macro commands following the
        // order of PathCopyKind; reordering either enum would record the wrong command.
        editing.editor.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(MacroCommand::copy_full_path) + static_cast<int>(kind)),
            MacroRecording::record);
    }
    return true;
}

void set_read_only_for_all(AppState& state, bool on) {
    std::size_t changed = 0;
    std::size_t monitored = 0;
    for (DocumentEntry& entry : state.handles.document_store.documents()) {
        // Only switching off spares monitored documents. The test comes before the comparison
        // below, so they are never counted as changed.
        if (!on && entry.monitoring) {
            ++monitored;
            continue;
        }
        // Entries already in the wanted state are left out of the count: with three documents, one
        // of them read-only, switching on reports 2 documents.
        if (entry.read_only == on) continue;
        entry.read_only = on;
        ++changed;
    }
    // The boxes are closed and the views told once after the loop, even when no entry changed.
    close_editor_popups(state);
    notify_document_state(state);
    state.cells().editor_state_trigger.update([](std::uint64_t& value) { ++value; });
    refocus_active_editor(state);
    std::string text = std::string(on ? "Applied" : "Removed") + " read-only for " + std::to_string(changed) +
                       " document" + (changed == 1 ? "" : "s");
    if (monitored > 0) {
        text += "; " + std::to_string(monitored) + " monitored document" + (monitored == 1 ? "" : "s") +
                " stayed read-only";
    }
    if (!on && state.handles.read_only_policy == ReadOnlyPolicy::read_only_by_default)
        text += "; newly opened documents will still start read-only";
    set_status_text(state, std::move(text));
}

}  // namespace quillmark::app
