// The window half of Find, Replace and Mark in open documents: the commands the Find dialog's
// buttons, the Search menu and the keys run, over the dialog's cells and the open documents. The
// core plans every search and edit as a value; here each edit is applied to the editor as one undo
// step, each match is revealed, and the status text is set. Whole-document searches of large
// documents run on the search worker and are applied only while still current. Window thread only.
#pragma once

#include <QMenu>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/search/find_checkpoints.hpp"
#include "search/find_access.hpp"
#include "search/find_signals.hpp"
#include "search/find_worker.hpp"
#include "search/search_results_panel.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class FileSearchRuns;

// What the search commands keep between runs besides the cells.
class FindSession {
public:
    // Makes the file search's part with the session (file_search_commands.cpp).
    explicit FindSession(AppState& state);
    // The Find dialog's, the search commands' and the Incremental Search bar's cells.
    FindSignals cells;
    FindWorker worker;
    // Documents larger than this are searched on the worker.
    std::size_t async_limit = 1'048'576;
    std::uint64_t command_generation = 0;
    std::uint64_t counter_generation = 0;
    // The counter of the last (document, revision, query, last match) it was computed for.
    struct CounterKey {
        DocumentId document = 0;
        std::uint64_t revision = 0;
        FindDialogValues values;
        std::optional<LastSearchMatch> last;
        friend bool operator==(const CounterKey&, const CounterKey&) = default;
    };
    std::optional<CounterKey> counter_key;
    // The last match Find revealed with its place and the count, for the query and text it was
    // found in: the next Find Next continues from it without counting again.
    struct FoundMatch {
        CounterKey key;
        std::size_t index = 0;
        std::size_t count = 0;
    };
    std::optional<FoundMatch> last_found;
    // Where the matches of a literal query stand in a document at one revision (the key's `last`
    // unused): any later Find of the same query there starts from the checkpoint before its
    // position and counts on from its place, instead of counting from the top.
    struct IndexedMatches {
        CounterKey key;
        std::shared_ptr<const MatchCheckpoints> checkpoints;
    };
    std::optional<IndexedMatches> match_checkpoints;

    // The Incremental Search bar: what it searches from, what it shows, and what was applied.
    struct IncrementalApplied {
        std::string query;
        DocumentId document = 0;
        std::uint64_t revision = 0;
        SearchOptions options;
    };
    std::uint64_t incremental_generation = 0;
    std::optional<std::pair<DocumentId, std::size_t>> incremental_origin;
    IncrementalMatches incremental_matches;
    std::optional<IncrementalApplied> incremental_applied;

    // What the smart highlights were last computed for: a caret or focus change that keeps the
    // same selection does not scan the document again.
    struct SmartHighlightKey {
        DocumentId document = 0;
        std::uint64_t revision = 0;
        std::optional<std::pair<std::size_t, std::size_t>> selection;
        bool enabled = false, match_case = false, whole_word = false;
        friend bool operator==(const SmartHighlightKey&, const SmartHighlightKey&) = default;
    };
    std::optional<SmartHighlightKey> smart_highlight_key;

    // The Search Results panel's content, rows and selection.
    SearchResultsPanelModel results;
    // The file search or replacement in flight and its event stream (the stream starts with the
    // file search commands).
    std::shared_ptr<FileSearchRuns> file_runs;
};

[[nodiscard]] FindSession& find_session(AppState& state);
// Built by the shell before the search commands are installed; starts the search worker.
void build_find_session(AppState& state);
[[nodiscard]] FindSignals& find_cells(AppState& state);
// The dialog's current values, without subscribing.
[[nodiscard]] FindDialogValues find_dialog_values(const FindSignals& cells);
// The values a search's outcome depends on (the replacement and the command-only options cleared).
[[nodiscard]] FindDialogValues search_key_values(FindDialogValues values);

// The active editor's single non-empty selection.
struct SelectionRange {
    DocumentId document = 0;
    std::size_t anchor = 0;
    std::size_t active = 0;
    std::uint64_t revision = 0;
    [[nodiscard]] std::size_t start() const { return std::min(anchor, active); }
    [[nodiscard]] std::size_t end() const { return std::max(anchor, active); }
};
[[nodiscard]] std::optional<SelectionRange> active_selection_range(DocumentAccess documents);
// The characters between two offsets of an open document, in either order; 0 when the document is
// not open or an offset is past its end or inside a character.
[[nodiscard]] std::size_t document_range_char_count(DocumentViewStore& views, DocumentId document, std::size_t start,
                                                    std::size_t end);

void remember_search_terms(FindAccess search, bool include_replace);
// The dialog's query and options as the results record them, with the producer's scope.
[[nodiscard]] SearchResultsQuery make_search_request(const FindSignals& cells, std::string scope);
// Selects the range in the document's editor, bringing its tab forward, and makes it the match
// from which the next Find continues.
void reveal_document_range(FindAccess search, const LastSearchMatch& match);

void find_in_document(FindAccess search, SearchDirection direction, bool restart);
// The dialog's Find Next: backwards with Backward direction, except in regular-expression mode.
void find_next_from_dialog(FindAccess search);
void search_selected_text(EditorAccess editor, FindAccess search, SearchDirection direction, bool volatile_search);
void count_matches(FindAccess search);
// Find All in the active document (or its selection) or in every open document, into the Search
// Results panel.
void find_all_in_documents(FindAccess search, bool all_documents);
void mark_all_matches(FindAccess search);
// Clear all marks: the active document's bookmarks go, and the Search Results panel hides.
void clear_all_marks(DocumentAccess documents);
void copy_marked_lines(DocumentAccess documents);
void replace_current_match(EditorAccess editor, SyntaxAccess syntax, FindAccess search);
void replace_all_in_document(EditorAccess editor, SyntaxAccess syntax, FindAccess search);
void replace_all_in_open_documents(SyntaxAccess syntax, FindAccess search);

// Recomputes the counter beside Find what (on the worker for large documents, 90 ms after the
// last change, keeping its last text meanwhile).
void refresh_match_counter(FindAccess find);

void open_find_dialog(AppState& state, FindDialogTab tab);
void close_find_dialog(FindAccess search);
void toggle_find_dialog(AppState& state);
void switch_find_dialog_tab(FindAccess search, FindDialogTab tab);

// Wires the keys, the shortcut commands, the toolbar's Find button and the Search menu.
void install_find_commands(AppState& state);

}  // namespace quillmark::app
