// The logic of the Find dialog's commands over plain values: the query from the dialog's state,
// Find Next / Previous with the last found match, counting, the match counter, replacing one
// match, Replace All in a document, a selection or every open document, the search histories, the
// fields' hint line and the window's placement and opacity. Nothing here edits a document: the
// commands return the range to reveal, the edit to apply (one undo step) and the status text.
// Matches are counted by visiting, never kept in a list, so a one-character query over a huge
// document costs no more memory than a rare one. Pure; positions are byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/preferences/search_preferences.hpp"
#include "quillmark/search/matching.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

// The dialog's tabs, in strip order.
enum class FindDialogTab : std::uint8_t { find = 0, replace = 1, find_in_files = 2, find_in_projects = 3, mark = 4 };
[[nodiscard]] std::string_view find_dialog_tab_label(FindDialogTab tab);
[[nodiscard]] std::string_view search_mode_description(SearchMode mode);
// "● name" when on, "○ name" when off.
[[nodiscard]] std::string option_label(bool on, std::string_view name);

// What the commands read of the dialog.
struct FindDialogValues {
    std::string find_text;
    std::string replace_text;
    SearchMode mode = SearchMode::normal;
    bool match_case = false;
    bool whole_word = false;
    bool wrap_around = true;
    bool backward_direction = false;
    bool dot_matches_newline = false;
    bool in_selection = false;
    bool bookmark_line = true;
    friend bool operator==(const FindDialogValues&, const FindDialogValues&) = default;
};

// The range the last Find selected, from which the next Find continues.
struct LastSearchMatch {
    DocumentId document = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const LastSearchMatch&, const LastSearchMatch&) = default;
};

[[nodiscard]] SearchOptions find_search_options(const FindDialogValues& values);
// Nothing for an empty Find text; the error as its status text.
[[nodiscard]] std::expected<std::optional<CompiledSearchQuery>, std::string> build_find_query(
    const FindDialogValues& values);

// "1 match", "0 matches", "2 matches".
[[nodiscard]] std::string matches_label(std::size_t count);
// "1 document", "2 documents" and the like.
[[nodiscard]] std::string counted(std::size_t count, std::string_view one, std::string_view many);

// Calls visit with each match in order until it returns false. Literal queries are matched chunk by
// chunk; a regular-expression query reads one copy of the text.
void visit_all_matches(const CompiledSearchQuery& query, const TextSource& text,
                       const std::function<bool(SearchMatch)>& visit);

// Every match in order: those within [range.first, range.second) when a range is given (the
// selection of Find All in selection), else those of the whole text.
[[nodiscard]] std::expected<std::vector<SearchMatch>, SearchError> collect_matches(
    const CompiledSearchQuery& query, const TextSource& text, std::optional<std::pair<std::size_t, std::size_t>> range);

// A match found by visiting: its 1-based place among all matches and how many there are.
struct MatchTally {
    std::optional<SearchMatch> match;
    std::size_t index = 0;  // 0 without a match
    std::size_t count = 0;
};

// The match adjacent_match would choose from `position`, found without keeping a list.
[[nodiscard]] MatchTally locate_adjacent_match(const CompiledSearchQuery& query, const TextSource& text,
                                               std::size_t position, SearchDirection direction, Wrap wrap);
// The match after a known one, without counting again: `position` is the end of the known match,
// which is number `known_index` of `count`. Literal queries only (nothing for a regex query).
[[nodiscard]] std::optional<MatchTally> next_literal_match(const CompiledSearchQuery& query, const TextSource& text,
                                                           std::size_t position, std::size_t known_index,
                                                           std::size_t count, Wrap wrap);
// The number of matches, and the 1-based place of the one equal to `current` when there is one.
[[nodiscard]] MatchTally tally_matches(const CompiledSearchQuery& query, const TextSource& text,
                                       std::optional<SearchMatch> current = std::nullopt);
// Matches of the whole text lying within [start, end); the range error's text for a bad range.
[[nodiscard]] std::expected<std::size_t, std::string> count_matches_in_range(const CompiledSearchQuery& query,
                                                                             const TextSource& text, std::size_t start,
                                                                             std::size_t end);

// The counter beside Find what: "—" for no query, "{n} matches" or "{i}/{n}".
inline constexpr std::string_view counter_no_query = "\u2014";
[[nodiscard]] std::string match_counter_text(const MatchTally& tally);

// Where Find continues: the last match in this document, else the top (or the bottom going back).
[[nodiscard]] std::size_t find_start_position(const std::optional<LastSearchMatch>& last, DocumentId document,
                                              std::size_t text_size, SearchDirection direction, bool restart);

// The outcome of one Find: the match to reveal (with its document) and the status text.
struct FindOutcome {
    std::optional<LastSearchMatch> reveal;
    std::string status;
};
[[nodiscard]] FindOutcome find_in_text(const CompiledSearchQuery& query, DocumentId document, const TextSource& text,
                                       std::size_t position, SearchDirection direction);

// "Count: {n} {match|matches}" with " in selected text".
[[nodiscard]] std::string count_status_text(std::size_t count, bool in_selection);

