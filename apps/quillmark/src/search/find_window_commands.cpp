/*
 * Carries out the dialog's commands on the open documents: finding, counting, marking, copying
 * marked lines, replacing, and keeping the match counter current. A search command compiles the
 * Find cells into a query, works on a snapshot of the text and reports through the status text.
 * Whole-document searches that may run on the worker take a new generation number, and a result
 * whose number is no longer the latest is dropped. Find and the counter share the last found match
 * and the match checkpoints, each stored under a key of document, revision and query values.
 * Replacements clear the last match, whose offsets would no longer fit the text.
 */
#include "search/find_window_commands.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "editor/bookmark_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/documents/popup_texts.hpp"
#include "quillmark/editing/bookmarks.hpp"
#include "quillmark/search/multi_edit.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

const DocumentEntry* entry_of(const DocumentManager& store, DocumentId id) { return store.find_document_entry(id); }

// Gives 0 for a document that is not in the store, so callers that must tell a closed document
// from one at revision 0 check the entry as well.
std::uint64_t revision_of(const DocumentManager& store, DocumentId id) {
    const DocumentEntry* entry = entry_of(store, id);
    return entry ? entry->text_revision : 0;
}

// The query of the dialog; reports an empty text with `empty_text` (none: silently) and an
// invalid one with its error, clearing the last match in both cases when asked.
std::optional<CompiledSearchQuery> dialog_query(FindAccess search, std::optional<std::string_view> empty_text,
                                                bool clear_last_match) {
    // The result has three outcomes: an error for an invalid query, a value holding nothing for an
    // empty text, and a value holding the compiled query. That is why it is tested and
    // dereferenced twice.
    auto query = build_find_query(find_dialog_values(search.session.cells));
    if (query && *query) return std::move(**query);
    // Only Find asks for this. Counting, marking and replacing pass false, so a mistyped query
    // there leaves the remembered match alone.
    if (clear_last_match) search.session.cells.last_search_match.set(std::nullopt);
    if (!query) {
        set_status_text(search.documents.cells, query.error());
    } else if (empty_text) {
        set_status_text(search.documents.cells, std::string(*empty_text));
    }
    return std::nullopt;
}

// Replaces [start, end) of the document's text as one undo step and hands the change on.
void apply_document_edit(SyntaxAccess documents, DocumentId id, const DocumentEdit& edit) {
    // A document without a buffer is left as it is, and neither the announcement nor the revision
    // bump takes place.
    EditorBuffer* buffer = documents.views.buffer(id);
    if (buffer == nullptr) return;
    // The edit is announced before the buffer changes. Afterwards its start and end would refer to
    // text that has already been replaced.
    expect_batch_edit(documents, id, edit);
    apply_document_edit(*buffer, {edit.start, edit.end, edit.text});
    documents.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
}

// Collects the id, text, revision and read-only flag of each document that has a buffer. Replace
// All in open documents calls it twice, once to plan and once after its question to see whether
// the plan still fits.
std::vector<OpenDocumentText> open_document_texts(DocumentAccess open) {
    std::vector<OpenDocumentText> documents;
    for (const DocumentEntry& entry : open.store.documents()) {
        EditorBuffer* buffer = open.views.buffer(entry.id);
        // Documents without a buffer are left out, so the list can be shorter than the store's.
        if (buffer == nullptr) continue;
        documents.push_back({entry.id, buffer->rope(), entry.text_revision, document_is_read_only(open, entry.id)});
    }
    return documents;
}

// Runs a whole-document search now for a small text, on the worker for a large one.
template <class Search, class Apply>
void search_document(FindSession& session, const Rope& text, Search search, Apply apply) {
    // The limit is inclusive and measured in bytes: a text of exactly async_limit bytes is still
    // searched at once, and the result is applied before this function returns.
    if (text.size() <= session.async_limit) {
        apply(search(text));
        return;
    }
    // The job captures copies of the text, the search and the apply step, because the caller has
    // returned by the time it runs. Only the search belongs in the job's body; the apply step
    // touches cells and is handed back as a function to be run afterwards.
    session.worker.post(FindJobSlot::command, [text, search, apply]() -> std::function<void()> {
        auto result = search(text);
        return [apply, result = std::move(result)] { apply(result); };
    });
}

}  // namespace

// Dereferences the session pointer, so build_find_session must have run before the first
// FindAccess is made.
FindAccess::FindAccess(AppState& state)
    : session(*state.find_session),
      documents(state),
      handles(state.handles),
      window(state),
      files(state.file_commands.get()) {}

FindSession& find_session(AppState& state) { return *state.find_session; }

void build_find_session(AppState& state) { state.find_session = std::make_unique<FindSession>(state); }

FindSignals& find_cells(AppState& state) { return find_session(state).cells; }

// Resets the fields that the cache keys ignore. Two states that differ only in the replacement
// text or the direction give equal keys, so editing the replacement does not force a new count,
// while a change of match case does.
FindDialogValues search_key_values(FindDialogValues values) {
    values.replace_text.clear();
    values.backward_direction = values.in_selection = values.bookmark_line = false;
    return values;
}

