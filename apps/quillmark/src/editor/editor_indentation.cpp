/*
 * Works out the tab width, tab-or-space choice and auto-indent flag for a view from the current
 * settings and the language in its document's styling, then writes them into the view. Nothing is
 * cached here, so after a settings or language change the apply functions have to run again.
 */
#include "editor/editor_indentation.hpp"

#include "editor/document_views.hpp"
#include "quillmark/editing/auto_indent.hpp"

namespace quillmark::app {

IndentStyle editor_indentation_for(EditorAccess editor, EditorView& view) {
    const Settings& settings = editor.settings;
    std::optional<LanguageId> language;
    // A document without window parts leaves the language empty; the lookup below still runs.
    if (const DocumentWindowParts* parts = editor.documents.views.find(view.document()))
        language = parts->styling.syntax.document_language().language;
    return indentation_for_language(settings.editor, settings.indentation, language);
}

void apply_editor_indentation(EditorAccess editor, EditorView& view) {
    const Settings& settings = editor.settings;
    const IndentStyle style = editor_indentation_for(editor, view);
    view.setTabWidth(style.tab_width);
    view.setIndentationWidth(0);  // indentation steps follow the tab width
    view.setIndentationsUseTabs(!style.indent_with_spaces);
    view.setAutoIndent(settings.editor.auto_indent);
}

void apply_document_indentation(EditorAccess editor, DocumentId id) {
    DocumentWindowParts* parts = editor.documents.views.find(id);
    if (!parts) return;
    for (const auto& view : parts->views)
        if (view) apply_editor_indentation(editor, *view);
}

}  // namespace quillmark::app
