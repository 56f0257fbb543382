/*
 * Searches the active document while the user types in a bar at the bottom of the window. A change
 * of query, options or active document runs request_search, which takes a new generation and
 * defers post_request; that posts a job over a snapshot of the text, and apply_result takes the
 * answer back on the window thread. Results are kept in the FindSession together with the query,
 * document, revision and options they belong to, and are used only while these still hold.
 * Stepping moves through the kept matches without a new search. The bar's widgets follow the
 * cells, so the functions here set cells and do not touch the labels.
 */
#include "search/incremental_search.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>

#include <fmt/format.h>

#include <algorithm>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/ui/search_styles.hpp"
#include "search/find_window_commands.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;
using Applied = FindSession::IncrementalApplied;

// Whole word counts only in normal search mode, so switching the mode can change the options even
// though the whole-word cell stays the same. The cells are read with peek, which keeps an effect
// that ends up here from subscribing to them.
SearchOptions current_options(const FindSignals& cells) {
    return SearchOptions{.match_case = cells.match_case.peek(),
                         .whole_word = cells.whole_word.peek() && cells.search_mode.peek() == SearchMode::normal,
                         .wrap_around = cells.wrap_around.peek(),
                         .dot_matches_newline = false};
}

bool same_options(const SearchOptions& a, const SearchOptions& b) {
    return a.match_case == b.match_case && a.whole_word == b.whole_word && a.wrap_around == b.wrap_around &&
           a.dot_matches_newline == b.dot_matches_newline;
}

// The list is empty but not null, because show_current and the stepping code dereference ranges
// without a check. One shared instance serves each reset.
IncrementalMatches empty_matches() {
    static const auto none = std::make_shared<const std::vector<SearchMatch>>();
    return IncrementalMatches{std::nullopt, {}, none, 0};
}

// A document that is no longer in the store gives 0, so a result computed for a later revision of
// it no longer compares as current.
std::uint64_t revision_of(const DocumentManager& store, DocumentId id) {
    const DocumentEntry* entry = store.find_document_entry(id);
    return entry ? entry->text_revision : 0;
}

// Paints the bar's matches on the lines the active editor shows, and clears them elsewhere.
void paint_visible_matches(FindAccess search) {
    const auto editor = active_editor(search.documents);
    if (!editor) return;
    QsciScintilla& view = *editor->view;
    const long length = view.SendScintilla(Sci::SCI_GETLENGTH);
    view.SendScintilla(Sci::SCI_INDICSETSTYLE, static_cast<unsigned long>(incremental_search_indicator),
                       static_cast<long>(Sci::INDIC_ROUNDBOX));
    view.SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(incremental_search_indicator));
    // The whole document is cleared first, which removes highlights of an earlier query and those
    // on lines that have scrolled out of view.
    view.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0ul, length);
    FindSession& session = search.session;
    // This check comes after the clearing, so an editor showing another document than the searched
    // one ends up without highlights.
    if (!session.incremental_applied || session.incremental_applied->document != editor->id) return;
    const auto& ranges = *session.incremental_matches.ranges;
    if (ranges.empty()) return;
    // The first visible line is a display line. Wrapping and folding make it differ from the
    // document line that the position lookup expects, hence the conversion.
    const long first_line = view.SendScintilla(
        Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    const long lines = view.SendScintilla(Sci::SCI_LINESONSCREEN) + 1;
    const std::size_t from =
        document_offset(view, view.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first_line)));
    long last = view.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first_line + lines + 1));
    const std::size_t to = document_offset(view, last < 0 ? length : last);
    // Searching by the end offset keeps a match that begins above the view but reaches into it:
    // with from at 100 and matches 10-20 and 95-105, painting starts at the second. The list has
    // to be in ascending order for this and for the loop's early end.
    auto it = std::ranges::lower_bound(ranges, from, {}, &SearchMatch::end);
    for (; it != ranges.end() && it->start <= to; ++it) {
        const long start = component_position(view, it->start);
        // Scintilla takes a start and a length here, not an end, and both are in the view's own
        // positions rather than text offsets.
        view.SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start),
                           component_position(view, it->end) - start);
    }
}

