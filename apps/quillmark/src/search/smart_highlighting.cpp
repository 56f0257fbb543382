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

void apply_smart_highlighting_options(AppState& state) {
    const auto editor = active_editor(state);
    if (!editor) return;
    DocumentWindowParts* parts = state.document_views().find(editor->id);
    if (parts == nullptr) return;
    const Settings& settings = state.handles.settings.settings;
    SmartHighlightOptions options{settings.highlighting.smart_enabled, settings.highlighting.smart_match_case,
                                  settings.highlighting.smart_whole_word};
    if (is_large_document(state, editor->id) && !settings.performance.allow_smart_highlighting) {
        options.enabled = false;
    }
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    QsciScintilla& view = *editor->view;
    // Only a selection made in insert mode is highlighted: overtype is a modal editing mode.
    if (options.enabled && view.SendScintilla(Sci::SCI_GETOVERTYPE) == 0 &&
        view.SendScintilla(Sci::SCI_GETSELECTIONS) == 1) {
        const std::size_t anchor = document_offset(view, view.SendScintilla(Sci::SCI_GETANCHOR));
        const std::size_t caret = document_offset(view, view.SendScintilla(Sci::SCI_GETCURRENTPOS));
        if (anchor != caret) selection = std::pair{std::min(anchor, caret), std::max(anchor, caret)};
    }
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(editor->id);
    const FindSession::SmartHighlightKey key{editor->id,         entry ? entry->text_revision : 0,
                                             selection,          options.enabled,
                                             options.match_case, options.whole_word};
    auto& last = find_session(state).smart_highlight_key;
    if (last == key) return;
    last = key;
    DocumentSyntaxState& syntax = parts->styling.syntax;
    const std::uint64_t before = syntax.revision();
    syntax.update_smart_highlights(TextSource(editor->buffer->rope()), selection, options);
    if (syntax.revision() != before) restyle_document(state, editor->id);
}

void install_smart_highlighting(AppState& state) {
    if (!state.main_window) return;
    bind_effect(*state.main_window, [&state] {
        (void)state.cells().caret_revision.get();
        (void)state.cells().active_document.get();
        (void)state.cells().settings_revision.get();
        (void)state.cells().editor_revision.get();
        apply_smart_highlighting_options(state);
    });
}

}  // namespace quillmark::app
