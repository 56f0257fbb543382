/*
 * Builds the window title and the status bar texts for the active document. Both public functions
 * first read the signals they depend on, before any early return, so an effect that calls them is
 * subscribed whichever way they leave; a read whose value is discarded is there for that
 * subscription alone. They then look the document up by its id and fall back to texts without a
 * document when it is not found. The status function also asks the active pane's Scintilla view
 * for its selections, converts them to text offsets and has the caret summary count over the rope.
 */
#include "shell/status_cells.hpp"

#include <Qsci/qsciscintilla.h>

#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/panels/caret_summary.hpp"
#include "quillmark/startup/main_window_config.hpp"
#include "quillmark/ui/status_texts.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

LineEndingKind line_ending_kind(LineEnding ending) {
    switch (ending) {
        case LineEnding::cr_lf:
            return LineEndingKind::crlf;
        case LineEnding::cr:
            return LineEndingKind::cr;
        case LineEnding::lf:
            break;
    }
    // The LF case breaks out to here instead of returning inside the switch, so a value outside
    // the three enumerators still gets a defined result.
    return LineEndingKind::lf;
}

// The result points into the caller's string and copies nothing, so that optional has to stay
// alive and unchanged while the view is in use.
std::optional<std::string_view> suffix_view(const std::optional<std::string>& suffix) {
    if (!suffix) return std::nullopt;
    return *suffix;
}

// The numbers of the checked caret summary; a caret or range that no longer fits the text shows
// the start of the text without a selection rather than a guess.
DocumentStatus checked_document_status(const Rope& text, std::size_t caret, std::span<const CaretRange> ranges) {
    std::optional<CaretSelectionSummary> summary = normalize_selection_ranges(text, caret, ranges);
    // This second call, with caret 0 and no ranges, has to give a summary for every text, the
    // empty one included, because the result is dereferenced below without another test.
    if (!summary) summary = normalize_selection_ranges(text, 0, {});
    return DocumentStatus{summary->text_bytes,     summary->line_count,    summary->caret_line,
                          summary->caret_column,   summary->caret_offset,  summary->selection_count,
                          summary->selected_chars, summary->selected_bytes};
}

}  // namespace

std::string window_title_text(DocumentAccess documents, const Settings& settings) {
    AppSignals& cells = documents.cells;
    const std::optional<DocumentId> id = cells.active_document.get();
    (void)cells.editor_revision.get();
    (void)cells.settings_revision.get();
    const std::optional<std::string> suffix = cells.title_suffix.get();
    const DocumentManager& manager = documents.store;
    const DocumentEntry* entry = id ? manager.find_document_entry(*id) : nullptr;
    if (entry == nullptr) return base_window_title(suffix_view(suffix));
    const TitleName form = settings.misc.filename_only_title_bar ? TitleName::file_name_only : TitleName::full_path;
    // An index of 2 gives ordinal 3; an id without an index counts as 0 and gives 1.
    const std::uint64_t ordinal = manager.document_index(entry->id).value_or(0) + 1;
    const std::string name = title_bar_name(entry->remote_origin, entry->path, entry->untitled, ordinal, form);
    return document_window_title(name, entry->dirty, suffix_view(suffix));
}

StatusCellTexts status_cell_texts(DocumentAccess documents, const Settings& settings) {
    AppSignals& cells = documents.cells;
    const std::optional<DocumentId> id = cells.active_document.get();
    (void)cells.editor_revision.get();
    (void)cells.editor_state_trigger.get();
    (void)cells.syntax_revision.get();
    (void)cells.caret_revision.get();
    (void)cells.settings_revision.get();
    const SplitLayout layout = cells.split_layout.get();
    const std::string status_text = cells.status_text.get();

    StatusCellTexts texts;
    texts.right = status_right_cell(settings.editor.show_end_of_line, settings.editor.show_whitespace,
                                    settings.editor.word_wrap, cells.editor_zoom.get());
    const DocumentManager& manager = documents.store;
    const DocumentEntry* entry = id ? manager.find_document_entry(*id) : nullptr;
    // The store holds the text and file facts, the views hold the editor widgets and styling. The
    // code below needs both, so a document with just one of them is treated like no document.
    DocumentWindowParts* parts = id ? documents.views.find(*id) : nullptr;
    if (entry == nullptr || parts == nullptr) {
        texts.path = status_path_cell(std::nullopt);
        texts.main = status_main_cell(nullptr, status_text);
        // Without a document the tail is the bare status text, with no separator in front, unlike
        // the case below.
        texts.main_tail = status_text;
        return texts;
    }
    if (!status_text.empty()) texts.main_tail = std::string(status_separator) + status_text;
    const std::optional<std::string> shown_path =
        entry->path ? std::optional(display_path(*entry->path)) : std::nullopt;
    texts.path = status_path_cell(shown_path);

    const Rope& text = entry->text;
    std::size_t caret = 0;
    std::vector<CaretRange> ranges;
    StatusCellInputs inputs;
    // If the active pane has no view of this document, the caret stays 0 and the ranges stay
    // empty, so the numbers are those of the start of the text.
    if (EditorView* view = documents.views.view(*id, layout.active_view)) {
        const long count = view->SendScintilla(Sci::SCI_GETSELECTIONS);
        const long main = view->SendScintilla(Sci::SCI_GETMAINSELECTION);
        // With several selections the caret comes from the main one, which need not be the first.
        // Scintilla's positions pass through text_offset before they are used with the rope.
        caret = view->text_offset(view->SendScintilla(Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
        for (long i = 0; i < count; ++i) {
            const auto n = static_cast<unsigned long>(i);
            // Start and end come in ascending order whichever way the selection was made, which
            // anchor and caret would not.
            ranges.push_back({view->text_offset(view->SendScintilla(Sci::SCI_GETSELECTIONNSTART, n)),
                              view->text_offset(view->SendScintilla(Sci::SCI_GETSELECTIONNEND, n))});
        }
        inputs.carets = static_cast<std::size_t>(std::max(1l, count));
    }
    inputs.status = checked_document_status(text, caret, ranges);
    const DocumentLanguageSummary language = parts->styling.syntax.document_language();
    // A user-defined language takes precedence over the built-in one that the syntax state
    // reports.
    inputs.language = parts->styling.requests.user_language ? parts->styling.requests.user_language->name
                                                            : std::string(language_display_name(language.language));
    inputs.fold_regions = language.fold_count;
    inputs.collapsed_folds = language.collapsed_count;
    inputs.syntax_errors = language.has_syntax_errors;
    const std::vector<std::size_t> bookmarks(parts->styling.bookmarks.begin(), parts->styling.bookmarks.end());
    inputs.bookmark_lines = bookmark_line_count(text, bookmarks);
    if (layout.is_split()) inputs.split_active_view = static_cast<std::uint8_t>(layout.active_view);
    inputs.encoding = std::string(encoding_display_name(entry->encoding));
    inputs.line_ending = line_ending_kind(entry->line_ending);
    // Monitoring is tested first, so a monitored document that is also read-only is shown as
    // monitored.
    inputs.mode = entry->monitoring                             ? DocumentMode::monitoring
                  : document_is_read_only(documents, entry->id) ? DocumentMode::read_only
                                                                : DocumentMode::editable;
    inputs.open_documents = manager.documents().size();
    texts.main = status_main_cell(&inputs, status_text);
    return texts;
}

}  // namespace quillmark::app
