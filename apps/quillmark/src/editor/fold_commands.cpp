/*
 * Changes which lines of a document are shown, by toggling folds and by hiding or revealing line
 * ranges. A command resolves its document and view, edits the syntax state in the document's
 * styling, and then refreshes the layout from that state and reports in the status text. When a
 * collapse would swallow the caret, the caret is first moved to the fold's start line and a flag
 * in the styling is raised; reveal_caret_fold consumes that flag, otherwise it would reopen the
 * fold just closed.
 */
#include "editor/fold_commands.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "editor/bookmark_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "quillmark/editing/gutter_marks.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

long send(QsciScintillaBase& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

// The active document in the active pane: its text, styling and view there.
struct FoldContext {
    DocumentId id = 0;
    EditorBuffer* buffer = nullptr;
    DocumentStyling* styling = nullptr;
    EditorView* view = nullptr;
};

// Empty when no editor is active or its document has no window parts. The pointers are borrowed
// from the open document and its views, so a context is meant for one command and must not be kept
// after it.
std::optional<FoldContext> active_fold_context(DocumentAccess documents) {
    const auto editor = active_editor(documents);
    if (!editor) return std::nullopt;
    DocumentWindowParts* parts = documents.views.find(editor->id);
    if (parts == nullptr) return std::nullopt;
    return FoldContext{editor->id, editor->buffer, &parts->styling, editor->view};
}

// Uses the caret of the main selection; further carets are ignored. The offset is clamped to 0
// through the text size, so line_of gets an offset inside the text even if the component's answer
// lies outside it.
std::size_t caret_offset(EditorView& view, const Rope& text) {
    const long main = send(view, Sci::SCI_GETMAINSELECTION);
    const long caret = send(view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main));
    return std::min(static_cast<std::size_t>(std::max(0l, caret)), text.size());
}

std::size_t caret_line(EditorView& view, const Rope& text) { return text.line_of(caret_offset(view, text)); }

// Replaces the selection with a bare caret and does not scroll, so a caller that wants the line in
// view calls scroll_to_caret after the refresh. The flag tells the next reveal_caret_fold to leave
// the folds alone.
void move_caret_to_line(const FoldContext& context, std::size_t line) {
    const std::size_t start = context.buffer->rope().line_start(line);
    send(*context.view, Sci::SCI_SETEMPTYSELECTION, start);
    context.styling->fold_reveal_suppressed = true;
}

// Call this after the syntax state has changed, since the layout is rebuilt from it. The counter
// goes up last, so its new value stands for a finished layout.
void refresh(DocumentAccess documents, DocumentId id) {
    refresh_document_layout(documents, id);
    documents.cells.editor_state_trigger.update([](std::uint64_t& count) { ++count; });
}

void scroll_to_caret(EditorView& view) { send(view, Sci::SCI_SCROLLCARET); }

std::string fold_status(const ToggledFold& fold) {
    return fmt::format("{} lines {}–{}", fold.collapsed ? "Collapsed" : "Expanded", fold.start_line + 1,
                       fold.end_line + 1);
}

bool fold_marker_click(DocumentAccess documents, const FoldContext& context, std::size_t line) {
    DocumentSyntaxState& syntax = context.styling->syntax;
    // The toggle can answer a region that starts above the given line, which toggle_fold_at_caret
    // relies on; this check limits a click to lines that have a fold state of their own.
    if (syntax.is_fold_collapsed_at(line) == FoldState::no_fold) return false;
    const std::optional<ToggledFold> fold = syntax.toggle_fold_at_line(line);
    if (!fold) return false;
    const std::size_t caret = caret_line(*context.view, context.buffer->rope());
    // The start line stays visible, so a caret there need not move. For a fold from 4 to 9, a
    // caret on 7 goes to 4, while one on 4 or 10 stays.
    if (fold->collapsed && fold->start_line < caret && caret <= fold->end_line) {
        move_caret_to_line(context, fold->start_line);
    }
    refresh(documents, context.id);
    set_status_text(documents.cells, fold_status(*fold));
    return true;
}