// Stores the matches, updates the counter and repaints. The current index counts from zero and is
// shown from one: index 2 of 7 matches reads "3 / 7", and no current match reads "0 / 7". Painting
// reads incremental_applied, so callers set or reset that before they call this.
void set_matches(FindAccess search, IncrementalMatches matches) {
    FindSession& session = search.session;
    session.incremental_matches = std::move(matches);
    const auto& m = session.incremental_matches;
    search.session.cells.incremental_count.set(
        fmt::format("{} / {}", m.current ? *m.current + 1 : 0, m.ranges ? m.ranges->size() : 0));
    paint_visible_matches(search);
}

void request_search(FindAccess search);
void focus_field_later(DeferredTimer& deferred, const QPointer<QWidget>& main_window);

// Selects the match like a found one, leaving where Find Next continues unchanged.
void reveal_keeping_find_position(DocumentAccess documents, DocumentId id, SearchMatch match) {
    // If the user has moved to another document meanwhile, its selection is left alone.
    if (documents.store.active_id() != id) return;
    const SplitPane pane = documents.cells.split_layout.peek().active_view;
    if (EditorView* view = documents.views.view(id, pane)) {
        const long start = view->component_position(match.start);
        const long end = view->component_position(match.end);
        view->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start), end);
        // The second position has priority, so a match too long for the view is scrolled to show
        // its start.
        view->SendScintilla(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(end), start);
    }
}

// Reveals the current match and reports it in the bar and the status text. It does nothing when
// there is no current match or its index is past the list; ranges must not be null.
void show_current(FindAccess search, DocumentId id) {
    const auto& m = search.session.incremental_matches;
    const std::size_t n = m.ranges->size();
    if (!m.current || *m.current >= n) return;
    reveal_keeping_find_position(search.documents, id, (*m.ranges)[*m.current]);
    // Revealing the match may have scrolled the view, so the lines now showing are painted again.
    paint_visible_matches(search);
    search.session.cells.incremental_status.set(fmt::format("Match {} of {}", *m.current + 1, n));
    set_status_text(search.documents.cells, fmt::format("Incremental Search \u2014 match {} of {}", *m.current + 1, n));
    // The focus goes back to the query field, so that typing and Enter keep working on the search.
    focus_field_later(search.window.focus.deferred, search.window.main_window);
}

// The outcome travels with the inputs it was computed from, which lets apply_result decide on the
// window thread whether it still answers the present question.
struct IncrementalResult {
    std::string query;
    std::expected<IncrementalMatches, std::string> outcome;
    DocumentId document = 0;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    SearchOptions options;
};

void apply_result(FindAccess search, const IncrementalResult& result) {
    FindSignals& cells = search.session.cells;
    FindSession& session = search.session;
    // A result overtaken by a newer request is dropped without touching the busy cell, which by
    // now belongs to that newer request. Comparing the query and the options as well covers a cell
    // that has changed before its new request has run.
    if (!cells.incremental_open.peek() || result.generation != session.incremental_generation ||
        result.query != cells.incremental_text.peek() || !same_options(result.options, current_options(cells))) {
        return;
    }
    const auto active = search.documents.store.active_id();
    cells.incremental_busy.set(false);
    // The request is still the newest, but the text under it was edited or another document is
    // active. Its offsets would point at the wrong characters, so the matches are discarded and
    // the search starts over.
    if (active != result.document || revision_of(search.documents.store, result.document) != result.revision) {
        session.incremental_applied.reset();
        set_matches(search, empty_matches());
        cells.incremental_status.set("Document changed \u2014 refreshing\u2026");
        request_search(search);
        return;
    }
    // A failed search leaves no applied record, so Enter does not step and the field does not take
    // its not-found look; the error text is shown instead.
    if (!result.outcome) {
        session.incremental_applied.reset();
        set_matches(search, empty_matches());
        cells.incremental_status.set(result.outcome.error());
        set_status_text(search.documents.cells, "Incremental Search \u2014 " + result.outcome.error());
        return;
    }
    // This is set before the matches because set_matches paints at once and skips documents that
    // are not the applied one.
    session.incremental_applied = Applied{result.query, result.document, result.revision, result.options};
    set_matches(search, *result.outcome);
    const std::size_t n = result.outcome->ranges->size();
    if (result.outcome->current && *result.outcome->current < n) {
        show_current(search, result.document);
    } else {
        // There can be matches with none of them current: 4 matches and no current one read "No
        // match after the caret (4 total)", with all of those in view still highlighted.
        cells.incremental_status.set(n == 0 ? "No matches" : fmt::format("No match after the caret ({} total)", n));
        set_status_text(search.documents.cells, "Incremental Search \u2014 " + cells.incremental_status.peek());
    }
}