FindDialogValues find_dialog_values(const FindSignals& cells) {
    return FindDialogValues{
        .find_text = cells.find_text.peek(),
        .replace_text = cells.replace_text.peek(),
        .mode = cells.search_mode.peek(),
        .match_case = cells.match_case.peek(),
        .whole_word = cells.whole_word.peek(),
        .wrap_around = cells.wrap_around.peek(),
        .backward_direction = cells.backward_direction.peek(),
        .dot_matches_newline = cells.dot_matches_newline.peek(),
        .in_selection = cells.in_selection.peek(),
        .bookmark_line = cells.bookmark_line.peek(),
    };
}

// Gives the active editor's selection as document offsets, or nothing when there is no editor,
// when there is more than one selection or when the selection is empty. Anchor and active keep
// their order, so a selection made backwards has anchor greater than active; the revision lets a
// holder notice later edits.
std::optional<SelectionRange> active_selection_range(DocumentAccess documents) {
    const auto editor = active_editor(documents);
    if (!editor) return std::nullopt;
    if (editor->view->SendScintilla(Sci::SCI_GETSELECTIONS) != 1) return std::nullopt;
    const std::size_t anchor = editor->view->text_offset(editor->view->SendScintilla(Sci::SCI_GETANCHOR));
    const std::size_t active = editor->view->text_offset(editor->view->SendScintilla(Sci::SCI_GETCURRENTPOS));
    if (anchor == active) return std::nullopt;
    return SelectionRange{editor->id, anchor, active, revision_of(documents.store, editor->id)};
}

// Counts characters, not bytes: a range over a two-byte "é" gives 1. The ends may come in either
// order. A missing buffer, an end past the text or an end inside a character gives 0, so the
// stretch passed to the counter is whole characters.
std::size_t document_range_char_count(DocumentViewStore& views, DocumentId document, std::size_t start,
                                      std::size_t end) {
    EditorBuffer* buffer = views.buffer(document);
    if (buffer == nullptr) return 0;
    if (end < start) std::swap(start, end);
    const TextSource text(buffer->rope());
    if (end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) return 0;
    return utf8_scalar_count(text.substr(start, end - start));
}

// Selects the match in the active pane, scrolls to it and records it as the last match. The match
// is recorded even if the pane has no view of the document.
void reveal_document_range(FindAccess search, const LastSearchMatch& match) {
    // The tab is switched before the pane and view are looked up, so that the selection lands in
    // the view the user is about to see.
    if (search.documents.store.active_id() != match.document) activate_document_tab(search.documents, match.document);
    const SplitPane pane = search.documents.cells.split_layout.peek().active_view;
    if (EditorView* view = search.documents.views.view(match.document, pane)) {
        const long start = view->component_position(match.start);
        const long end = view->component_position(match.end);
        // Scintilla takes the anchor first and the caret second, so the caret ends up behind the
        // match.
        view->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start), end);
        // The second position has priority when scrolling. For a match too long to fit in the
        // window, its start is the part that stays in view.
        view->SendScintilla(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(end), start);
        search.documents.cells.caret_revision.update([](std::uint64_t& revision) { ++revision; });
    }
    search.session.cells.last_search_match.set(match);
}

// Freezes the query for the results panel, so later changes in the dialog do not alter what a
// shown result says it searched for. The flags come from find_search_options and not straight from
// the cells, as that function settles which options apply.
SearchResultsQuery make_search_request(const FindSignals& cells, std::string scope) {
    const FindDialogValues values = find_dialog_values(cells);
    const SearchOptions options = find_search_options(values);
    return SearchResultsQuery{
        values.find_text, values.mode, options.match_case, options.whole_word, options.dot_matches_newline,
        std::move(scope)};
}

// Pushes the current texts onto the stored histories, then mirrors both into the cells and saves
// the settings.
void remember_search_terms(FindAccess search, bool include_replace) {
    FindSignals& cells = search.session.cells;
    SearchHistoryPreferences& history = search.handles.settings.settings.search_history;
    bool changed = push_search_history_entry(history.find, cells.find_text.peek(), false);
    // The push stands to the left of the "or" on purpose. With the operands swapped, a changed
    // find history would short-circuit the expression and the replacement text would not be
    // recorded.
    if (include_replace)
        changed = push_search_history_entry(history.replace, cells.replace_text.peek(), true) || changed;
    // Repeating a search with an unchanged history stops here, so pressing Find Next again and
    // again does not save the settings each time.
    if (!changed) return;
    cells.find_history.set(history.find);
    cells.replace_history.set(history.replace);
    persist_settings_and_report({search.handles, search.documents.cells});
}