bool hidden_boundary_click(DocumentAccess documents, const FoldContext& context, std::size_t line) {
    DocumentSyntaxState& syntax = context.styling->syntax;
    const std::optional<LineRange> range = hidden_range_bounded_by(syntax, line);
    if (!range) return false;
    std::vector<LineRange> kept = syntax.hidden_ranges();
    std::erase(kept, *range);
    syntax.set_hidden_ranges(std::move(kept));
    refresh(documents, context.id);
    set_status_text(documents.cells, fmt::format("Revealed hidden lines {}–{}", range->first + 1, range->last + 1));
    return true;
}

}  // namespace

void toggle_fold_at_caret(EditorAccess editor) {
    const auto context = active_fold_context(editor);
    if (!context) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const std::size_t line = caret_line(*context->view, context->buffer->rope());
    const std::optional<ToggledFold> fold = context->styling->syntax.toggle_fold_at_line(line);
    if (!fold) {
        set_status_text(editor.documents.cells, "No foldable region at the caret");
        refocus_active_editor(editor);
        return;
    }
    // The region was looked up from the caret's own line, so testing the start is enough here;
    // fold_marker_click has to test both ends because the caret may be anywhere.
    if (fold->collapsed && line > fold->start_line) move_caret_to_line(*context, fold->start_line);
    refresh(editor, context->id);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, fold_status(*fold));
}

void collapse_all_folds(EditorAccess editor) {
    const auto context = active_fold_context(editor);
    if (!context) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    DocumentSyntaxState& syntax = context->styling->syntax;
    if (syntax.fold_regions().empty()) {
        set_status_text(editor.documents.cells, "The active document has no foldable regions");
        refocus_active_editor(editor);
        return;
    }
    const std::size_t collapsed = syntax.collapse_all_folds();
    const std::size_t line = caret_line(*context->view, context->buffer->rope());
    // The caret leaves for the first line of the outermost region that now hides it.
    std::optional<std::size_t> outermost;
    for (const FoldRegion& fold : syntax.fold_regions()) {
        if (fold.start_line < line && line <= fold.end_line && (!outermost || fold.start_line < *outermost)) {
            outermost = fold.start_line;
        }
    }
    if (outermost) move_caret_to_line(*context, *outermost);
    refresh(editor, context->id);
    scroll_to_caret(*context->view);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, fmt::format("Collapsed {} folds", collapsed));
}

// Silent variant: no status text, scrolling or focus change. An empty result means there is no
// active document, while 0 means nothing was collapsed, in which case the refresh is skipped.
std::optional<std::size_t> expand_all_folds(DocumentAccess documents) {
    const auto context = active_fold_context(documents);
    if (!context) return std::nullopt;
    const std::size_t expanded = context->styling->syntax.expand_all_folds();
    if (expanded > 0) refresh(documents, context->id);
    return expanded;
}

void expand_all_folds_command(EditorAccess editor) {
    const auto context = active_fold_context(editor);
    if (!context) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const std::size_t expanded = context->styling->syntax.expand_all_folds();
    refresh(editor, context->id);
    scroll_to_caret(*context->view);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells,
                    expanded == 0 ? std::string("No folds are collapsed") : fmt::format("Expanded {} folds", expanded));
}