// The deferred request: posts the search unless something newer came since.
void post_request(FindAccess search, std::uint64_t generation, std::string query, SearchOptions options) {
    FindSignals& cells = search.session.cells;
    FindSession& session = search.session;
    // The request was scheduled earlier, and since then the bar may have closed or the query
    // changed. A newer generation has its own request, so this one just ends.
    if (session.incremental_generation != generation || !cells.incremental_open.peek() ||
        cells.incremental_text.peek() != query) {
        return;
    }
    const auto editor = active_editor(search.documents);
    if (!editor) {
        cells.incremental_busy.set(false);
        set_matches(search, empty_matches());
        cells.incremental_status.set("No active editor");
        return;
    }
    // The snapshot is taken on the window thread; the job searches it while the user goes on
    // editing, and the revision recorded below exposes such edits later.
    const Rope text = editor->buffer->rope();
    std::size_t anchor = 0;
    // The origin is kept while the document stays the same. Revealing a match moves the caret, so
    // starting from the caret each time would push the search further down with each typed
    // character. In another document the caret becomes the new origin.
    if (session.incremental_origin && session.incremental_origin->first == editor->id) {
        anchor = session.incremental_origin->second;
    } else {
        anchor = editor->view->text_offset(editor->view->SendScintilla(Sci::SCI_GETCURRENTPOS));
    }
    // The text may have become shorter since the origin was stored.
    anchor = std::min(anchor, text.size());
    session.incremental_origin = std::pair{editor->id, anchor};
    const DocumentId document = editor->id;
    const std::uint64_t revision = revision_of(search.documents.store, document);
    // The outer function runs on the worker and uses only its own copies of the text, query and
    // options; search is merely passed through to the inner function, which runs on the window
    // thread. Session or editor access belongs in the inner one.
    session.worker.post(
        FindJobSlot::incremental,
        [search, text, query, document, revision, generation, anchor, options]() -> std::function<void()> {
            IncrementalResult result{query,      run_incremental_search(query, TextSource(text), anchor, options),
                                     document,   revision,
                                     generation, options};
            return [search, result = std::move(result)] { apply_result(search, result); };
        });
}

// The request step: runs on every change of the query, the options or the active document.
void request_search(FindAccess search) {
    FindSignals& cells = search.session.cells;
    FindSession& session = search.session;
    // The generation goes up before the check for an open bar, so closing the bar also outdates a
    // search still in flight.
    const std::uint64_t generation = ++session.incremental_generation;
    if (!cells.incremental_open.peek()) return;
    // Without an applied record, stepping is ignored until the new result arrives, and old
    // highlights are cleared.
    session.incremental_applied.reset();
    set_matches(search, empty_matches());
    const std::string query = cells.incremental_text.peek();
    if (query.size() > incremental_query_max_bytes) {
        // The cut falls on a character boundary: if the limit lands inside a three-byte character,
        // the whole character is left out and the query stays valid UTF-8. No search is scheduled
        // from here for the overlong text.
        cells.incremental_text.set(query.substr(0, floor_utf8_boundary(query, incremental_query_max_bytes)));
        cells.incremental_status.set(fmt::format("Query limited to {} bytes", incremental_query_max_bytes));
        return;
    }
    if (query.empty()) {
        cells.incremental_busy.set(false);
        cells.incremental_status.set("Type to search");
        return;
    }
    cells.incremental_busy.set(true);
    cells.incremental_status.set("Searching\u2026");
    // The query, options and generation are captured now and compared again in post_request when
    // the timer fires.
    search.window.focus.deferred.schedule(DeferredKind::incremental_search,
                                          [search, generation, query, options = current_options(cells)] {
                                              post_request(search, generation, query, options);
                                          });
}