// Finds the next or previous match and shows its place among all of them. It tries the cheapest
// source first: the match found last, then stored checkpoints, then a pass that makes new
// checkpoints, and last a plain search of the text. On a large text the result arrives later, so
// it is checked again before it is shown.
void find_in_document(FindAccess search, SearchDirection direction, bool restart) {
    remember_search_terms(search, false);
    auto query = dialog_query(search, "Enter text to find", true);
    if (!query) return;
    const auto id = search.documents.store.active_id();
    EditorBuffer* buffer = id ? search.documents.views.buffer(*id) : nullptr;
    if (buffer == nullptr) return;
    const Rope text = buffer->rope();
    const auto last = search.session.cells.last_search_match.peek();
    const std::size_t position = find_start_position(last, *id, text.size(), direction, restart);
    FindSession& session = search.session;
    // Taking a new number makes a search that is still running out of date, so of several quick
    // Finds only the latest may move the selection.
    const std::uint64_t generation = ++session.command_generation;
    const std::uint64_t revision = revision_of(search.documents.store, *id);
    // This key leaves the last match empty, since checkpoints depend on the text and the query but
    // not on where the user stands. The key of the found match below adds the match itself.
    const FindSession::CounterKey key{*id, revision, search_key_values(find_dialog_values(search.session.cells)),
                                      std::nullopt};
    // Continuing forward from the match Find revealed last: only the text after it is searched.
    std::optional<FindSession::FoundMatch> known;
    if (direction == SearchDirection::forward && !restart && last && session.last_found &&
        session.last_found->key == FindSession::CounterKey{key.document, key.revision, key.values, last}) {
        // Reusing the stored place demands the same document, revision, query values and last
        // match. If one of them differs, the stored index and count could belong to other text or
        // another query.
        known = session.last_found;
    }
    // Any other Find of a query already counted in this revision starts at the nearest checkpoint.
    std::shared_ptr<const MatchCheckpoints> checkpoints;
    if (session.match_checkpoints && session.match_checkpoints->key == key) {
        checkpoints = session.match_checkpoints->checkpoints;
    }
    struct Found {
        MatchTally tally;
        std::shared_ptr<const MatchCheckpoints> sampled;  // made by this search, else none
    };
    search_document(
        search.session, text,
        [query = std::move(*query), position, direction, known, checkpoints](const Rope& rope) {
            const Wrap wrap = query.wrap_around ? Wrap::yes : Wrap::no;
            const TextSource source(rope);
            Found found;
            std::optional<MatchTally> tally;
            // Passes on the index and count already known, so the total need not be worked out
            // again. It may give no tally, in which case the following steps take over.
            if (known) tally = next_literal_match(query, source, position, known->index, known->count, wrap);
            if (!tally && checkpoints) {
                tally = locate_adjacent_match_from(query, source, *checkpoints, position, direction, wrap);
            }
            if (!tally) {
                // One pass counts and samples; the match is then found from the nearest sample.
                if (auto sampled = sample_match_checkpoints(query, source)) {
                    // The new checkpoints travel back with the result and are not stored here,
                    // because this code may be running on the worker and the session belongs to
                    // the window thread.
                    found.sampled = std::make_shared<const MatchCheckpoints>(std::move(*sampled));
                    tally = locate_adjacent_match_from(query, source, *found.sampled, position, direction, wrap);
                }
            }
            // Reached without a tally when the query could not be sampled or placed from its
            // samples, so this search must work for each kind of query by itself.
            found.tally = tally ? *tally : locate_adjacent_match(query, source, position, direction, wrap);
            return found;
        },
        [search, generation, revision, key, document = *id](const Found& found) {
            FindSession& session = search.session;
            // A newer command has started, so this result is dropped without a message and the
            // newer one reports for itself.
            if (session.command_generation != generation) return;
            // The entry is checked separately because the revision of a closed document reads as
            // 0, which could equal the revision noted at the start. Offsets found in other text
            // would select the wrong characters.
            if (!entry_of(search.documents.store, document) ||
                revision_of(search.documents.store, document) != revision) {
                set_status_text(search.documents.cells, "Search result dropped: the document changed");
                return;
            }
            // Stored only after the revision check has passed, and even when there was no match,
            // so the next Find or count of the same query can start from the checkpoints.
            if (found.sampled) session.match_checkpoints = FindSession::IndexedMatches{key, found.sampled};
            const MatchTally& tally = found.tally;
            if (!tally.match) {
                // Both records of a match are cleared together. A stale one would let a later Find
                // continue from a match that this query does not have.
                session.last_found.reset();
                search.session.cells.last_search_match.set(std::nullopt);
                set_status_text(search.documents.cells, "No matches");
                return;
            }
            const LastSearchMatch found_match{document, tally.match->start, tally.match->end};
            // Kept before the match is revealed: the counter that follows it reads its place here.
            session.last_found = FindSession::FoundMatch{
                {key.document, key.revision, key.values, found_match}, tally.index, tally.count};
            reveal_document_range(search, found_match);
            set_status_text(search.documents.cells, fmt::format("Match {} of {}", tally.index, tally.count));
        });
}

// The backward option counts only outside regex mode. In regex mode the search goes forward even
// if the option is still set in its cell.
void find_next_from_dialog(FindAccess search) {
    const FindSignals& cells = search.session.cells;
    const bool backward = cells.backward_direction.peek() && cells.search_mode.peek() != SearchMode::regex;
    find_in_document(search, backward ? SearchDirection::backward : SearchDirection::forward, false);
}