void hide_selected_lines(EditorAccess editor) {
    const auto context = active_fold_context(editor);
    if (!context) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const Rope& text = context->buffer->rope();
    EditorView& view = *context->view;
    const long main = send(view, Sci::SCI_GETMAINSELECTION);
    const auto clamp = [&](long offset) {
        return std::min(static_cast<std::size_t>(std::max(0l, offset)), text.size());
    };
    const std::size_t caret = clamp(send(view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
    // Outside insert mode only the caret's line is hidden.
    const bool insert_mode = send(view, Sci::SCI_GETOVERTYPE) == 0;
    const std::size_t anchor =
        insert_mode ? clamp(send(view, Sci::SCI_GETSELECTIONNANCHOR, static_cast<unsigned long>(main))) : caret;
    const std::size_t first = text.line_of(std::min(anchor, caret));
    const std::size_t last = text.line_of(std::max(anchor, caret));
    const std::size_t line_count = text.line_count();
    if (line_count < 2) {
        set_status_text(editor.documents.cells, "The active document has no line that can be hidden");
        return;
    }
    if (first == 0 && last + 1 == line_count) {
        set_status_text(editor.documents.cells, "At least one line must remain visible");
        return;
    }
    DocumentSyntaxState& syntax = context->styling->syntax;
    const std::size_t before = syntax.hidden_line_count();
    std::vector<LineRange> ranges = syntax.hidden_ranges();
    ranges.push_back({first, last});
    // Merging comes before counting, or overlapping lines would count twice. With 3–5 hidden,
    // selecting 4–7 gives 3–7, five lines instead of three; selecting 4–5 leaves three, so the
    // command stops as already hidden.
    ranges = merge_line_ranges(std::move(ranges));
    std::size_t after = 0;
    for (const LineRange& range : ranges) after += range.last - range.first + 1;
    if (after == before) {
        set_status_text(editor.documents.cells, "The selected lines are already hidden");
        refocus_active_editor(editor);
        return;
    }
    syntax.set_hidden_ranges(std::move(ranges));
    refresh(editor, context->id);
    refocus_active_editor(editor);
    const std::size_t total = syntax.hidden_line_count();
    const std::string suffix = fmt::format(" · {} hidden line{} total", total, total == 1 ? "" : "s");
    if (first == last) {
        set_status_text(
            editor.documents.cells,
            fmt::format("Hidden line {} — click its green gutter boundary to reveal it{}", first + 1, suffix));
    } else {
        set_status_text(editor.documents.cells,
                        fmt::format("Hidden lines {}–{} — click a green gutter boundary to reveal them{}", first + 1,
                                    last + 1, suffix));
    }
}

// The clicked pane becomes active first, even if the click then turns out to hit nothing. The
// answer goes back to the marker layer: true swallows the mouse press, false lets it try another
// marker or pass the press on.
bool gutter_marker_click(DocumentAccess documents, DocumentId id, SplitPane pane, std::size_t line,
                         std::size_t line_start, GutterMarkerKind kind) {
    set_active_view(documents, pane);
    DocumentWindowParts* parts = documents.views.find(id);
    EditorView* view = documents.views.view(id, pane);
    if (parts == nullptr || view == nullptr) return false;
    const FoldContext context{id, parts->buffer.get(), &parts->styling, view};
    switch (kind) {
        case GutterMarkerKind::bookmark:
            return toggle_bookmark_at_line(documents, id, line, line_start);
        case GutterMarkerKind::fold:
            return fold_marker_click(documents, context, line);
        case GutterMarkerKind::hidden_block_boundary:
            return hidden_boundary_click(documents, context, line);
    }
    return false;
}

void reveal_caret_fold(DocumentAccess documents, EditorView& view) {
    DocumentWindowParts* parts = documents.views.find(view.document());
    if (parts == nullptr) return;
    DocumentStyling& styling = parts->styling;
    // A caret the program moved (a fold collapsing around it) stays where it was put, once.
    if (std::exchange(styling.fold_reveal_suppressed, false)) return;
    // The flag above is spent before this test, so it cannot linger and suppress a later reveal
    // when no fold is collapsed.
    if (styling.syntax.collapsed_folds().empty()) return;
    const std::size_t line = caret_line(view, parts->buffer->rope());
    // Zero means no collapsed fold hides the caret's line; returning here avoids a new layout and
    // a status message for ordinary caret moves.
    if (styling.syntax.expand_folds_hiding_position(line) == 0) return;
    refresh(documents, view.document());
    set_status_text(documents.cells, "Expanded fold to reveal the caret");
}

}  // namespace quillmark::app