// The callback holds a reference to the caller's pointer, not a copy, so that pointer must outlive
// the scheduled call. The window behind it may be gone by then, in which case the QPointer is null
// and nothing happens.
void focus_field_later(DeferredTimer& deferred, const QPointer<QWidget>& main_window) {
    deferred.schedule(DeferredKind::find_field_focus, [&main_window] {
        if (!main_window) return;
        if (auto* field = main_window->findChild<QLineEdit*>(QStringLiteral("incremental_search_query"))) {
            field->setFocus();
        }
    });
}

// Watches the query field's key presses: Enter steps to the next match, Shift+Enter to the
// previous one, and Escape closes the bar. Returning true keeps those keys from the field; others
// pass on to it.
class QueryKeys : public QObject {
public:
    QueryKeys(AppState& state, QObject* parent) : QObject(parent), state_(state) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
        // Combinations with Ctrl, Alt or Meta are left to the field and the window's shortcuts, so
        // Ctrl+Enter does not step.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            step_incremental_search_match(
                state_, modifiers.testFlag(Qt::ShiftModifier) ? SearchDirection::backward : SearchDirection::forward);
            return true;
        }
        if (key.key() == Qt::Key_Escape && !modifiers.testFlag(Qt::ShiftModifier)) {
            close_incremental_search(state_);
            return true;
        }
        return false;
    }

private:
    AppState& state_;
};

// Builds the bar without a parent; the toolbar that receives it takes ownership. The field and the
// query cell are bound in both directions, while the labels only follow their cells.
QWidget* build_bar(AppState& state) {
    FindSignals& cells = find_cells(state);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("incremental_search_bar"));
    auto* row = new QHBoxLayout(bar);
    // Shown and hidden with its toolbar, so the strip's own look is that of an open bar.
    bind_style(*bar, [&state] {
        (void)state.cells().settings_revision.get();
        return style_search_bar_strip_38(make_ui_palette(state.handles.settings.settings.editor.theme), true);
    });
    row->addWidget(new QLabel(QStringLiteral("Incremental Search"), bar));
    auto* field = new QLineEdit(bar);
    field->setObjectName(QStringLiteral("incremental_search_query"));
    field->setPlaceholderText(QStringLiteral("Search as you type"));
    field->setFixedSize(320, 28);
    // The field shows that the query was not found once its search has answered; the status text
    // is the last thing a result sets, so the look reads a finished result.
    bind_style(*field, [&state, &cells] {
        (void)cells.incremental_status.get();
        const bool pending = cells.incremental_busy.get();
        const bool empty = cells.incremental_text.get().empty();
        (void)state.cells().settings_revision.get();
        const FindSession& session = find_session(state);
        // An empty list alone does not mean "not found", since one is also set when a search
        // starts or fails. The applied record tells that a search has completed. Neither is a
        // cell, so the look is refreshed through the cells read above.
        const bool no_match = !empty && !pending && session.incremental_applied && session.incremental_matches.ranges &&
                              session.incremental_matches.ranges->empty();
        return style_themed_width_320_height_28_pad_x_8_border_radius_4(
            make_ui_palette(state.handles.settings.settings.editor.theme), no_match);
    });
    field->installEventFilter(new QueryKeys(state, field));
    row->addWidget(field);
    auto* count = new QLabel(bar);
    count->setObjectName(QStringLiteral("incremental_search_count"));
    apply_style(*count, style_width_72());
    row->addWidget(count);
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("incremental_search_status"));
    // The status can carry a search's error text, which Qt might otherwise take for rich text and
    // interpret as markup.
    status->setTextFormat(Qt::PlainText);
    row->addWidget(status, 1);
    apply_style(*status, style_min_width_110_grow_ellipsis());
    const auto button = [&](const char* text, const char* tip, std::function<void()> run) {
        auto* b = new QPushButton(QString::fromUtf8(text), bar);
        set_tooltip_text(*b, QString::fromUtf8(tip), TooltipLook::plain);
        apply_style(*b, style_width_30_height_28());
        QObject::connect(b, &QPushButton::clicked, b, std::move(run));
        row->addWidget(b);
    };
    button("\u2191", "Previous match (Shift+Enter)",
           [&state] { step_incremental_search_match(state, SearchDirection::backward); });
    button("\u2193", "Next match (Enter)",
           [&state] { step_incremental_search_match(state, SearchDirection::forward); });
    button("\u00D7", "Close incremental search (Escape)", [&state] { close_incremental_search(state); });
    // Qt emits textEdited for the user's edits but not for setText, so writing the cell's value
    // into the field below does not come back here.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [&cells](const QString& text) { cells.incremental_text.set(text.toStdString()); });
    bind_effect(*field, [field, &cells] {
        const QString text = QString::fromStdString(cells.incremental_text.get());
        // Setting the text moves the cursor to the end, so this is skipped when the field already
        // holds the same text, as it does after the user's own typing.
        if (field->text() != text) field->setText(text);
    });
    // Starting a search has already reset the counter to "0 / 0"; the dots keep that from reading
    // as an answer while the search runs.
    bind_text(*count, [&cells] {
        return cells.incremental_busy.get() ? QStringLiteral("\u2026 / \u2026")
                                            : QString::fromStdString(cells.incremental_count.get());
    });
    bind_text(*status, [&cells] { return QString::fromStdString(cells.incremental_status.get()); });
    return bar;
}

}  // namespace