// Searches for the selected text, or for the word at the caret. The persistent form puts the word
// in the Find cells and goes through find_in_document; the volatile form searches directly and
// leaves the Find cells as they were.
void search_selected_text(EditorAccess editor, FindAccess search, SearchDirection direction, bool volatile_search) {
    const auto target =
        editor_for_selection_edit(editor, "Selection search requires insert mode", EditAccess::selection_only);
    if (!target) return;
    QsciScintilla& view = *target->view;
    if (view.SendScintilla(Sci::SCI_GETSELECTIONS) < 1) {
        set_status_text(search.documents.cells, "Select text or place the caret in a word");
        return;
    }
    const std::size_t anchor = document_offset(view, view.SendScintilla(Sci::SCI_GETANCHOR));
    const std::size_t active = document_offset(view, view.SendScintilla(Sci::SCI_GETCURRENTPOS));
    const Rope text = target->buffer->rope();
    // Takes both ends, so a bare caret, where anchor and active are equal, can still be widened to
    // the word around it. Failure gives an error whose text goes to the status.
    const auto range = word_range_at(TextSource(text), anchor, active);
    if (!range) {
        set_status_text(search.documents.cells, word_selection_error_text(range.error()));
        refocus_active_editor(search.window.focus);
        return;
    }
    const std::string word = TextSource(text).substr(range->start, range->end - range->start);
    FindSignals& cells = search.session.cells;
    if (!volatile_search) {
        // Changed as one batch, so that no watcher sees the new text with the old mode or match.
        // The mode becomes normal because the word is literal text, and the word's own range
        // becomes the last match, so the Find below goes on from there.
        batch([&] {
            cells.find_text.set(word);
            cells.search_mode.set(SearchMode::normal);
            cells.last_search_match.set(LastSearchMatch{target->id, range->start, range->end});
        });
        find_in_document(search, direction, false);
        refocus_active_editor(search.window.focus);
        return;
    }
    const CompiledSearchQuery query = compile_literal_query(word, false, false);
    // Starts on the far side of the word, so that the selected occurrence is not found first. For
    // a word at 10 to 14, a forward search starts at 14 and a backward one at 10. Wrapping is on,
    // so a word that occurs once is found again at its own place.
    const std::size_t position = direction == SearchDirection::forward ? range->end : range->start;
    const MatchTally tally = locate_adjacent_match(query, TextSource(text), position, direction, Wrap::yes);
    if (!tally.match) {
        set_status_text(search.documents.cells, "No matches");
        return;
    }
    // The persistent Find continues from where it was: only the selection moves.
    const auto remembered = cells.last_search_match.peek();
    reveal_document_range(search, LastSearchMatch{target->id, tally.match->start, tally.match->end});
    // Revealing has just overwritten this cell, so the restore has to come after it.
    cells.last_search_match.set(remembered);
    set_status_text(
        search.documents.cells,
        fmt::format("Volatile match {} of {} \u2014 persistent Find query unchanged", tally.index, tally.count));
    refocus_active_editor(search.window.focus);
}

// Reports the number of matches without moving the selection or touching the last match. With the
// selection option on, it counts only inside the selection and does so at once.
void count_matches(FindAccess search) {
    remember_search_terms(search, false);
    auto query = dialog_query(search, "Enter text to count", false);
    if (!query) return;
    const auto editor = active_editor(search.documents);
    if (!editor) {
        set_status_text(search.documents.cells, "No active editor");
        return;
    }
    const Rope text = editor->buffer->rope();
    if (search.session.cells.in_selection.peek()) {
        const auto selection = active_selection_range(search.documents);
        if (!selection) {
            set_status_text(search.documents.cells, "Select text before counting in selection");
            return;
        }
        // Selection offsets are put in order first, as the count expects a start before its end. A
        // range count can fail, and then its error text becomes the status.
        const auto count = count_matches_in_range(*query, TextSource(text), selection->start(), selection->end());
        set_status_text(search.documents.cells, count ? count_status_text(*count, true) : count.error());
        return;
    }
    // Find, Count and Find All share this number, so starting a count also discards a Find that
    // has not finished.
    const std::uint64_t generation = ++search.session.command_generation;
    search_document(
        search.session, text,
        [query = std::move(*query)](const Rope& rope) { return tally_matches(query, TextSource(rope)); },
        [search, generation](const MatchTally& tally) {
            if (search.session.command_generation != generation) return;
            set_status_text(search.documents.cells, count_status_text(tally.count, false));
        });
}

