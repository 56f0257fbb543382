/*
 * Keeps a document's set of bookmarked line starts and brings the display in line with it. Toggle
 * and jump take the stored set through `bookmarked_line_starts` for the current text, work on the
 * result and store it back, while the gutter click edits the stored set directly. Two further
 * functions carry bookmarks across a line edit: the first works out the new line numbers before
 * the edit, the second turns them back into offsets afterwards. In between, bookmarks exist as
 * line numbers, because offsets would shift with the text.
 */
#include "editor/bookmark_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// A counter signal tells subscribers of a bookmark change, which leaves the text itself untouched.
void bump_editor_state(AppSignals& cells) {
    cells.editor_state_trigger.update([](std::uint64_t& count) { ++count; });
}

// The start of the caret's line in the active editor.
std::size_t caret_line_start(const ActiveEditor& editor) {
    const Rope& text = editor.buffer->rope();
    // With several carets, the one of the main selection decides the line.
    const long main = editor.view->SendScintilla(Sci::SCI_GETMAINSELECTION);
    const long caret = editor.view->SendScintilla(Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main));
    // The component's position is converted to an offset in the buffer's text and capped at its
    // end, so `line_of` is not asked about a place beyond the text.
    const std::size_t offset = std::min(editor.view->text_offset(caret), text.size());
    return text.line_start(text.line_of(offset));
}

// Expects the 1-based number shown to the user; both callers add 1 to a zero-based line.
std::string added_or_removed(bool added, std::size_t line_number) {
    return fmt::format("{} bookmark on line {}", added ? "Added" : "Removed", line_number);
}

}  // namespace

// The active editor and its document's window parts; reports "No active editor" when there is none.
std::optional<std::pair<ActiveEditor, DocumentWindowParts*>> editor_with_marks(DocumentAccess documents) {
    const auto editor = active_editor(documents);
    DocumentWindowParts* parts = editor ? documents.views.find(editor->id) : nullptr;
    if (!editor || parts == nullptr) {
        set_status_text(documents.cells, "No active editor");
        return std::nullopt;
    }
    // The parts pointer is borrowed from the view registry, so use the pair at once and do not
    // keep it past the document's removal.
    return std::pair{*editor, parts};
}

void toggle_bookmark(DocumentAccess documents) {
    const auto found = editor_with_marks(documents);
    if (!found) return;
    const auto& [editor, parts] = *found;
    const Rope& text = editor.buffer->rope();
    const std::size_t line_start = caret_line_start(editor);
    BookmarkSet bookmarks = bookmarked_line_starts(TextSource(text), parts->styling.bookmarks);
    // `insert` reports whether the offset was new. If it was already there, the line had a
    // bookmark and the toggle removes it.
    const bool added = bookmarks.insert(line_start).second;
    if (!added) bookmarks.erase(line_start);
    parts->styling.bookmarks = std::move(bookmarks);
    refresh_document_layout(documents, editor.id);
    bump_editor_state(documents.cells);
    set_status_text(documents.cells, added_or_removed(added, text.line_of(line_start) + 1));
}

void goto_bookmark(DocumentAccess documents, BookmarkDirection direction) {
    const auto found = editor_with_marks(documents);
    if (!found) return;
    const auto& [editor, parts] = *found;
    const Rope& text = editor.buffer->rope();
    BookmarkSet bookmarks = bookmarked_line_starts(TextSource(text), parts->styling.bookmarks);
    if (bookmarks.empty()) {
        set_status_text(documents.cells, "This document has no bookmarks");
        return;
    }
    // The check above leaves at least one bookmark, and the search wraps around, so there is a
    // target to dereference.
    const std::size_t target = *bookmark_target(bookmarks, caret_line_start(editor), direction);
    parts->styling.bookmarks = std::move(bookmarks);
    // One caret at the line's first character; other carets and selections go.
    editor.view->SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                               static_cast<unsigned long>(editor.view->component_position(target)));
    // Setting an empty selection does not scroll by itself, so the target is brought into view
    // separately.
    editor.view->SendScintilla(Sci::SCI_SCROLLCARET);
    set_status_text(documents.cells, fmt::format("Bookmark on line {}", text.line_of(target) + 1));
}

void clear_bookmarks(DocumentAccess documents) {
    const auto found = editor_with_marks(documents);
    if (!found) return;
    const auto& [editor, parts] = *found;
    // Counted before the set is emptied, since the message needs the number; with nothing to clear
    // it reads "Cleared 0 bookmarks".
    const std::size_t count = parts->styling.bookmarks.size();
    parts->styling.bookmarks.clear();
    refresh_document_layout(documents, editor.id);
    bump_editor_state(documents.cells);
    set_status_text(documents.cells, fmt::format("Cleared {} {}", count, count == 1 ? "bookmark" : "bookmarks"));
}

// Works on the given document, which need not be the active one, and returns false when it has no
// window parts. `line_start` is what gets stored and the zero-based `line` serves the message
// alone, so both must describe the same line.
bool toggle_bookmark_at_line(DocumentAccess documents, DocumentId id, std::size_t line, std::size_t line_start) {
    DocumentWindowParts* parts = documents.views.find(id);
    if (parts == nullptr) return false;
    BookmarkSet& bookmarks = parts->styling.bookmarks;
    const bool added = bookmarks.insert(line_start).second;
    if (!added) bookmarks.erase(line_start);
    refresh_document_layout(documents, id);
    bump_editor_state(documents.cells);
    set_status_text(documents.cells, added_or_removed(added, line + 1));
    return true;
}

// Call this before the edit is applied: the line numbers and the caret's line are read from the
// current text, and `map_bookmarked_lines` then adjusts them for `kind`. An unknown document or an
// empty set gives an empty list.
std::vector<std::size_t> bookmarked_lines_after_line_edit(DocumentAccess documents, DocumentId id, std::size_t caret,
                                                          LineEditKind kind) {
    const DocumentWindowParts* parts = documents.views.find(id);
    if (parts == nullptr || parts->styling.bookmarks.empty()) return {};
    const TextSource text(parts->buffer->rope());
    const std::size_t caret_line = text.line_of(std::min(caret, text.size())) + 1;
    return map_bookmarked_lines(bookmarked_line_numbers(text, parts->styling.bookmarks), caret_line, kind);
}

void restore_bookmarked_lines(DocumentAccess documents, DocumentId id, const std::vector<std::size_t>& lines) {
    DocumentWindowParts* parts = documents.views.find(id);
    if (parts == nullptr) return;
    // The numbers become offsets again in the text as it stands now, so the line edit must already
    // be in the buffer.
    BookmarkSet bookmarks = bookmarks_from_line_numbers(TextSource(parts->buffer->rope()), lines);
    // An unchanged set needs no layout refresh.
    if (bookmarks == parts->styling.bookmarks) return;
    parts->styling.bookmarks = std::move(bookmarks);
    refresh_document_layout(documents, id);
}

}  // namespace quillmark::app