// Opens the bar with the main selection as its first query and the selection's start as the place
// to search from. If the bar is already open, only the focus moves and the query stays.
void open_incremental_search(FindAccess search) {
    FindSignals& cells = search.session.cells;
    if (cells.incremental_open.peek()) {
        focus_field_later(search.window.focus.deferred, search.window.main_window);
        return;
    }
    const auto editor = active_editor(search.documents);
    if (!editor) {
        set_status_text(search.documents.cells, "No active editor");
        return;
    }
    QsciScintilla& view = *editor->view;
    const Rope text = editor->buffer->rope();
    const long main = view.SendScintilla(Sci::SCI_GETMAINSELECTION);
    const std::size_t caret = document_offset(view, view.SendScintilla(Sci::SCI_GETSELECTIONNCARET, main));
    // In overtype, a modal editing mode, the bar takes no selection: it starts at the caret.
    const std::size_t anchor = view.SendScintilla(Sci::SCI_GETOVERTYPE) != 0
                                   ? caret
                                   : document_offset(view, view.SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, main));
    // Starting at the selection's lower end keeps the selected text itself within reach as the
    // first match: a selection from 40 to 45 gives origin 40, whichever end the caret is on. The
    // ends are limited to the length of the snapshot.
    const std::size_t start = std::min({anchor, caret, text.size()});
    const std::size_t end = std::min(std::max(anchor, caret), text.size());
    std::string query;
    // A selection over the byte limit is not cut down but ignored, and the bar then opens with an
    // empty query.
    if (end > start && end - start <= incremental_query_max_bytes) query = TextSource(text).substr(start, end - start);
    FindSession& session = search.session;
    // The origin and the cleared results are in place before the cells change, since opening the
    // bar sets off a request.
    session.incremental_origin = std::pair{editor->id, start};
    session.incremental_applied.reset();
    set_matches(search, empty_matches());
    // Batching lets the bound effects see the query and the open bar together, rather than a
    // half-finished state between the two.
    batch([&] {
        cells.incremental_status.set(query.empty() ? "Type to search" : "Searching\u2026");
        cells.incremental_text.set(query);
        cells.incremental_open.set(true);
    });
    focus_field_later(search.window.focus.deferred, search.window.main_window);
    set_status_text(search.documents.cells, "Incremental Search open");
}

// Closes the bar, drops the origin and the matches, and gives the focus back to the editor. A
// search still running is not waited for: its result finds the bar closed and is discarded.
void close_incremental_search(FindAccess search) {
    FindSignals& cells = search.session.cells;
    FindSession& session = search.session;
    batch([&] {
        cells.incremental_open.set(false);
        cells.incremental_busy.set(false);
        cells.incremental_text.set({});
        cells.incremental_status.set("Type to search");
    });
    session.incremental_origin.reset();
    // Reset before set_matches, so that its repaint only clears the highlights.
    session.incremental_applied.reset();
    set_matches(search, empty_matches());
    refocus_active_editor(search.window.focus);
    set_status_text(search.documents.cells, "Incremental Search closed");
}