namespace {

// Find All with its status text; Mark All shows its own text instead once the results are in.
void find_all(FindAccess search, bool all_documents, std::optional<std::string> status_instead) {
    auto query = dialog_query(search, "Enter text to find", false);
    if (!query) return;
    const DocumentManager& store = search.documents.store;
    std::optional<SelectionRange> selection;
    // The selection option is ignored when all documents are searched, since a selection belongs
    // to the active one.
    const bool in_selection = !all_documents && search.session.cells.in_selection.peek();
    if (in_selection) {
        selection = active_selection_range(search.documents);
        if (!selection) {
            set_status_text(search.documents.cells, "Select text before finding all in selection");
            return;
        }
    }
    // Snapshots of the texts: the search runs off the window thread once they are large.
    std::vector<FindAllDocument> documents;
    std::size_t bytes = 0;
    std::uint64_t ordinal = 0;
    for (const DocumentEntry& entry : store.documents()) {
        // Counted before the skip, so the number is the document's place among all open ones. If
        // only the third document is searched it still gets ordinal 3, and its name is built the
        // same way in either case.
        ++ordinal;
        if (!all_documents && store.active_id() != entry.id) continue;
        documents.push_back(FindAllDocument{
            entry.id, document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal), entry.text});
        // The sizes are added up, because one job searches all the texts. Ten small documents can
        // together pass the limit and go to the worker.
        bytes += entry.text.size();
    }
    const std::size_t open = store.documents().size();
    const auto range = selection ? std::optional(std::pair(selection->start(), selection->end())) : std::nullopt;
    const bool one_per_line = search.handles.settings.settings.searching.one_result_per_line;
    const bool in_selected_text = selection.has_value();
    // The request as the dialog stands now; its scope names what was searched once it is known.
    SearchResultsQuery request = make_search_request(
        search.session.cells, selection ? std::string("current selection") : std::string("current document"));
    const std::uint64_t generation = ++search.session.command_generation;
    // Owns the query and the text snapshots, so the search does not depend on documents that are
    // edited or closed while it runs.
    auto hits = [query = std::move(*query), documents = std::move(documents), range, one_per_line] {
        return find_all_hits(query, documents, range, one_per_line);
    };
    // Mutable because it moves the request, the status text and the hits out of its captures. It
    // may therefore be called only once.
    auto show = [search, generation, all_documents, open, in_selected_text, request = std::move(request),
                 status_instead = std::move(status_instead)](std::expected<FindAllHits, SearchError> found) mutable {
        if (search.session.command_generation != generation) return;
        // After Mark All, the marking has already been done, so its own text is shown even when
        // the listing fails.
        if (!found) {
            set_status_text(search.documents.cells,
                            status_instead ? std::move(*status_instead) : fmt_search_error(found.error()));
            return;
        }
        if (all_documents) {
            // The scope can be named only now, as it tells how many documents had hits. Hits in 2
            // of 5 open documents give "2 of 5 open documents".
            request.scope =
                fmt::format("{} of {} open {}", found->documents_with_hits, open, open == 1 ? "document" : "documents");
        }
        // Read before the hits are moved into the results below; afterwards their number would be
        // lost.
        const std::size_t count = found->hits.size();
        std::string title = fmt::format("Find All \u2014 {} in {}", matches_label(count), request.scope);
        show_search_results(search,
                            group_results_by_path(std::move(title), std::move(request), std::move(found->hits)));
        set_status_text(search.documents.cells, status_instead
                                                    ? std::move(*status_instead)
                                                    : fmt::format("Found {}{}", matches_label(count),
                                                                  in_selected_text ? " in selected text" : ""));
    };
    FindSession& session = search.session;
    if (bytes <= session.async_limit) {
        show(hits());
        return;
    }
    session.worker.post(FindJobSlot::command,
                        [hits = std::move(hits), show = std::move(show)]() mutable -> std::function<void()> {
                            // The search runs in the capture list: hits() is called while the
                            // returned function is being made, which is on the worker. Moving the
                            // call into that function's body would shift the whole search to
                            // wherever the result is shown.
                            return [show = std::move(show), found = hits()]() mutable { show(std::move(found)); };
                        });
}

}  // namespace

void find_all_in_documents(FindAccess search, bool all_documents) {
    remember_search_terms(search, false);
    find_all(search, all_documents, std::nullopt);
}

// Counts the matches, bookmarks their lines if that option is on, and then lists the matches
// through find_all. The count and the bookmarks are worked out at once, whatever the size of the
// text; only the listing may go to the worker.
void mark_all_matches(FindAccess search) {
    remember_search_terms(search, false);
    auto query = dialog_query(search, "Enter text to mark", false);
    if (!query) return;
    const auto found = editor_with_marks(search.documents);
    if (!found) return;
    const auto& [editor, parts] = *found;
    const Rope text = editor.buffer->rope();
    const TextSource source(text);
    const bool bookmark = search.session.cells.bookmark_line.peek();
    std::size_t count = 0;
    // Starts from the existing bookmarks, brought to line starts, so marking adds to them and does
    // not replace them.
    BookmarkSet bookmarks = bookmarked_line_starts(source, parts->styling.bookmarks);
    visit_all_matches(*query, source, [&](SearchMatch match) {
        ++count;
        // A match marks the line it begins on, even if it runs over several. Bookmarks are kept as
        // line starts in a set, so three matches on one line give one bookmark while the count
        // goes up by three.
        if (bookmark) bookmarks.insert(source.line_start(source.line_of(match.start)));
        return true;
    });
    // The layout is refreshed only if the set really changed. Marking the same text twice skips
    // the refresh the second time.
    if (bookmark && bookmarks != parts->styling.bookmarks) {
        parts->styling.bookmarks = std::move(bookmarks);
        refresh_document_layout(search.documents, editor.id);
        search.documents.cells.editor_state_trigger.update([](std::uint64_t& value) { ++value; });
    }
    find_all(search, false,
             fmt::format("Marked {}{}", matches_label(count), bookmark ? " and bookmarked matching lines" : ""));
}

