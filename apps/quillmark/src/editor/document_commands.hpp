// The window half of the documents: creating a document with its editor buffer, the change
// handler that keeps history, dirty flag and status in step with every edit, the active-editor
// helpers, bringing a tab to the front, stepping through tabs and closing tabs. Every command
// reads and writes the split layout and the document manager and reports with `set_status_text`. Window thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "editor/editor_access.hpp"
#include "editor/editor_buffer.hpp"
#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class EditorView;

// Creates a document from its content, gives it an editor buffer and a tab in the active view,
// and makes it the active document, or with `behind_active` puts its tab behind the active one
// (no editor view is built for it until it is shown). Fails only with "document ID overflow".
[[nodiscard]] std::expected<DocumentId, std::string> add_document_entry(
    EditorAccess editor, DocumentContent content, bool dirty = false, std::uint8_t tab_color = no_tab_color,
    std::optional<std::string> language_override = std::nullopt, UntitledDocumentMetadata untitled = {},
    bool behind_active = false);

// An empty untitled document with the new-document preferences ("new 1", "new 2", ...).
[[nodiscard]] std::expected<DocumentId, std::string> new_untitled_document(EditorAccess editor);

// The New command: a new untitled document, reported as "New document".
void new_document_command(EditorAccess editor);

// Applies one change of a document's editor buffer: history revision (one per editing step), modified flag with
// "Modified" / "Back at the saved version".
void on_document_changed(EditorAccess editor, DocumentId id, const TextChange& change);

struct ActiveEditor {
    DocumentId id = 0;
    EditorBuffer* buffer = nullptr;
    EditorView* view = nullptr;
};

// The active document's buffer and its editor view in the active view, or none.
[[nodiscard]] std::optional<ActiveEditor> active_editor(DocumentAccess documents);
// The chosen user language's name, else the display name of the active document's language.
[[nodiscard]] std::optional<std::string> active_document_language_name(DocumentAccess documents);
// The active editor's caret line and its last line, both zero-based; none without an active editor.
struct CaretAndLastLine {
    std::int64_t caret_line = 0;
    std::int64_t last_line = 0;
};
[[nodiscard]] std::optional<CaretAndLastLine> active_caret_line_and_last_line(DocumentAccess documents);
// Runs the action on the active view's editor; nothing without one.
void run_on_active_editor(DocumentAccess documents, const std::function<void(EditorView&)>& action);
[[nodiscard]] bool is_large_document(EditorAccess editor, DocumentId id);
[[nodiscard]] bool document_is_read_only(DocumentAccess documents, DocumentId id);

// The active view's active tab becomes the active document (none when the view is empty).
void sync_active_document(DocumentAccess documents);

void touch_tab_history(DocumentAccess documents, DocumentId id);
// Clears the peek when it names exactly this tab; true when it did.
bool clear_tab_peek(DocumentAccess documents, SplitPane pane, DocumentId id);

void activate_document_tab(DocumentAccess documents, DocumentId id);
void activate_document_in_pane(DocumentAccess documents, SplitPane pane, DocumentId id);
// A click on a tab, a tab list row or a tab button: the document comes forward in the pane and
// its editor takes the keyboard focus at once, as after a keyboard switch, so that typing right
// after the click reaches it.
void activate_document_by_click(EditorAccess editor, SplitPane pane, DocumentId id);
void navigate_tabs(EditorAccess editor, SplitPane pane, TabNavigation kind, std::size_t index = 0);
void navigate_tabs_in_active_pane(EditorAccess editor, TabNavigation kind, std::size_t index = 0);

// Takes the document out of the window: peek, tab history, both views, editor views, the
// manager; the window always keeps one document. Reports "Document closed".
void remove_document_from_window(EditorAccess editor, DocumentId id);
// Takes the document's tab out of one view, the layout only; false when the view had no such tab.
bool remove_tab_from_pane(DocumentAccess documents, SplitPane pane, DocumentId id);

// Bumps the counter that every view listing documents or tabs follows.
void notify_document_state(DocumentAccess documents);

}  // namespace quillmark::app