// One edit of a document's text: [start, end) becomes `text`.
struct DocumentEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    std::size_t count = 0;  // matches replaced
    // The replaced matches of a Replace All, in order: [start, end) of the text became
    // [at, at + length) of `text`; everything between them stays as it was.
    struct Replaced {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t at = 0;
        std::size_t length = 0;
        friend bool operator==(const Replaced&, const Replaced&) = default;
    };
    std::vector<Replaced> replaced;
};

// Replace All over [start, end) of the text (the whole text without a range; a range's text acts as
// a text of its own for anchors and whole-word tests). The edit covers only the first match's start
// to the last match's end, so marks outside it survive. Nothing without a match.
[[nodiscard]] std::expected<std::optional<DocumentEdit>, std::string> plan_replace_all(
    const CompiledSearchQuery& query, const TextSource& text, std::string_view replacement,
    std::optional<SearchMatch> range = std::nullopt);

// Replace of the current match: the edit when [start, end) still holds the query's first match at
// or after its start; nothing when it no longer does; the error text of a bad range or replacement.
[[nodiscard]] std::expected<std::optional<DocumentEdit>, std::string> plan_replace_current(
    const CompiledSearchQuery& query, const TextSource& text, SearchMatch range, std::string_view replacement);

// An open document as Replace All in All Opened Documents sees it.
struct OpenDocumentText {
    DocumentId id = 0;
    Rope text;
    std::uint64_t revision = 0;
    bool read_only = false;
};

struct PlannedDocumentEdit {
    DocumentId id = 0;
    std::uint64_t revision = 0;  // the edit applies only while the document is at it
    DocumentEdit edit;
};

struct OpenDocumentsPlan {
    std::vector<PlannedDocumentEdit> entries;
    std::size_t replaced = 0;
    std::size_t skipped_matches = 0;
    std::size_t skipped_documents = 0;
};

// Plans every writable document (read-only ones are only counted); the first error ends it.
[[nodiscard]] std::expected<OpenDocumentsPlan, std::string> plan_replace_in_open_documents(
    const CompiledSearchQuery& query, std::span<const OpenDocumentText> documents, std::string_view replacement);
inline constexpr std::string_view replace_all_question_title = "Replace All in All Opened Documents";
[[nodiscard]] std::string replace_all_question_text(const OpenDocumentsPlan& plan);
[[nodiscard]] std::string replace_all_report_text(const OpenDocumentsPlan& plan);
// A planned document closed, edited, reloaded or made read-only while the question was open.
inline constexpr std::string_view replace_all_changed_text =
    "Replace All cancelled: an open document changed while the question was shown";
// True when every planned document is still open, writable and at its planned revision.
[[nodiscard]] bool plan_still_applies(const OpenDocumentsPlan& plan, std::span<const OpenDocumentText> documents);

// The search histories: newest first, at most 10 entries of at most 2,047 characters.
inline constexpr std::size_t search_history_max_entries = 10;
inline constexpr std::size_t search_history_max_chars = 2'047;
// True when the list changed.
bool push_search_history_entry(std::vector<std::string>& list, std::string_view text, bool allow_empty);
// A history row: at most 120 characters, control characters made visible.
[[nodiscard]] std::string history_entry_display_text(std::string_view entry, bool replace_list);
// The hint line under a field.
[[nodiscard]] std::string search_field_hint_text(std::string_view value, SearchField field);

// The dialog window: 810 x 640, placed at the stored point or centred on the main window, then
// clamped into the nearest monitor.
inline constexpr int find_dialog_width = 810;
inline constexpr int find_dialog_height = 640;
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
struct ScreenPoint {
    int x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};
[[nodiscard]] ScreenPoint find_dialog_position(const std::optional<SearchDialogPosition>& stored,
                                               const std::optional<ScreenRect>& main_window,
                                               std::span<const ScreenRect> monitors,
                                               const std::optional<ScreenRect>& main_monitor);
// Rounded and saturated to 32 bits; not-a-number becomes 0.
[[nodiscard]] std::int32_t window_coordinate(double value);

// Opacity of the window from the transparency settings and its focus.
[[nodiscard]] double find_dialog_opacity(const SearchTransparencyPreferences& transparency, bool focused);
[[nodiscard]] std::uint8_t alpha_from_slider(int percent);
[[nodiscard]] int slider_from_alpha(std::uint8_t alpha);
// "59% opacity".
[[nodiscard]] std::string opacity_label_text(std::uint8_t alpha);

// Incremental search: the query is always literal, at most 4,096 bytes; at most 1,000,000 matches.
inline constexpr std::size_t incremental_query_max_bytes = 4'096;
struct IncrementalMatches {
    std::optional<std::size_t> current;
    std::string query;
    std::shared_ptr<const std::vector<SearchMatch>> ranges;
    std::size_t anchor = 0;
};
// Every match and the one at or after the anchor (the first with wrap around), or the error text.
[[nodiscard]] std::expected<IncrementalMatches, std::string> run_incremental_search(std::string_view query,
                                                                                    const TextSource& text,
                                                                                    std::size_t anchor,
                                                                                    const SearchOptions& options);
// The next or previous match of the bar's step table; none when not found.
[[nodiscard]] std::optional<std::size_t> step_incremental_match(std::span<const SearchMatch> ranges,
                                                                std::optional<std::size_t> current, std::size_t anchor,
                                                                SearchDirection direction, bool wrap);

}  // namespace quillmark