// Also hides the search results, since Mark All lists its matches there as well as setting
// bookmarks.
void clear_all_marks(DocumentAccess documents) {
    clear_bookmarks(documents);
    set_search_results_visible(documents.cells, false);
}

// Copies the bookmarked lines in document order, joined by single line breaks, with no break after
// the last one.
void copy_marked_lines(DocumentAccess documents) {
    const auto found = editor_with_marks(documents);
    if (!found) return;
    const auto& [editor, parts] = *found;
    const Rope text = editor.buffer->rope();
    const TextSource source(text);
    const BookmarkSet lines = bookmarked_line_starts(source, parts->styling.bookmarks);
    if (lines.empty()) {
        set_status_text(documents.cells, "No marked lines to copy");
        return;
    }
    std::string copied;
    for (const std::size_t start : lines) {
        const std::size_t line = source.line_of(start);
        std::size_t end = source.line_start(line + 1);
        // Drops the line's own line feed, as the separator is added by the loop. The first test
        // keeps an empty range from stepping before its start, and the last line of a text may
        // have no line feed to drop.
        if (end > start && end <= source.size() && source.byte_at(end - 1) == '\n') --end;
        // Testing only for non-empty text would lose a blank first line. With a blank line and "b"
        // marked, the text is still empty at the second line, but the start differs from the first
        // one, so the result is a line break followed by "b".
        if (!copied.empty() || start != *lines.begin()) copied += '\n';
        copied += source.substr(start, end - start);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        set_status_text(documents.cells, "Could not copy marked text: no clipboard");
        return;
    }
    clipboard->setText(QString::fromStdString(copied));
    set_status_text(documents.cells,
                    fmt::format("Copied {} marked {}", lines.size(), lines.size() == 1 ? "line" : "lines"));
}

namespace {

// What the replace commands start from: the history pushed, a writable active editor and the query.
std::optional<std::pair<CompiledSearchQuery, ActiveEditor>> replace_target(EditorAccess editor, FindAccess search) {
    // The terms are remembered before the checks, so they enter the history even if the editor
    // turns out not to be writable.
    remember_search_terms(search, true);
    if (!active_writable_editor(editor)) return std::nullopt;
    // An empty find text ends the command without a message here, while an invalid query still
    // reports its error.
    auto query = dialog_query(search, std::nullopt, false);
    const auto active = active_editor(search.documents);
    if (!query || !active) return std::nullopt;
    return std::pair{std::move(*query), *active};
}

}  // namespace

// Replaces the last match if it is still one, otherwise looks for a match and leaves it selected.
// Pressing Replace thus first shows a match and then, on the next press, replaces it.
void replace_current_match(EditorAccess editor, SyntaxAccess syntax, FindAccess search) {
    const auto found = replace_target(editor, search);
    if (!found) return;
    const auto& [query, target] = *found;
    FindSignals& cells = search.session.cells;
    const auto last = cells.last_search_match.peek();
    // A match remembered from another document is passed over, as its offsets mean nothing in this
    // text.
    if (last && last->document == target.id) {
        const Rope text = target.buffer->rope();
        const auto edit =
            plan_replace_current(query, TextSource(text), {last->start, last->end}, cells.replace_text.peek());
        if (!edit) {
            set_status_text(search.documents.cells, edit.error());
            return;
        }
        // The plan can succeed and still hold no edit, when there is nothing to replace at the
        // remembered range. Control then falls through to the search below.
        if (*edit) {
            // Cleared before the edit, so that nothing reacting to the edit sees offsets from the
            // old text.
            cells.last_search_match.set(std::nullopt);
            apply_document_edit(syntax, target.id, **edit);
            set_status_text(search.documents.cells, "Replaced 1 match");
            return;
        }
    }
    const bool backward = cells.backward_direction.peek() && cells.search_mode.peek() != SearchMode::regex;
    find_in_document(search, backward ? SearchDirection::backward : SearchDirection::forward, true);
}

namespace {

// Gives the remembered scope only while it still fits: the same document is active, its revision
// has not moved on and both ends lie within the text. An edit of even one character makes the
// scope invalid, because its offsets may have shifted.
std::optional<ReplaceScope> valid_replace_scope(FindAccess search) {
    const auto scope = search.session.cells.replace_scope.peek();
    const auto active = search.documents.store.active_id();
    if (!scope || active != scope->document) return std::nullopt;
    const DocumentEntry* entry = entry_of(search.documents.store, scope->document);
    if (entry == nullptr || entry->text_revision != scope->revision) return std::nullopt;
    if (std::max(scope->anchor, scope->active) > entry->text.size()) return std::nullopt;
    return scope;
}

// Selects the range and remembers it as the scope under the document's present revision. It has to
// be called after the edit; with the earlier revision, the next Replace All in selection would be
// refused as changed.
void select_and_store_scope(FindAccess search, DocumentId id, std::size_t anchor, std::size_t active) {
    const SplitPane pane = search.documents.cells.split_layout.peek().active_view;
    if (EditorView* view = search.documents.views.view(id, pane)) {
        view->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(view->component_position(anchor)),
                            view->component_position(active));
    }
    search.session.cells.replace_scope.set(ReplaceScope{id, anchor, active, revision_of(search.documents.store, id)});
}

}  // namespace

