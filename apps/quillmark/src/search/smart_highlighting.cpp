/*
 * Turns the selection in the active editor into highlight spans on its document's syntax state,
 * and restyles the document when those spans changed. An effect bound to the main window reruns
 * this whenever the caret, active document, settings or editor revision signal changes. A key kept
 * in the find session ends a run early when its inputs equal those of the last one.
 */
#include "search/smart_highlighting.hpp"

#include <algorithm>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "search/find_window_commands.hpp"
#include "syntax/syntax_styling.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

}  // namespace

void apply_smart_highlighting_options(EditorAccess editor, SyntaxAccess syntax, FindSession& find) {
    const auto active = active_editor(editor);
    if (!active) return;
    DocumentWindowParts* parts = syntax.views.find(active->id);
    if (parts == nullptr) return;
    const Settings& settings = editor.settings;
    SmartHighlightOptions options{settings.highlighting.smart_enabled, settings.highlighting.smart_match_case,
                                  settings.highlighting.smart_whole_word};
    if (is_large_document(editor, active->id) && !settings.performance.allow_smart_highlighting) {
        options.enabled = false;
    }
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    QsciScintilla& view = *active->view;
    // Only a selection made in insert mode is highlighted: overtype is a modal editing mode.
    if (options.enabled && view.SendScintilla(Sci::SCI_GETOVERTYPE) == 0 &&
        view.SendScintilla(Sci::SCI_GETSELECTIONS) == 1) {
        const std::size_t anchor = document_offset(view, view.SendScintilla(Sci::SCI_GETANCHOR));
        const std::size_t caret = document_offset(view, view.SendScintilla(Sci::SCI_GETCURRENTPOS));
        // Stored low to high, so a backward selection with anchor 12 and caret 5 gives the pair 5,
        // 12. Equal ends are a bare caret and leave the selection empty.
        if (anchor != caret) selection = std::pair{std::min(anchor, caret), std::max(anchor, caret)};
    }
    const DocumentEntry* entry = syntax.store.find_document_entry(active->id);
    const FindSession::SmartHighlightKey key{active->id,         entry ? entry->text_revision : 0,
                                             selection,          options.enabled,
                                             options.match_case, options.whole_word};
    // The single key includes the document id and text revision, so switching documents
    // recomputes, and so does the same selection over a new revision of the text.
    auto& last = find.smart_highlight_key;
    if (last == key) return;
    last = key;
    DocumentSyntaxState& styling = parts->styling.syntax;
    const std::uint64_t before = styling.revision();
    styling.update_smart_highlights(TextSource(active->buffer->rope()), selection, options);
    // An update that leaves the styling revision unchanged costs no restyle.
    if (styling.revision() != before) restyle_document(syntax, active->id);
}

void install_smart_highlighting(AppState& state) {
    if (!state.main_window) return;
    bind_effect(*state.main_window, [&state] {
        (void)state.cells().caret_revision.get();
        (void)state.cells().active_document.get();
        (void)state.cells().settings_revision.get();
        (void)state.cells().editor_revision.get();
        apply_smart_highlighting_options(state, state, find_session(state));
    });
}

}  // namespace quillmark::app
