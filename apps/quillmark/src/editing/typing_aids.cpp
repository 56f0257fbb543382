/*
 * Turns a key press into an edit when the core has one to offer, and otherwise leaves the key to
 * whatever handles it next. The installed handler tries Enter first and typed text second. Both
 * paths look up an editor that may be written to, hand its text and selection to a core function,
 * and pass a non-empty result to the edit applier. The boolean that travels back through these
 * calls decides whether the key counts as used.
 */
#include "editing/typing_aids.hpp"

#include <QKeyEvent>

#include <Qsci/qsciscintillabase.h>

#include <string>

#include "commands/key_press.hpp"
#include "editing/completion_commands.hpp"
#include "editing/editor_popups.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_indentation.hpp"
#include "quillmark/editing/auto_indent.hpp"
#include "quillmark/editing/auto_pairs.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The active editor when an aid may write into it: a writable view in insert mode.
std::optional<ActiveEditor> typing_editor(DocumentAccess documents) {
    auto active = active_editor(documents);
    if (!active || active->view == nullptr) return std::nullopt;
    EditorView& view = *active->view;
    // In overtype mode a typed character replaces the one after the caret, which does not fit with
    // inserting a partner or indentation, so the aids stand back there as they do in a read-only
    // view.
    if (view.SendScintilla(Sci::SCI_GETREADONLY) != 0 || view.SendScintilla(Sci::SCI_GETOVERTYPE) != 0)
        return std::nullopt;
    return active;
}

bool apply_aid(DocumentAccess documents, const ActiveEditor& active, const EditResult& outcome) {
    // An empty outcome means the core has nothing to add; false then leaves the key to be handled
    // as ordinary typing.
    if (!outcome) return false;
    apply_edit_outcome(documents, active, *outcome);
    return true;
}

bool plain_enter(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    // Shift and the keypad flag are masked out, so Shift+Enter and the numeric keypad's Enter
    // count as plain, while Ctrl, Alt or Meta stays in `held` and rules the key out.
    const Qt::KeyboardModifiers held = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return held == Qt::NoModifier && !is_alt_gr_text(event);
}

}  // namespace

bool indent_on_enter(EditorAccess editor) {
    const Settings& settings = editor.settings;
    const AutoIndentMode mode = settings.indentation.auto_indent_mode;
    if (mode == AutoIndentMode::none) return false;
    const auto active = typing_editor(editor);
    if (!active) return false;
    const IndentStyle style = editor_indentation_for(editor, *active->view);
    const Rope text = active->buffer->rope();
    return apply_aid(editor, *active,
                     auto_indent_on_enter(TextSource(text), editor_selection(*active->view), style,
                                          mode == AutoIndentMode::advanced ? IndentMode::advanced : IndentMode::basic));
}

bool insert_typed_pair(DocumentAccess documents, const Settings& settings, std::string_view typed) {
    if (typed.empty()) return false;
    const auto active = typing_editor(documents);
    if (!active) return false;
    const DocumentEntry* entry = documents.store.find_document_entry(active->id);
    const DocumentWindowParts* parts = documents.views.find(active->id);
    if (entry == nullptr || parts == nullptr) return false;
    const auto& user_language = parts->styling.requests.user_language;
    // Path and user language are both optional here, so an unsaved document or one with a built-in
    // language still gets a markup kind.
    const MarkupKind markup = active_markup_kind(
        entry->path, user_language ? std::optional<std::string_view>(user_language->name) : std::nullopt);
    const Rope text = active->buffer->rope();
    return apply_aid(
        documents, *active,
        auto_close_markup_tag(TextSource(text), editor_selection(*active->view), typed, settings.auto_insert, markup));
}

EventSubscription install_typing_aids(AppState& state) {
    // The handler keeps a reference to `state`, so `state` must outlive the returned subscription.
    return state.editor_keys.take(EditorKeyStep::typing_aids, [&state](const EditorKey& key) {
        if (plain_enter(key.event) && indent_on_enter(state)) {
            close_editor_popups(state);
            return true;
        }
        if (!key.typed.empty() && insert_typed_pair(state, state.handles.settings.settings, key.typed)) {
            // An open completion list belongs to the text before this edit, so it is closed before
            // completion is updated for the new text.
            if (completion_commands(state).completion_popup.peek())
                completion_commands(state).completion_popup.set(std::nullopt);
            update_automatic_completion(state, true);
            return true;
        }
        return false;
    });
}

}  // namespace quillmark::app