// Moves to the next or previous match of the applied result. It does nothing while a search is
// running or when no result has been applied, as after an error.
void step_incremental_search_match(FindAccess search, SearchDirection direction) {
    FindSignals& cells = search.session.cells;
    FindSession& session = search.session;
    if (cells.incremental_busy.peek() || !session.incremental_applied) return;
    const Applied& applied = *session.incremental_applied;
    // Editing the document does not itself start a request, because the effect that requests
    // searches does not follow the text revision. An edit is therefore noticed here, at the next
    // step, and leads to a new search.
    const bool current = search.documents.store.active_id() == applied.document &&
                         revision_of(search.documents.store, applied.document) == applied.revision &&
                         cells.incremental_text.peek() == applied.query &&
                         same_options(applied.options, current_options(cells));
    if (!current) {
        // The reference named applied points into this optional and must not be used after the
        // reset.
        session.incremental_applied.reset();
        set_matches(search, empty_matches());
        cells.incremental_busy.set(true);
        cells.incremental_status.set("Results changed \u2014 refreshing\u2026");
        request_search(search);
        return;
    }
    // The match list is held by a shared pointer, so this copies the index and the anchor but not
    // the matches.
    IncrementalMatches matches = session.incremental_matches;
    const std::size_t n = matches.ranges->size();
    // Wrapping follows the options the result was found with, which the check above has shown to
    // equal the present ones.
    matches.current = step_incremental_match(*matches.ranges, matches.current, matches.anchor, direction,
                                             applied.options.wrap_around);
    const bool found = matches.current.has_value();
    const DocumentId document = applied.document;
    set_matches(search, std::move(matches));
    if (found) {
        show_current(search, document);
        return;
    }
    // No match lies in the asked direction, so the counter now shows 0 of n and the text names the
    // side that was searched.
    const std::string text = n == 0 ? std::string("No matches")
                             : direction == SearchDirection::backward
                                 ? fmt::format("No match before the caret ({} total)", n)
                                 : fmt::format("No match after the caret ({} total)", n);
    cells.incremental_status.set(text);
    set_status_text(search.documents.cells, "Incremental Search \u2014 " + text);
}

// Adds the bar as a fixed toolbar at the bottom and ties it to the cells. Without a QMainWindow
// nothing is installed. The effects are bound to the toolbar.
void install_incremental_search(AppState& state) {
    auto* window = qobject_cast<QMainWindow*>(state.main_window.data());
    if (window == nullptr) return;
    auto* toolbar = new QToolBar(QStringLiteral("Incremental Search"), window);
    toolbar->setObjectName(QStringLiteral("incremental_search_toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->addWidget(build_bar(state));
    window->addToolBar(Qt::BottomToolBarArea, toolbar);
    FindSignals& cells = find_cells(state);
    bind_effect(*toolbar, [toolbar, &cells] { toolbar->setVisible(cells.incremental_open.get()); });
    // The request follows the query, the options and the active document.
    bind_effect(*toolbar, [&state, &cells] {
        (void)cells.incremental_open.get();
        (void)cells.incremental_text.get();
        (void)cells.search_mode.get();
        (void)cells.match_case.get();
        (void)cells.whole_word.get();
        (void)cells.wrap_around.get();
        (void)state.cells().active_document.get();
        // The calls to get above are what subscribe this effect, since request_search and
        // current_options use peek. A new option that changes the search must be added to that
        // list, or changing it will not start a new search.
        request_search(state);
    });
    // Highlights follow the view's scrolling: only the lines in view are painted.
    bind_effect(*toolbar, [&state, &cells] {
        (void)state.cells().caret_revision.get();
        (void)state.cells().editor_revision.get();
        // A closed bar needs no painting here, because closing has already cleared the highlights.
        if (cells.incremental_open.get()) paint_visible_matches(state);
    });
}

}  // namespace quillmark::app