// Replaces all matches in the document, or in the scope remembered when the Replace tab was
// chosen. The planned replacements are applied as a single edit, so one undo takes them all back.
// After a scoped run, the scope is stretched or shrunk to the new text so that the command can be
// repeated.
void replace_all_in_document(EditorAccess editor, SyntaxAccess syntax, FindAccess search) {
    const auto found = replace_target(editor, search);
    if (!found) return;
    const auto& [query, target] = *found;
    FindSignals& cells = search.session.cells;
    const Rope text = target.buffer->rope();
    if (!cells.in_selection.peek()) {
        const auto edit = plan_replace_all(query, TextSource(text), cells.replace_text.peek());
        if (!edit) return set_status_text(search.documents.cells, edit.error());
        if (!*edit) return set_status_text(search.documents.cells, "No matches to replace");
        cells.last_search_match.set(std::nullopt);
        apply_document_edit(syntax, target.id, **edit);
        set_status_text(search.documents.cells, fmt::format("Replaced {}", matches_label((*edit)->count)));
        return;
    }
    const auto scope = valid_replace_scope(search);
    if (!scope)
        return set_status_text(search.documents.cells, "Selection changed \u2014 select text and reopen Replace");
    if (scope->anchor == scope->active) {
        return set_status_text(search.documents.cells, "Select text before replacing in selection");
    }
    const std::size_t start = std::min(scope->anchor, scope->active), end = std::max(scope->anchor, scope->active);
    // The snapshot is checked as well as the store's entry, because the plan works on the buffer's
    // text and must not cut a character in two.
    if (end > text.size() || !is_char_boundary(TextSource(text), start) || !is_char_boundary(TextSource(text), end)) {
        return set_status_text(search.documents.cells, "The selected replacement scope is no longer valid");
    }
    const auto edit = plan_replace_all(query, TextSource(text), cells.replace_text.peek(), SearchMatch{start, end});
    if (!edit) return set_status_text(search.documents.cells, edit.error());
    if (!*edit) return set_status_text(search.documents.cells, "No matches to replace in selection");
    cells.last_search_match.set(std::nullopt);
    // The edit may cover less than the scope, so only its part is exchanged. For a scope of 10 to
    // 30 and an edit that puts 9 bytes in place of 12 to 18, the new length is 20 - 6 + 9 = 23,
    // and the scope becomes 10 to 33. The subtraction comes first and stays at or above zero
    // because the edit lies inside the scope.
    const std::size_t new_length = (end - start) - ((*edit)->end - (*edit)->start) + (*edit)->text.size();
    apply_document_edit(syntax, target.id, **edit);
    // Keeps the direction of the selection: a scope that was selected backwards has its caret at
    // the start again afterwards.
    const bool reversed = scope->anchor > scope->active;
    const std::size_t new_anchor = reversed ? start + new_length : start;
    const std::size_t new_active = reversed ? start : start + new_length;
    const DocumentId id = target.id;
    select_and_store_scope(search, id, new_anchor, new_active);
    // The editor may report its selection late; selecting again shortly after keeps the scope.
    editor.deferred.schedule(DeferredKind::replace_in_selection, [search, id, new_anchor, new_active] {
        // The user may have changed tabs before the timer fires. Selecting then would store a
        // scope for a document that is no longer the active one.
        if (search.documents.store.active_id() == id) select_and_store_scope(search, id, new_anchor, new_active);
    });
    set_status_text(search.documents.cells, fmt::format("Replaced {} in selection", matches_label((*edit)->count)));
}

// Plans the edits for all open documents first and applies them only when the whole plan stands.
// An error, a refusal or a change during the question therefore leaves each document as it was.
void replace_all_in_open_documents(SyntaxAccess syntax, FindAccess search) {
    remember_search_terms(search, true);
    auto query = dialog_query(search, "Enter text to replace", false);
    if (!query) return;
    // Read-only documents are in the list with their flag, so it is the plan, not this function,
    // that decides what happens to them.
    const std::vector<OpenDocumentText> documents = open_document_texts(search.documents);
    if (documents.empty()) return set_status_text(search.documents.cells, "No open documents");
    FindSignals& cells = search.session.cells;
    auto plan = plan_replace_in_open_documents(*query, documents, cells.replace_text.peek());
    if (!plan) return set_status_text(search.documents.cells, plan.error());
    // Without planned edits there is nothing to confirm, so the question is skipped and the report
    // below tells the outcome.
    if (!plan->entries.empty() && search.handles.settings.settings.searching.confirm_replace_all_open_documents) {
        const QuestionAnswer answer = search.files->dialogs->ask(
            Question{std::string(replace_all_question_title), replace_all_question_text(*plan), QuestionButtons::yes_no,
                     MessageLevel::warning});
        if (answer != QuestionAnswer::yes) return set_status_text(search.documents.cells, "Replace All cancelled");
        // The question ran its own event loop: documents may have been edited, closed or reloaded.
        if (!plan_still_applies(*plan, open_document_texts(search.documents))) {
            return set_status_text(search.documents.cells, std::string(replace_all_changed_text));
        }
    }
    cells.last_search_match.set(std::nullopt);
    // The edits go in one by one, as each belongs to its own document and undo history. One edit
    // does not shift the offsets of the next.
    for (const PlannedDocumentEdit& entry : plan->entries) apply_document_edit(syntax, entry.id, entry.edit);
    set_status_text(search.documents.cells, replace_all_report_text(*plan));
}

