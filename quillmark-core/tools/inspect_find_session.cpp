// qm-inspect find-session [OPTIONS] FILE... -- STEP...: the Find dialog's commands run over open
// documents as the window runs them. The files open as the program opens them, in tab order, the
// first one active with the caret at 0. Each step prints one JSON line (step, status, selection,
// counter, then question, title, hits, bookmarks and clipboard where they apply); then, unless
// --no-text, one line per document with its text. The window's own parts are kept simply here: a
// clipboard string, and per document its selection, bookmarks and an undo stack of this session's
// edits (each edit one undo step, as in the editor).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "inspect.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/editing/bookmarks.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/preferences/search_preferences.hpp"
#include "quillmark/search/find_commands.hpp"
#include "quillmark/search/multi_edit.hpp"

namespace quillmark::inspect {

namespace {

using Json = nlohmann::ordered_json;

// Handed to register_subcommand and also printed by find_session when no FILE is given, so a new
// option has to be added here as well as in the parser.
constexpr std::string_view usage_text =
    "find-session [--find T] [--replace T] [--mode normal|extended|regex] [--case] [--word] [--no-wrap] "
    "[--backward] [--dotall] [--in-selection] [--no-bookmark-line] [--every-hit] [--no-confirm] "
    "[--answer yes|no] [--read-only K]... [--edit-during-question K:TEXT]... [--no-text] FILE... -- STEP...";

// The editor refuses edits of a read-only document with this text.
constexpr std::string_view read_only_refusal = "Read-only mode blocked that edit";

// Writes to stderr so that stdout carries JSON lines alone, and returns 1 so that a caller can end
// with `return fail(...)`.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// An indent of -1 keeps the value on one line. The replace handler puts U+FFFD in place of invalid
// UTF-8, where the default handler would throw.
void print(const Json& value) {
    std::printf("%s\n", value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

// The inverse of one edit: undoing deletes `inserted` bytes at `start` and puts `removed` back.
// Replacing "cat" at 4 with "horse" stores {4, "cat", 5}.
struct UndoStep {
    std::size_t start = 0;
    std::string removed;
    std::size_t inserted = 0;
};

// An open document as the session sees it. All offsets are bytes into `text`, and text changes
// must go through replace_text so that revision, selection and bookmarks stay in step with it.
struct SessionDocument {
    DocumentId id = 0;
    std::string name;
    Rope text;
    // Goes up by one with each text change, undo included, so it never returns to an earlier
    // value. Replace scopes hold it to notice that their offsets are out of date.
    std::uint64_t revision = 0;
    bool read_only = false;
    // The fixed end of the selection; it lies after `caret` when the selection runs backward.
    // Equal values mean that nothing is selected.
    std::size_t anchor = 0;
    std::size_t caret = 0;
    BookmarkSet bookmarks;
    std::vector<UndoStep> undo;
};

// A selection remembered for replacing within it. Both ends keep their direction, and they count
// only while the document still has the `revision` stored here.
struct ScopeSelection {
    DocumentId document = 0;
    std::size_t anchor = 0;
    std::size_t active = 0;
    std::uint64_t revision = 0;
};

enum class StepKind : std::uint8_t {
    next,
    previous,
    button,
    count,
    find_all,
    find_all_docs,
    mark,
    copy_marked,
    replace,
    replace_all,
    replace_all_docs,
    select_next,
    select_previous,
    volatile_next,
    volatile_previous,
    replace_tab,
    undo,
    caret,
    select,
    activate,
    find,
    with,
};

// One parsed step. `text` serves find and with; `first` is the caret offset, the selection anchor
// or the zero-based document index; `second` is the caret end of a select step.
struct Step {
    std::string raw;
    StepKind kind = StepKind::next;
    std::string text;
    std::size_t first = 0;
    std::size_t second = 0;
};

// What one step has to say. An optional left unset leaves its key out of the JSON line, while
// `status` is printed even when empty, as after a caret or find step.
struct StepReport {
    std::string status;
    std::optional<std::string> question;
    std::optional<std::string> title;
    std::optional<Json> hits;
    std::optional<std::vector<std::size_t>> bookmarks;
    std::optional<std::string> clipboard;
};

// Text appended to a document while the Replace All question is open, standing in for the user
// typing there.
struct QuestionEdit {
    std::size_t document = 0;  // index into the tab order
    std::string text;
};

struct SessionSettings {
    bool one_result_per_line = true;
    bool confirm_replace_all = true;
    bool answer_yes = true;
    std::vector<QuestionEdit> question_edits;
    // Compared with a count of UTF-8 scalars, not bytes, in switch_to_replace_tab. It takes the
    // preference's default, and no option of the command changes it.
    std::size_t auto_check_in_selection_chars = SearchingPreferences{}.auto_check_in_selection_chars;
};

// Where a selection end goes when [start, start + removed) is deleted and `inserted` bytes go in at
// start, as the editor moves it: inside the deleted bytes it falls to the start; at the insertion
// point only the start of a non-empty selection moves on with the new text.
void move_selection_through_edit(std::size_t& anchor, std::size_t& caret, std::size_t start, std::size_t removed,
                                 std::size_t inserted) {
    // First half of the move: the deletion alone. With start 10 and 5 bytes removed, 12 and 15
    // both become 10, 20 becomes 15, and 7 stays.
    const auto deleted = [&](std::size_t position) {
        if (position <= start) return position;
        return position >= start + removed ? position - removed : start;
    };
    anchor = deleted(anchor);
    caret = deleted(caret);
    // Emptiness and direction are judged after the deletion. A selection of 10..15 whose bytes are
    // all replaced has collapsed to 10 by now, so it counts as empty and stays before the new text
    // instead of growing around it.
    const bool empty = anchor == caret;
    const bool caret_first = caret < anchor;
    // Second half: the insertion. A position beyond start moves by the inserted length; one
    // exactly at start moves only if the caller says so.
    const auto moved = [&](std::size_t position, bool moves_when_equal) {
        if (position > start || (position == start && moves_when_equal)) return position + inserted;
        return position;
    };
    // Only the lower end of a non-empty selection may move when it sits at the insertion point.
    // For 5..9, two bytes inserted at 5 give 7..11, while two bytes inserted at 9 leave 5..9, so
    // the selection never takes in the new text at its edges.
    anchor = moved(anchor, !empty && !caret_first);
    caret = moved(caret, !empty && caret_first);
}

// Runs steps one at a time against shared state: the dialog values, the active document, the last
// match and the replace scope. Commands return nothing themselves; they leave their outcome in
// report_, which run() hands out. The order of steps matters, since each starts from what the
// earlier ones left.
class FindSession {
public:
    FindSession(std::vector<SessionDocument> documents, FindDialogValues values, SessionSettings settings)
        : documents_(std::move(documents)), values_(std::move(values)), settings_(std::move(settings)) {}

    StepReport run(const Step& step) {
        // A fresh report for each step, so that hits or a question from the previous one cannot
        // show up again.
        report_ = {};
        switch (step.kind) {
            case StepKind::next:
                find_in_document(SearchDirection::forward, false);
                break;
            case StepKind::previous:
                find_in_document(SearchDirection::backward, false);
                break;
            case StepKind::button:
                find_in_document(dialog_direction(), false);
                break;
            case StepKind::count:
                count_matches();
                break;
            case StepKind::find_all:
                find_all_in_documents(false);
                break;
            case StepKind::find_all_docs:
                find_all_in_documents(true);
                break;
            case StepKind::mark:
                mark_all_matches();
                break;
            case StepKind::copy_marked:
                copy_marked_lines();
                break;
            case StepKind::replace:
                replace_current_match();
                break;
            case StepKind::replace_all:
                replace_all_in_document();
                break;
            case StepKind::replace_all_docs:
                replace_all_in_open_documents();
                break;
            case StepKind::select_next:
                search_selected_text(SearchDirection::forward, false);
                break;
            case StepKind::select_previous:
                search_selected_text(SearchDirection::backward, false);
                break;
            case StepKind::volatile_next:
                search_selected_text(SearchDirection::forward, true);
                break;
            case StepKind::volatile_previous:
                search_selected_text(SearchDirection::backward, true);
                break;
            case StepKind::replace_tab:
                switch_to_replace_tab();
                break;
            case StepKind::undo:
                undo_last_edit(active());
                break;
            case StepKind::caret:
                set_selection(step.first, step.first);
                break;
            case StepKind::select:
                set_selection(step.first, step.second);
                break;
            case StepKind::activate:
                // No range check here: parse_step has already turned the number into a valid
                // index. The last match is kept, even if it belongs to another document.
                active_ = step.first;
                break;
            case StepKind::find:
                // Changes the dialog value alone. The last match stays, so the next search with
                // the new text still starts from it.
                values_.find_text = step.text;
                break;
            case StepKind::with:
                values_.replace_text = step.text;
                break;
        }
        // A member is not moved from implicitly on return, hence the explicit move. The next run()
        // resets report_ before using it.
        return std::move(report_);
    }

    // The match counter beside Find what once it has settled.
    [[nodiscard]] std::string counter_text() const {
        // The result has two layers: an error for an invalid query, and an empty optional when
        // there is nothing to search for. Both show the same counter text. The query is built anew
        // because a step may have changed the values.
        auto query = build_find_query(values_);
        if (!query || !*query) return std::string(counter_no_query);
        const SessionDocument& document = documents_[active_];
        // The last match counts as the current one only if it lies in the active document; offsets
        // from another document would point at unrelated text.
        std::optional<SearchMatch> current;
        if (last_search_match_ && last_search_match_->document == document.id) {
            current = SearchMatch{last_search_match_->start, last_search_match_->end};
        }
        return match_counter_text(tally_matches(**query, TextSource(document.text), current));
    }

    [[nodiscard]] const SessionDocument& active_document() const { return documents_[active_]; }
    [[nodiscard]] const std::vector<SessionDocument>& documents() const { return documents_; }

private:
    SessionDocument& active() { return documents_[active_]; }

    // Null when no document has the id. The pointer stays good for the whole session, as
    // documents_ neither grows nor shrinks after construction.
    SessionDocument* document_by_id(DocumentId id) {
        const auto found = std::ranges::find(documents_, id, &SessionDocument::id);
        return found == documents_.end() ? nullptr : &*found;
    }

    // The backward option has no effect in regex mode, so the button and replace steps then search
    // forward. The previous step passes its own direction and does not ask here.
    SearchDirection dialog_direction() const {
        const bool backward = values_.backward_direction && values_.mode != SearchMode::regex;
        return backward ? SearchDirection::backward : SearchDirection::forward;
    }

    // Ends past the text are pulled back to its size: select=5:100 in a 20-byte document gives
    // 5..20. Offsets may fall inside a multi-byte character, which replace_all_in_document checks
    // for itself. The last match is left alone.
    void set_selection(std::size_t anchor, std::size_t caret) {
        SessionDocument& document = active();
        document.anchor = std::min(anchor, document.text.size());
        document.caret = std::min(caret, document.text.size());
    }

    // The editor's selection when there is exactly one and it is not empty.
    std::optional<SearchMatch> selection_range() {
        const SessionDocument& document = active();
        if (document.anchor == document.caret) return std::nullopt;
        // Returned in ascending order whatever the direction of the selection; callers that need
        // the direction read anchor and caret instead.
        return SearchMatch{std::min(document.anchor, document.caret), std::max(document.anchor, document.caret)};
    }

    // The dialog's query; an empty text is reported with `empty_text` (none: silently), an invalid
    // one with its error, clearing the last match in both cases when asked.
    std::optional<CompiledSearchQuery> dialog_query(std::optional<std::string_view> empty_text, bool clear_last_match) {
        auto query = build_find_query(values_);
        if (query && *query) return std::move(**query);
        // Reached only without a usable query. find_in_document asks for this clearing; counting,
        // listing, marking and replacing keep the last match.
        if (clear_last_match) last_search_match_.reset();
        if (!query) {
            // An invalid query is reported even when the caller passes no empty_text; only the
            // empty case can stay silent.
            report_.status = query.error();
        } else if (empty_text) {
            report_.status = std::string(*empty_text);
        }
        return std::nullopt;
    }

    // One edit of a document's text, one undo step; selection and bookmarks move with the text.
    void apply_edit(SessionDocument& document, const DocumentEdit& edit) {
        const std::size_t removed = edit.end - edit.start;
        // The old text must be read before replace_text overwrites it. `edit.end` must not lie
        // before `edit.start`, since the unsigned difference would wrap.
        document.undo.push_back({edit.start, document.text.substr(edit.start, removed), edit.text.size()});
        replace_text(document, edit.start, removed, edit.text);
    }

    // The one place where a document's text changes, shared by edits and undo. It records no undo
    // step itself, so undoing is not something that can be undone in turn.
    void replace_text(SessionDocument& document, std::size_t start, std::size_t removed, std::string_view text) {
        document.text.replace(start, removed, text);
        ++document.revision;
        move_selection_through_edit(document.anchor, document.caret, start, removed, text.size());
        // The text source is built after the replacement, so the bookmarks are mapped against the
        // new text, with the change described by its start and its old and new lengths.
        document.bookmarks =
            map_bookmarks_through_change(TextSource(document.text), document.bookmarks, start, removed, text.size());
    }

    // Undo leaves the caret after the text it put back.
    void undo_last_edit(SessionDocument& document) {
        // With nothing to undo the step does nothing and its status stays empty.
        if (document.undo.empty()) return;
        UndoStep step = std::move(document.undo.back());
        document.undo.pop_back();
        // The stored lengths swap roles: the inserted bytes are deleted and the removed ones come
        // back. For {4, "cat", 5} this turns "horse" back into "cat".
        replace_text(document, step.start, step.inserted, step.removed);
        // Overrides the selection that replace_text has just moved; in the same example the caret
        // ends at 7.
        document.anchor = document.caret = step.start + step.removed.size();
    }

    // Makes the match's document active, selects the match with the caret at its end, also after a
    // backward search, and records it as the last match. If no document has that id, nothing
    // changes.
    void reveal(const LastSearchMatch& match) {
        const auto found = std::ranges::find(documents_, match.document, &SessionDocument::id);
        if (found == documents_.end()) return;
        active_ = static_cast<std::size_t>(found - documents_.begin());
        found->anchor = match.start;
        found->caret = match.end;
        last_search_match_ = match;
    }

    // Looks for the next match from the last match, not from the caret: find_start_position is
    // given no selection, so a caret step alone does not move where the search begins. `restart`
    // is true only when replace_current_match falls back to searching.
    void find_in_document(SearchDirection direction, bool restart) {
        auto query = dialog_query("Enter text to find", true);
        if (!query) return;
        const SessionDocument& document = active();
        const std::size_t position =
            find_start_position(last_search_match_, document.id, document.text.size(), direction, restart);
        const FindOutcome outcome = find_in_text(*query, document.id, TextSource(document.text), position, direction);
        if (outcome.reveal) {
            reveal(*outcome.reveal);
        } else {
            // A search that shows nothing also forgets the old match, so neither the counter nor a
            // following replace can refer to it. The selection stays where it was.
            last_search_match_.reset();
        }
        report_.status = outcome.status;
    }

    // Searches for the word at the selection. The persistent form writes the word into the dialog
    // values and runs the ordinary find; the volatile form compiles its own query and leaves the
    // dialog values and the last match as they were.
    void search_selected_text(SearchDirection direction, bool volatile_search) {
        const SessionDocument& document = active();
        const TextSource text(document.text);
        const auto range = word_range_at(text, document.anchor, document.caret);
        if (!range) {
            report_.status = word_selection_error_text(range.error());
            return;
        }
        const std::string word = text.substr(range->start, range->end - range->start);
        if (!volatile_search) {
            // Text and mode change together so that characters such as "." in the word are taken
            // literally. Case, whole word and wrap settings stay as the dialog has them.
            values_.find_text = word;
            values_.mode = SearchMode::normal;
            // The word itself becomes the last match, so that find_in_document goes on from it
            // rather than from an earlier match elsewhere.
            last_search_match_ = LastSearchMatch{document.id, range->start, range->end};
            find_in_document(direction, false);
            return;
        }
        const CompiledSearchQuery query = compile_literal_query(word, false, false);
        // Starts beyond the word in the search direction, so that it is not simply found again at
        // once. For a word at 8..11 a forward search starts at 11 and a backward one at 8.
        const std::size_t position = direction == SearchDirection::forward ? range->end : range->start;
        const MatchTally tally = locate_adjacent_match(query, text, position, direction, Wrap::yes);
        if (!tally.match) {
            report_.status = "No matches";
            return;
        }
        // The persistent Find continues from where it was: only the selection moves.
        const auto remembered = last_search_match_;
        // reveal() records what it shows as the last match, which is why the saved value has to be
        // put back afterwards.
        reveal(LastSearchMatch{document.id, tally.match->start, tally.match->end});
        last_search_match_ = remembered;
        report_.status =
            fmt::format("Volatile match {} of {} \u2014 persistent Find query unchanged", tally.index, tally.count);
    }

    // Counts without moving the selection or touching the last match. With in_selection set, an
    // empty selection is an error and does not fall back to the whole document.
    void count_matches() {
        auto query = dialog_query("Enter text to count", false);
        if (!query) return;
        const TextSource text(active().text);
        if (values_.in_selection) {
            const auto selection = selection_range();
            if (!selection) {
                report_.status = "Select text before counting in selection";
                return;
            }
            const auto count = count_matches_in_range(*query, text, selection->start, selection->end);
            report_.status = count ? count_status_text(*count, true) : count.error();
            return;
        }
        report_.status = count_status_text(tally_matches(*query, text).count, false);
    }

    // Fills the title and hits of the report. in_selection matters only for the active document
    // alone; a search over all open documents ignores it.
    void find_all_in_documents(bool all_documents) {
        auto query = dialog_query("Enter text to find", false);
        if (!query) return;
        std::optional<SearchMatch> selection;
        if (!all_documents && values_.in_selection) {
            selection = selection_range();
            if (!selection) {
                report_.status = "Select text before finding all in selection";
                return;
            }
        }
        Json hits = Json::array();
        std::size_t count = 0;
        std::size_t documents_with_hits = 0;
        for (std::size_t index = 0; index < documents_.size(); ++index) {
            // When a selection is set, only the active document gets past this line, so its
            // offsets are never applied to another text.
            if (!all_documents && index != active_) continue;
            const SessionDocument& document = documents_[index];
            const TextSource text(document.text);
            const auto range = selection ? std::optional(std::pair(selection->start, selection->end)) : std::nullopt;
            auto collected = collect_matches(*query, text, range);
            if (!collected) {
                // One failing document ends the whole search. Title and hits are set only after
                // the loop, so no partial list is reported.
                report_.status = fmt_search_error(collected.error());
                return;
            }
            const std::vector<SearchMatch> matches = std::move(*collected);
            const std::size_t before = count;
            // Starts unset for each document, so the first hit is listed whatever its line, and
            // equal line numbers in two documents do not hide each other.
            std::optional<std::uint64_t> last_line;
            for (const SearchMatch& match : matches) {
                const SearchMatchContext context = build_rope_match_context(text, match.start, match.end);
                if (settings_.one_result_per_line && last_line == context.line) continue;
                last_line = context.line;
                hits.push_back(Json::array({document.name, context.line, context.column, context.match_text}));
                ++count;
            }
            if (count > before) ++documents_with_hits;
        }
        const std::size_t open = documents_.size();
        const std::string scope = all_documents ? fmt::format("{} of {} open {}", documents_with_hits, open,
                                                              open == 1 ? "document" : "documents")
                                  : selection   ? std::string("current selection")
                                                : std::string("current document");
        report_.title = fmt::format("Find All \u2014 {} in {}", matches_label(count), scope);
        report_.hits = std::move(hits);
        report_.status = fmt::format("Found {}{}", matches_label(count), selection ? " in selected text" : "");
    }

    // Marks matches in the whole active document, whatever in_selection says, then adds the Find
    // All list to the same report; that list does follow in_selection.
    void mark_all_matches() {
        auto query = dialog_query("Enter text to mark", false);
        if (!query) return;
        SessionDocument& document = active();
        const TextSource text(document.text);
        const bool bookmark = values_.bookmark_line;
        std::size_t count = 0;
        // Starts from the bookmarks already there, so marking adds to them. Old and new ones are
        // all expressed as line starts, so two matches on one line insert the same position.
        BookmarkSet bookmarks = bookmarked_line_starts(text, document.bookmarks);
        visit_all_matches(*query, text, [&](SearchMatch match) {
            ++count;
            if (bookmark) bookmarks.insert(text.line_start(text.line_of(match.start)));
            // Returning true keeps the visit going to the last match.
            return true;
        });
        // With --no-bookmark-line the document's set is left untouched, and the report then lists
        // the bookmarks it had before.
        if (bookmark) document.bookmarks = std::move(bookmarks);
        report_.bookmarks = bookmarked_line_numbers(text, document.bookmarks);
        find_all_in_documents(false);
        // Set after find_all_in_documents because that call writes its own status. The two counts
        // may differ: this one takes in every match, while the title's count may hold one per
        // line.
        report_.status =
            fmt::format("Marked {}{}", matches_label(count), bookmark ? " and bookmarked matching lines" : "");
    }

    void copy_marked_lines() {
        const SessionDocument& document = active();
        const TextSource text(document.text);
        const BookmarkSet lines = bookmarked_line_starts(text, document.bookmarks);
        // Leaves the clipboard as it was when there is nothing to copy.
        if (lines.empty()) {
            report_.status = "No marked lines to copy";
            return;
        }
        std::string copied;
        for (const std::size_t start : lines) {
            // The line runs up to the start of the next one, less its newline. In "ab\ncd" the
            // first line has end 3, reduced to 2, and copies "ab"; a last line without a newline
            // must keep its final byte, hence the test of the byte.
            std::size_t end = text.line_start(text.line_of(start) + 1);
            if (end > start && end <= text.size() && text.byte_at(end - 1) == '\n') --end;
            // The newline goes between lines only, so the copied text does not end with one of its
            // own.
            if (start != *lines.begin()) copied += '\n';
            copied += text.substr(start, end - start);
        }
        clipboard_ = std::move(copied);
        report_.clipboard = clipboard_;
        report_.status = fmt::format("Copied {} marked {}", lines.size(), lines.size() == 1 ? "line" : "lines");
    }

    // What the replace commands start from: a writable active document and the query.
    std::optional<CompiledSearchQuery> replace_query() {
        // Checked before the query, so a read-only document is refused even when the find text is
        // empty or invalid.
        if (active().read_only) {
            report_.status = std::string(read_only_refusal);
            return std::nullopt;
        }
        // An empty find text ends the replace commands silently, with an empty status.
        return dialog_query(std::nullopt, false);
    }

    // Replaces the last match if the planner accepts it, and otherwise searches for one. Repeated
    // replace steps therefore alternate: the first finds a match, the second replaces it, the
    // third finds again.
    void replace_current_match() {
        auto query = replace_query();
        if (!query) return;
        SessionDocument& document = active();
        if (last_search_match_ && last_search_match_->document == document.id) {
            const auto edit =
                plan_replace_current(*query, TextSource(document.text),
                                     {last_search_match_->start, last_search_match_->end}, values_.replace_text);
            if (!edit) {
                report_.status = edit.error();
                return;
            }
            // An empty plan is not an error: it falls through to the search below.
            if (*edit) {
                // Cleared because its offsets describe the text before the edit. With no last
                // match, the next replace step goes straight to searching.
                last_search_match_.reset();
                apply_edit(document, **edit);
                report_.status = "Replaced 1 match";
                return;
            }
        }
        find_in_document(dialog_direction(), true);
    }

    // The remembered scope, or nothing if another document is active or the text has changed
    // since. The revision decides, not the content: an edit followed by its undo still makes the
    // scope stale.
    std::optional<ScopeSelection> valid_replace_scope() {
        if (!replace_scope_ || replace_scope_->document != active().id) return std::nullopt;
        const SessionDocument& document = active();
        if (document.revision != replace_scope_->revision) return std::nullopt;
        if (std::max(replace_scope_->anchor, replace_scope_->active) > document.text.size()) return std::nullopt;
        return replace_scope_;
    }

    // Plans all replacements as a single edit, so one undo step takes them all back. With
    // in_selection it works on the remembered scope, not on the current selection, so moving the
    // caret after opening the Replace tab does not change what is replaced.
    void replace_all_in_document() {
        auto query = replace_query();
        if (!query) return;
        SessionDocument& document = active();
        const TextSource text(document.text);
        if (!values_.in_selection) {
            const auto edit = plan_replace_all(*query, text, values_.replace_text);
            if (!edit) {
                report_.status = edit.error();
            } else if (!*edit) {
                report_.status = "No matches to replace";
            } else {
                last_search_match_.reset();
                apply_edit(document, **edit);
                report_.status = fmt::format("Replaced {}", matches_label((*edit)->count));
            }
            return;
        }
        const auto scope = valid_replace_scope();
        if (!scope) {
            report_.status = "Selection changed \u2014 select text and reopen Replace";
            return;
        }
        if (scope->anchor == scope->active) {
            report_.status = "Select text before replacing in selection";
            return;
        }
        const std::size_t start = std::min(scope->anchor, scope->active);
        const std::size_t end = std::max(scope->anchor, scope->active);
        // A select step can name any byte offset, so an end may fall inside a multi-byte
        // character; replacing from there would split it.
        if (end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) {
            report_.status = "The selected replacement scope is no longer valid";
            return;
        }
        const auto edit = plan_replace_all(*query, text, values_.replace_text, SearchMatch{start, end});
        if (!edit) {
            report_.status = edit.error();
            return;
        }
        if (!*edit) {
            report_.status = "No matches to replace in selection";
            return;
        }
        last_search_match_.reset();
        // The scope's length, less the span the edit covers, plus the new text. For a scope 10..30
        // and an edit that puts 17 bytes over 12..25, this is 20 - 13 + 17 = 24, so the new scope
        // is 10..34.
        const std::size_t new_length = (end - start) - ((*edit)->end - (*edit)->start) + (*edit)->text.size();
        apply_edit(document, **edit);
        // The new range is selected and kept as the scope (the window selects it again once the
        // editor has settled, which the steps here already wait for).
        const bool reversed = scope->anchor > scope->active;
        // Overrides the selection moved by apply_edit and keeps its direction, so a backward
        // selection stays backward.
        document.anchor = reversed ? start + new_length : start;
        document.caret = reversed ? start : start + new_length;
        // Must come after apply_edit, which raises the revision. Holding the new value keeps the
        // scope valid, so another replace-all step can work on the same range.
        replace_scope_ = ScopeSelection{document.id, document.anchor, document.caret, document.revision};
        report_.status = fmt::format("Replaced {} in selection", matches_label((*edit)->count));
    }

    // A snapshot in tab order. It is taken once for planning and again after the question, so that
    // the plan can be checked against what the documents hold by then.
    std::vector<OpenDocumentText> open_document_texts() const {
        std::vector<OpenDocumentText> texts;
        texts.reserve(documents_.size());
        for (const SessionDocument& document : documents_) {
            texts.push_back({document.id, document.text, document.revision, document.read_only});
        }
        return texts;
    }

    void replace_all_in_open_documents() {
        // Does not go through replace_query: a read-only active document must not stop the others.
        // The read_only flag goes to the planner with each document instead.
        auto query = dialog_query("Enter text to replace", false);
        if (!query) return;
        const auto plan = plan_replace_in_open_documents(*query, open_document_texts(), values_.replace_text);
        if (!plan) {
            report_.status = plan.error();
            return;
        }
        // Asked only if some document would change. Without a question nothing can alter the
        // documents between planning and applying, so the check for changes sits inside this
        // branch.
        if (!plan->entries.empty() && settings_.confirm_replace_all) {
            report_.question = replace_all_question_text(*plan);
            // While the question is open the user may still edit the open documents.
            for (const QuestionEdit& edit : settings_.question_edits) {
                SessionDocument& document = documents_[edit.document];
                const std::size_t end = document.text.size();
                // A pure insertion at the end of the text. It goes through apply_edit, so it
                // raises the revision and can be undone, and it stays in place even if the answer
                // is no.
                apply_edit(document, DocumentEdit{end, end, edit.text, 0});
            }
            if (!settings_.answer_yes) {
                report_.status = "Replace All cancelled";
                return;
            }
            // The planned offsets belong to the earlier snapshot. If the plan no longer applies,
            // no document is replaced, not even those that are unchanged.
            if (!plan_still_applies(*plan, open_document_texts())) {
                report_.status = std::string(replace_all_changed_text);
                return;
            }
        }
        last_search_match_.reset();
        for (const PlannedDocumentEdit& entry : plan->entries) {
            // Found by id, not by position. Each document gets its own edit and so its own undo
            // step; one undo restores only the active document.
            if (SessionDocument* document = document_by_id(entry.id)) apply_edit(*document, entry.edit);
        }
        report_.status = replace_all_report_text(*plan);
    }

    // Takes the current selection as the replace scope when the Replace tab first opens. Later
    // replace-tab steps return at once and keep the scope as it is.
    void switch_to_replace_tab() {
        if (replace_tab_) return;
        replace_tab_ = true;
        const SessionDocument& document = active();
        const auto selection = selection_range();
        if (!selection) {
            replace_scope_.reset();
            // With nothing selected there is no scope, so the option is switched off and
            // replace-all works on the whole document.
            values_.in_selection = false;
            return;
        }
        replace_scope_ = ScopeSelection{document.id, document.anchor, document.caret, document.revision};
        const std::string selected = document.text.substr(selection->start, selection->end - selection->start);
        // Counts characters rather than bytes, so "é" counts once although it takes two bytes. A
        // long selection switches the option on; a short one leaves it as it was.
        if (utf8_scalar_count(selected) >= settings_.auto_check_in_selection_chars) values_.in_selection = true;
    }

    std::vector<SessionDocument> documents_;
    // Index into documents_, changed by an activate step and by reveal(). It stays in range
    // because parse_step checks the number and reveal() looks the document up.
    std::size_t active_ = 0;
    // Starts from the command line and then changes with the steps: find, with, select-next,
    // select-previous and replace-tab all write to it.
    FindDialogValues values_;
    SessionSettings settings_;
    // The position that find, replace and the counter share. It holds byte offsets into one
    // document's text, which is why the replace commands clear it before they edit.
    std::optional<LastSearchMatch> last_search_match_;
    std::optional<ScopeSelection> replace_scope_;
    bool replace_tab_ = false;
    std::string clipboard_;
    StepReport report_;
};

// "A:B" as two numbers.
std::optional<std::pair<std::size_t, std::size_t>> parse_pair(std::string_view text) {
    // Splits at the first colon. Both halves must be numbers: "3:9" gives 3 and 9, while "3" and
    // "3:" are refused.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto first = parse_number<std::size_t>(text.substr(0, colon));
    const auto second = parse_number<std::size_t>(text.substr(colon + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

// A 1-based document number within the open documents, as an index.
std::optional<std::size_t> parse_document_number(std::string_view text, std::size_t open) {
    const auto number = parse_number<std::size_t>(text);
    // Zero is tested before the subtraction, which would otherwise wrap. With three documents
    // open, "1" gives 0 and "3" gives 2, while "0" and "4" are refused.
    if (!number || *number == 0 || *number > open) return std::nullopt;
    return *number - 1;
}

// Tries the plain step names first, then name=value. Nothing is returned for an unknown name or a
// bad value. `open` is the number of documents, needed to check an activate step.
std::optional<Step> parse_step(const std::string& raw, std::size_t open) {
    static constexpr std::pair<std::string_view, StepKind> plain[] = {
        {"next", StepKind::next},
        {"previous", StepKind::previous},
        {"button", StepKind::button},
        {"count", StepKind::count},
        {"find-all", StepKind::find_all},
        {"find-all-docs", StepKind::find_all_docs},
        {"mark", StepKind::mark},
        {"copy-marked", StepKind::copy_marked},
        {"replace", StepKind::replace},
        {"replace-all", StepKind::replace_all},
        {"replace-all-docs", StepKind::replace_all_docs},
        {"select-next", StepKind::select_next},
        {"select-previous", StepKind::select_previous},
        {"volatile-next", StepKind::volatile_next},
        {"volatile-previous", StepKind::volatile_previous},
        {"replace-tab", StepKind::replace_tab},
        {"undo", StepKind::undo},
    };
    Step step{.raw = raw};
    for (const auto& [name, kind] : plain) {
        if (raw == name) {
            step.kind = kind;
            return step;
        }
    }
    // Only the first equals sign separates, so find=a=b searches for "a=b". An empty value is
    // accepted for find and with, which lets a step clear either text.
    const auto equals = raw.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string_view name = std::string_view(raw).substr(0, equals);
    const std::string_view value = std::string_view(raw).substr(equals + 1);
    if (name == "find" || name == "with") {
        step.kind = name == "find" ? StepKind::find : StepKind::with;
        step.text = std::string(value);
        return step;
    }
    if (name == "caret") {
        const auto position = parse_number<std::size_t>(value);
        if (!position) return std::nullopt;
        step.kind = StepKind::caret;
        step.first = *position;
        return step;
    }
    if (name == "select") {
        const auto range = parse_pair(value);
        if (!range) return std::nullopt;
        step.kind = StepKind::select;
        step.first = range->first;
        step.second = range->second;
        return step;
    }
    if (name == "activate") {
        const auto index = parse_document_number(value, open);
        if (!index) return std::nullopt;
        step.kind = StepKind::activate;
        step.first = *index;
        return step;
    }
    return std::nullopt;
}

// Checks everything before any step runs: options, then files, then the options that name a
// document, then the steps. A mistake in any of them returns 1 with nothing printed to stdout.
int find_session(std::span<const std::string> arguments) {
    const auto separator = std::ranges::find(arguments, std::string("--"));
    const auto before = std::span<const std::string>(arguments.begin(), separator);
    // Without "--" there are no steps, and the command prints just the documents' text.
    const auto steps_text = separator == arguments.end() ? std::span<const std::string>()
                                                         : std::span<const std::string>(separator + 1, arguments.end());
    FindDialogValues values;
    SessionSettings settings;
    bool print_text = true;
    std::vector<std::string> files;
    std::vector<std::string> read_only_numbers;
    std::vector<std::string> question_edits;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string& word = before[i];
        // Options and files may be mixed; files keep their relative order, which becomes the tab
        // order. A word with a single dash counts as a file name.
        if (!word.starts_with("--")) {
            files.push_back(word);
            continue;
        }
        const std::string name = word.substr(2);
        static constexpr std::string_view valued[] = {"find",   "replace",   "mode",
                                                      "answer", "read-only", "edit-during-question"};
        if (std::ranges::find(valued, name) != std::end(valued)) {
            if (i + 1 >= before.size()) return fail("bad option " + word);
            // Takes the next word whatever it looks like, so `--find --case` searches for
            // "--case". Advancing i keeps the value from being read as a file or option of its
            // own.
            const std::string& value = before[++i];
            if (name == "find") {
                values.find_text = value;
            } else if (name == "replace") {
                values.replace_text = value;
            } else if (name == "mode") {
                if (value == "normal") {
                    values.mode = SearchMode::normal;
                } else if (value == "extended") {
                    values.mode = SearchMode::extended;
                } else if (value == "regex") {
                    values.mode = SearchMode::regex;
                } else {
                    return fail("bad option --mode " + value);
                }
            } else if (name == "answer") {
                if (value != "yes" && value != "no") return fail("bad option --answer " + value);
                settings.answer_yes = value == "yes";
            } else if (name == "read-only") {
                // Kept as text for now, like the question edits: the number can be checked only
                // once it is known how many documents are open.
                read_only_numbers.push_back(value);
            } else {
                question_edits.push_back(value);
            }
            continue;
        }
        if (name == "case") {
            values.match_case = true;
        } else if (name == "word") {
            values.whole_word = true;
        } else if (name == "no-wrap") {
            values.wrap_around = false;
        } else if (name == "backward") {
            values.backward_direction = true;
        } else if (name == "dotall") {
            values.dot_matches_newline = true;
        } else if (name == "in-selection") {
            values.in_selection = true;
        } else if (name == "no-bookmark-line") {
            values.bookmark_line = false;
        } else if (name == "every-hit") {
            settings.one_result_per_line = false;
        } else if (name == "no-confirm") {
            settings.confirm_replace_all = false;
        } else if (name == "no-text") {
            print_text = false;
        } else {
            return fail("bad option " + word);
        }
    }
    if (files.empty()) return fail(std::string("usage: ") + std::string(usage_text));

    std::vector<SessionDocument> documents;
    for (const std::string& file : files) {
        auto loaded = read_and_decode_file(file, 255);
        if (!loaded) return fail(file + ": " + loaded.error().message());
        SessionDocument document;
        // Ids run from 1 in tab order and are unique even when the same file is given twice.
        document.id = documents.size() + 1;
        document.name = std::filesystem::path(file).filename().string();
        document.text = take_loaded_rope(*loaded);
        documents.push_back(std::move(document));
    }
    for (const std::string& number : read_only_numbers) {
        const auto index = parse_document_number(number, documents.size());
        if (!index) return fail("bad option --read-only " + number);
        documents[*index].read_only = true;
    }
    for (const std::string& edit : question_edits) {
        const auto colon = edit.find(':');
        const auto index = colon == std::string::npos
                               ? std::nullopt
                               : parse_document_number(std::string_view(edit).substr(0, colon), documents.size());
        if (!index) return fail("bad option --edit-during-question " + edit);
        // Split at the first colon only, so "2:a:b" appends "a:b" to the second document.
        settings.question_edits.push_back({*index, edit.substr(colon + 1)});
    }
    std::vector<Step> steps;
    for (const std::string& raw : steps_text) {
        auto step = parse_step(raw, documents.size());
        // All steps are parsed before the first one runs, so a bad last step does not leave half a
        // session's output behind.
        if (!step) return fail("bad step " + raw);
        steps.push_back(std::move(*step));
    }

    // The documents and settings move into the session; from here on they are reached through it.
    FindSession session(std::move(documents), std::move(values), std::move(settings));
    for (const Step& step : steps) {
        StepReport report = session.run(step);
        // Fetched after the step has run, because the step may have made another document active.
        const SessionDocument& active = session.active_document();
        Json out = Json::object();
        out["step"] = step.raw;
        out["status"] = report.status;
        out["selection"] = Json::array({active.anchor, active.caret});
        // Worked out from the state the step left behind, so a find step already shows the counter
        // for its new text.
        out["counter"] = session.counter_text();
        if (report.question) out["question"] = *report.question;
        if (report.title) out["title"] = *report.title;
        if (report.hits) out["hits"] = std::move(*report.hits);
        if (report.bookmarks) out["bookmarks"] = *report.bookmarks;
        if (report.clipboard) out["clipboard"] = *report.clipboard;
        print(out);
    }
    if (print_text) {
        // Prints the texts as they stand after the last step, in tab order and whether or not they
        // were edited.
        for (const SessionDocument& document : session.documents()) {
            Json out = Json::object();
            out["document"] = document.name;
            out["text"] = document.text.to_string();
            print(out);
        }
    }
    // A step that finds nothing or is refused says so in its status; the command still ends with
    // 0.
    return 0;
}

// Initialising this constant is what makes the subcommand known; the call would not run without a
// variable to initialise.
const bool registered_find_session = register_subcommand("find-session", usage_text, find_session);

}  // namespace

}  // namespace quillmark::inspect