// Brings the counter beside the find field up to date. It tries the place stored by Find, then the
// checkpoints of the same query, and counts the text only if neither serves.
void refresh_match_counter(FindAccess find) {
    FindSignals& cells = find.session.cells;
    FindSession& session = find.session;
    const FindDialogValues values = find_dialog_values(find.session.cells);
    auto query = build_find_query(values);
    if (!query || !*query) {
        session.counter_key.reset();
        // Raising the number stops a count that is still running from writing over this text
        // later. Forgetting the key makes the same query count afresh once it is valid again.
        ++session.counter_generation;
        cells.counter_text.set(std::string(counter_no_query));
        return;
    }
    const auto id = find.documents.store.active_id();
    EditorBuffer* buffer = id ? find.documents.views.buffer(*id) : nullptr;
    if (buffer == nullptr) {
        session.counter_key.reset();
        ++session.counter_generation;
        cells.counter_text.set("0 matches");
        return;
    }
    // The last match is part of this key, because moving from match 2 to match 3 changes the
    // counter's text even though the query and the document stay the same.
    const FindSession::CounterKey key{*id, revision_of(find.documents.store, *id), search_key_values(values),
                                      cells.last_search_match.peek()};
    // Nothing that affects the text has changed. This also holds while a count for the same key is
    // still running, so repeated calls do not keep restarting it.
    if (session.counter_key == key) return;
    session.counter_key = key;
    const std::uint64_t generation = ++session.counter_generation;
    std::optional<SearchMatch> current;
    // A last match in another document is not used as the current one, so the counter then tells
    // only how many matches there are.
    if (key.last && key.last->document == *id) current = SearchMatch{key.last->start, key.last->end};
    // The match Find just revealed was counted with its place in this revision: no tally again.
    if (session.last_found && session.last_found->key == key && current) {
        cells.counter_text.set(
            match_counter_text(MatchTally{current, session.last_found->index, session.last_found->count}));
        return;
    }
    const Rope text = buffer->rope();
    // A query already counted in this revision (by Find or by the counter) is placed from its
    // checkpoints, without counting the document again.
    const FindSession::CounterKey indexed{key.document, key.revision, key.values, std::nullopt};
    if (session.match_checkpoints && session.match_checkpoints->key == indexed) {
        // Placing can fail, for which the tally is empty; the full count below then takes over.
        if (const auto tally =
                tally_matches_from(**query, TextSource(text), *session.match_checkpoints->checkpoints, current)) {
            cells.counter_text.set(match_counter_text(*tally));
            return;
        }
    }
    struct Counted {
        std::string text;
        std::shared_ptr<const MatchCheckpoints> sampled;  // a literal query's, for later Finds and counts
    };
    // The query is moved from here on, so the checkpoint lookup above, which still reads it, has
    // to come first.
    auto search = [query = std::move(**query), current](const Rope& rope) {
        const TextSource source(rope);
        Counted counted;
        // One pass counts and samples; the current match is then placed from the nearest sample.
        if (auto sampled = sample_match_checkpoints(query, source)) {
            counted.sampled = std::make_shared<const MatchCheckpoints>(std::move(*sampled));
            if (const auto tally = tally_matches_from(query, source, *counted.sampled, current)) {
                counted.text = match_counter_text(*tally);
                return counted;
            }
        }
        // Used for queries that cannot be sampled and for a current match that could not be
        // placed. No checkpoints are needed for this way of counting.
        counted.text = match_counter_text(tally_matches(query, source, current));
        return counted;
    };
    const auto keep = [find, indexed](const Counted& counted) {
        FindSession& session = find.session;
        // Checkpoints are kept only if the document is still open at the revision that was
        // counted, since they hold positions in that text. The entry is tested too, because a
        // closed document reads as revision 0.
        if (counted.sampled && entry_of(find.documents.store, indexed.document) &&
            revision_of(find.documents.store, indexed.document) == indexed.revision) {
            session.match_checkpoints = FindSession::IndexedMatches{indexed, counted.sampled};
        }
        find.session.cells.counter_text.set(counted.text);
    };
    if (text.size() <= session.async_limit) {
        keep(search(text));
        return;
    }
    // Large documents: counted off the window thread after a pause; the old text stays meanwhile.
    session.worker.post(
        FindJobSlot::counter,
        [text, search, keep, find, generation]() -> std::function<void()> {
            Counted counted = search(text);
            return [find, generation, keep, counted = std::move(counted)] {
                // An edit, a new query or a new last match has started another refresh meanwhile,
                // so this count is dropped, its checkpoints included.
                if (find.session.counter_generation != generation) return;
                keep(counted);
            };
        },
        find.handles.clock->now() + std::chrono::milliseconds(90));
}

}  // namespace quillmark::app
