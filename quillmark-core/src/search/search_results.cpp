/*
 * Turns search hits into a grouped list of rows that can be selected, and produces the texts that
 * describe it. Hits come from file_search_result_hits or find_all_hits; group_results_by_path
 * gathers them under one group per target, and build_search_result_rows flattens groups and hits
 * into rows, leaving out the matches of collapsed groups. A row stores a group index or a hit
 * index, while a selection also remembers positions in the row list. Those positions go stale when
 * the rows are rebuilt, so fix_selection_after_rebuild has to run before select_search_result_rows
 * is used on the new list.
 */
#include "quillmark/search/search_results.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <map>
#include <utility>
#include "quillmark/base/paths.hpp"

namespace quillmark {

namespace {

// A file path as the list of its components, for group keys: a leading root marker keeps
// absolute and relative paths apart.
std::vector<std::string_view> path_components(std::string_view path) {
    // The parts are views into the caller's string, so that string must outlive the returned list.
    // ".." is kept as an ordinary component: "a/../b" and "b" give different lists.
    std::vector<std::string_view> parts;
    const bool long_prefix = path.starts_with(R"(\\?\)");
    if (long_prefix) {
        parts.emplace_back(R"(\\?\)");
        path.remove_prefix(4);
    } else if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
        // Both slash styles give the same marker, so "/a//b/./c" and "\a\b\c" both become "/",
        // "a", "b", "c", while "a/b/c" has no marker.
        parts.emplace_back("/");
    }
    const auto separator = [long_prefix](char c) { return c == '\\' || (!long_prefix && c == '/'); };
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final component, which has no
    // separator after it, is also cut off. An empty path gives an empty list.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !separator(path[i])) continue;
        const std::string_view part = path.substr(start, i - start);
        start = i + 1;
        if (long_prefix) {
            parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    return parts;
}

// An ordering of keys that agrees with `group_keys_equal`.
struct KeyLess {
    using Parts = std::vector<std::string>;
    // The variant index comes first in the key, so targets of different kinds cannot collide even
    // when their text is the same.
    static std::pair<std::size_t, Parts> order_key(const SearchResultGroupKey& key) {
        Parts parts;
        if (const auto* document = std::get_if<DocumentTarget>(&key)) {
            // Zero padding to 20 digits makes text order follow numeric order: 7 sorts before 10,
            // which the bare strings "7" and "10" would not do.
            parts.push_back(fmt::format("{:020}", document->id));
        } else if (const auto* file = std::get_if<FileTarget>(&key)) {
            const std::string text = file->path.string();
            // The views point into the local text, so each part is copied into an owned string
            // before the key leaves this function.
            for (const std::string_view part : path_components(text)) parts.emplace_back(part);
        } else {
            parts.push_back(std::get<UnresolvedTarget>(key).text);
        }
        return {key.index(), std::move(parts)};
    }
};

// Only exactly 1 takes the singular, so zero reads "0 matches".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string_view availability_word(SearchResultAvailability availability) {
    switch (availability) {
        case SearchResultAvailability::current:
            return "current";
        case SearchResultAvailability::changed:
            return "changed";
        case SearchResultAvailability::missing:
            return "missing";
        case SearchResultAvailability::unverified:
            return "unverified";
        case SearchResultAvailability::unsupported_platform_path:
            return "unsupported platform path";
        case SearchResultAvailability::unsafe_path:
            return "unsafe path";
    }
    // Reached only for a value outside the listed enumerators.
    return "unverified";
}

std::string_view availability_word(std::optional<SearchResultAvailability> availability) {
    return availability ? availability_word(*availability) : "unverified";
}

bool group_keys_equal(const SearchResultGroupKey& a, const SearchResultGroupKey& b) {
    // This check also makes the std::get on b below valid, since std::get throws when the variant
    // holds another alternative.
    if (a.index() != b.index()) return false;
    if (const auto* file = std::get_if<FileTarget>(&a)) {
        // Both strings are named locals because the compared components are views into them;
        // temporaries would be gone before the comparison.
        const std::string left = file->path.string();
        const std::string right = std::get<FileTarget>(b).path.string();
        return path_components(left) == path_components(right);
    }
    return a == b;
}

// Groups appear in the order in which their first hit appears, not in key order; the map serves
// only for lookup. Hits with targets A, B, A give group A with hits 0 and 2, group B with hit 1,
// and group_of_hit 0, 1, 0.
SearchResultsState group_results_by_path(std::string title, SearchResultsQuery query,
                                         std::vector<SearchResultHit> hits) {
    SearchResultsState state;
    state.title = std::move(title);
    state.query = std::move(query);
    state.group_of_hit.reserve(hits.size());
    std::map<std::pair<std::size_t, KeyLess::Parts>, std::size_t> index;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const SearchResultHit& hit = hits[i];
        // The value offered is the index the next group will get, so it is right only because a
        // new group is pushed in this same pass. For a known key the stored index stays.
        auto [at, added] = index.try_emplace(KeyLess::order_key(hit.target), state.groups.size());
        if (added) {
            std::string label = hit.display_path;
            // The first hit of a group decides its label. A hit with no availability adds no
            // suffix, although availability_word would call it "unverified".
            if (hit.availability && *hit.availability != SearchResultAvailability::current) {
                label = fmt::format("{} [{}]", hit.display_path, availability_word(*hit.availability));
            }
            state.groups.push_back({std::move(label), {}, hit.target});
        }
        state.groups[at->second].hits.push_back(i);
        state.group_of_hit.push_back(at->second);
    }
    // The move has to wait until the loop is done, since the loop reads the hits by reference.
    state.results = std::make_shared<const std::vector<SearchResultHit>>(std::move(hits));
    return state;
}

// Sets iterate in sorted order, so comparing them element by element is enough.
bool selection_sets_differ(const std::set<SearchResultRow>& a, const std::set<SearchResultRow>& b) {
    return a.size() != b.size() || !std::ranges::equal(a, b);
}

// Applies one selection gesture to the row at position. Replace and toggle move both anchor and
// focus there; extend selects everything between the anchor and position and moves only the focus.
// When the answer is limit_reached, the selection is left untouched. The stored positions must
// belong to this same rows list.
SelectAnswer select_search_result_rows(SearchResultsSelection& selection, const std::vector<SearchResultRow>& rows,
                                       std::size_t position, SelectMode mode) {
    // An out-of-range position throws here, before the selection is modified.
    const SearchResultRow row = rows.at(position);
    const bool has_base = selection.anchor_position || selection.focus_position;
    // Extending without an anchor or a focus has nothing to extend from, so it acts as a plain
    // replace.
    if (mode == SelectMode::replace || (mode == SelectMode::extend && !has_base)) {
        const std::set<SearchResultRow> single{row};
        // Only rows are compared, not positions: the answer can be unchanged while the stored
        // positions below are still refreshed.
        const bool same = !selection_sets_differ(selection.selected, single) && selection.anchor_row == row &&
                          selection.focused_row == row;
        selection.selected = single;
        selection.anchor_position = selection.focus_position = position;
        selection.anchor_row = selection.focused_row = row;
        return same ? SelectAnswer::unchanged : SelectAnswer::changed;
    }
    if (mode == SelectMode::toggle) {
        // erase returns 0 when the row was not selected, and only then is it added. The limit is
        // checked only on that path, so a full selection can still be reduced.
        if (!selection.selected.erase(row)) {
            if (selection.selected.size() >= search_results_selection_limit) return SelectAnswer::limit_reached;
            selection.selected.insert(row);
        }
        selection.anchor_position = selection.focus_position = position;
        selection.anchor_row = selection.focused_row = row;
        return SelectAnswer::changed;
    }
    // Only extend with a base gets this far, so at least one of the two positions is set and the
    // dereference is valid.
    const std::size_t base = selection.anchor_position ? *selection.anchor_position : *selection.focus_position;
    const SearchResultRow base_row = selection.anchor_row    ? *selection.anchor_row
                                     : selection.focused_row ? *selection.focused_row
                                                             : row;
    const std::size_t low = std::min(base, position);
    const std::size_t high = std::max(base, position);
    // high - low is one less than the number of rows. With a limit of 100, rows 0 to 99 give 99
    // and pass, while 0 to 100 are refused.
    if (high - low >= search_results_selection_limit) return SelectAnswer::limit_reached;
    std::vector<SearchResultRow> range(rows.begin() + static_cast<std::ptrdiff_t>(low),
                                       rows.begin() + static_cast<std::ptrdiff_t>(high) + 1);
    std::ranges::sort(range);
    std::set<SearchResultRow> chosen(range.begin(), range.end());
    SelectAnswer answer = SelectAnswer::unchanged;
    // The same set can still count as a change when the focus moves: toggling rows 5, 4, 3 leaves
    // the focus on 3, and extending to 5 selects the same three rows but shifts the focus.
    if (selection_sets_differ(chosen, selection.selected) || !selection.focused_row) {
        answer = SelectAnswer::changed;
    } else if (selection.focused_row != row) {
        answer = SelectAnswer::changed;
    }
    // The anchor position is not rewritten, so repeated extends turn on the same row: from anchor
    // 4, extending to 7 selects 4 to 7, and then extending to 2 selects 2 to 4.
    selection.selected = std::move(chosen);
    selection.focused_row = row;
    selection.focus_position = position;
    selection.anchor_row = base_row;
    return answer;
}

// A header row carries a group index and a match row a hit index into state.results, which must
// not be null. With group 0 holding hits 0 and 2, group 1 holding hit 1, and group 0 collapsed,
// the rows are header 0, header 1, match 1.
std::vector<SearchResultRow> build_search_result_rows(const SearchResultsState& state,
                                                      const std::set<std::size_t>& collapsed) {
    std::vector<SearchResultRow> rows;
    rows.reserve(state.groups.size() + state.results->size());
    for (std::size_t g = 0; g < state.groups.size(); ++g) {
        rows.push_back({SearchResultRowKind::file_header, g});
        if (collapsed.contains(g)) continue;
        for (const std::size_t h : state.groups[g].hits) rows.push_back({SearchResultRowKind::match, h});
    }
    return rows;
}

// Finds the focused and anchor rows again in a new row list and updates their positions. The set
// of selected rows is not changed, so matches hidden by a collapse stay selected. group_of_hit
// must come from the state the rows were built from.
void fix_selection_after_rebuild(SearchResultsSelection& selection, const std::vector<SearchResultRow>& rows,
                                 const std::vector<std::size_t>& group_of_hit) {
    const auto position_of = [&rows](const SearchResultRow& row) -> std::optional<std::size_t> {
        const auto at = std::ranges::find(rows, row);
        if (at == rows.end()) return std::nullopt;
        return static_cast<std::size_t>(at - rows.begin());
    };
    if (selection.focused_row) {
        if (const auto at = position_of(*selection.focused_row)) {
            selection.focus_position = at;
        } else if (selection.focused_row->kind == SearchResultRowKind::match &&
                   selection.focused_row->index < group_of_hit.size()) {
            // A focused match that is no longer listed, as after its group was collapsed, hands
            // the focus to the header of that group. If the header is absent too, the focus is
            // cleared.
            const SearchResultRow header{SearchResultRowKind::file_header, group_of_hit[selection.focused_row->index]};
            selection.focused_row = header;
            selection.focus_position = position_of(header);
            if (!selection.focus_position) selection.focused_row.reset();
        } else {
            selection.focused_row.reset();
            selection.focus_position.reset();
        }
    } else {
        selection.focus_position.reset();
    }
    if (selection.anchor_row) {
        if (const auto at = position_of(*selection.anchor_row)) {
            selection.anchor_position = at;
        } else {
            // The focus is repaired first because a lost anchor falls back to it. If the focus was
            // cleared, the anchor ends up empty as well.
            selection.anchor_row = selection.focused_row;
            selection.anchor_position = selection.focus_position;
        }
    } else {
        selection.anchor_position.reset();
    }
}

// Returns 0 when there are results; otherwise 1 for an empty or blank title, 3 for a title
// beginning with "Replace in ", and 2 for any other title.
int search_results_empty_state(const SearchResultsState& state) {
    if (!state.results->empty()) return 0;
    const auto first = state.title.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return 1;
    if (state.title.starts_with("Replace in ")) return 3;
    return 2;
}

std::string search_results_summary_text(const SearchResultsState& state) {
    const std::size_t n = state.results->size();
    const std::size_t m = state.groups.size();
    return fmt::format("{} in {}", plural(n, "match", "matches"), plural(m, "document", "documents"));
}

std::string search_results_title_text(const SearchResultsState& state) {
    return state.title.empty() ? std::string("Search Results") : state.title;
}

// Each non-empty answer ends in a comma and a space so that callers can put it straight in front
// of their own text.
std::string search_result_state_words(const SearchResultsSelection& selection, const SearchResultRow& row) {
    const bool selected = selection.selected.contains(row);
    const bool focused = selection.focused_row == row;
    if (selected && focused) return "Selected, focused, ";
    if (selected) return "Selected, ";
    if (focused) return "Focused, ";
    return {};
}

std::string search_result_header_text(const SearchResultsState& state, const SearchResultsSelection& selection,
                                      const std::set<std::size_t>& collapsed, std::size_t group) {
    const std::string words = search_result_state_words(selection, {SearchResultRowKind::file_header, group});
    const char* fold = collapsed.contains(group) ? "Collapsed" : "Expanded";
    // The group index is checked only after the state words and fold word are made, so an unknown
    // group still reports those two.
    if (group >= state.groups.size()) return fmt::format("{}{}, document unavailable", words, fold);
    const SearchResultGroup& g = state.groups[group];
    return fmt::format("{}{}, {} \u2014 {}", words, fold, g.label, plural(g.hits.size(), "match", "matches"));
}

std::string search_result_position_text(const SearchResultsState& state, const SearchResultsSelection& selection,
                                        std::size_t hit) {
    return search_result_state_words(selection, {SearchResultRowKind::match, hit}) +
           search_result_position_label(state, hit);
}

std::string search_result_header_label(const SearchResultsState& state, const std::set<std::size_t>& collapsed,
                                       std::size_t group) {
    // An empty selection yields no state words, which leaves the same header text without
    // "Selected" or "Focused".
    return search_result_header_text(state, SearchResultsSelection{}, collapsed, group);
}

std::string search_result_position_label(const SearchResultsState& state, std::size_t hit) {
    if (hit >= state.results->size()) return "unavailable";
    const SearchResultHit& h = (*state.results)[hit];
    // A known availability is shown even when it is current, as in "12:5 · current"; group labels
    // leave that case out.
    if (h.availability) return fmt::format("{}:{} \u00b7 {}", h.line, h.column, availability_word(h.availability));
    return fmt::format("{}:{}", h.line, h.column);
}

std::string search_results_navigation_text(const SearchResultsState& state, const SearchResultsSelection& selection,
                                           const std::vector<SearchResultRow>& rows) {
    constexpr std::string_view fallback = "Use arrow keys to navigate Search Results";
    if (!selection.focused_row || !selection.focus_position) return std::string(fallback);
    const SearchResultRow& row = *selection.focused_row;
    std::string description;
    if (row.kind == SearchResultRowKind::match && row.index < state.results->size()) {
        const SearchResultHit& hit = (*state.results)[row.index];
        description = fmt::format("result at line {}, column {}", hit.line, hit.column);
    } else if (row.kind == SearchResultRowKind::file_header && row.index < state.groups.size()) {
        description = fmt::format("document {}", state.groups[row.index].label);
    } else {
        return std::string(fallback);
    }
    // Positions count from zero, hence the + 1. The selected count comes from the whole set, so it
    // can include rows that are hidden at the moment.
    return fmt::format("{} selected. {}, row {} of {}", selection.selected.size(), description,
                       *selection.focus_position + 1, rows.size());
}

std::string selection_limit_text() {
    // Uses the same constant that select_search_result_rows enforces, so the stated number follows
    // the real limit.
    return fmt::format("Search Results selection is limited to {} rows", search_results_selection_limit);
}

// With no valid focus, every key leads to row 0 except end, which leads to the last row. An empty
// list also gives 0, so the caller has to check count before using the result as an index.
std::size_t results_navigation_target(ResultsNavigationKey key, std::optional<std::size_t> focus, std::size_t count,
                                      std::size_t page) {
    const std::size_t last = count == 0 ? 0 : count - 1;
    // A page size of 0 would leave page keys without any movement.
    page = std::max<std::size_t>(page, 1);
    const bool focused = focus && *focus < count;
    const std::size_t i = focused ? *focus : 0;
    switch (key) {
        case ResultsNavigationKey::down:
            return focused ? std::min(i + 1, last) : 0;
        case ResultsNavigationKey::up:
            return focused && i > 0 ? i - 1 : 0;
        case ResultsNavigationKey::home:
            return 0;
        case ResultsNavigationKey::end:
            return last;
        case ResultsNavigationKey::page_down:
            // With 10 rows, a page of 4 and focus on 8, page down stops at 9 and page up goes to
            // 4.
            return focused ? std::min(i + page, last) : 0;
        case ResultsNavigationKey::page_up:
            // Comparing before subtracting keeps the unsigned index from wrapping: focus 2 with a
            // page of 4 goes to 0.
            return focused && i >= page ? i - page : 0;
    }
    return 0;
}

std::vector<SearchResultHit> file_search_result_hits(const FileSearchHits& hits,
                                                     const std::optional<std::filesystem::path>& root) {
    std::vector<SearchResultHit> out;
    out.reserve(hits.size());
    std::string last_display;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::filesystem::path& path = hits.path(i);
        // Hits of one file come together: its display path is made once.
        if (hits.starts_file(i)) {
            if (root) {
                // The comparison is purely textual and does not touch the disk. Under root /w,
                // /w/src/a.c is shown as src/a.c, while /x/b.c would become ../x/b.c and is
                // therefore shown in full. An empty result means no relative form exists.
                const auto relative = path.lexically_relative(*root);
                const bool inside = !relative.empty() && *relative.begin() != "..";
                last_display = inside ? relative.string() : path.string();
            } else {
                last_display = display_path(path);
            }
        }
        SearchResultHit hit{.display_path = last_display,
                            .match_text = std::string(hits.match_text(i)),
                            .target = FileTarget{path},
                            .byte_start = hits.byte_start(i),
                            .byte_end = hits.byte_end(i),
                            .line = hits.line(i),
                            .column = hits.column(i)};
        append_context(hit.context, hits.shown_line(i));
        out.push_back(std::move(hit));
    }
    return out;
}

// Searches the documents in the order given and applies the same range to each. The first failing
// document ends the search with its error, and hits already collected are dropped.
std::expected<FindAllHits, SearchError> find_all_hits(const CompiledSearchQuery& query,
                                                      std::span<const FindAllDocument> documents,
                                                      std::optional<std::pair<std::size_t, std::size_t>> range,
                                                      bool one_result_per_line) {
    FindAllHits found;
    for (const FindAllDocument& document : documents) {
        const TextSource text(document.text);
        auto matches = collect_matches(query, text, range);
        if (!matches) return std::unexpected(std::move(matches.error()));
        const std::size_t before = found.hits.size();
        std::optional<std::uint64_t> last_line;
        for (const SearchMatch& match : *matches) {
            SearchMatchContext context = build_rope_match_context(text, match.start, match.end);
            // Keeps the first match of a line and drops those directly after it on the same line.
            // The line number comes from the context, so the context is built even for matches
            // that are dropped.
            if (one_result_per_line && last_line == context.line) continue;
            last_line = context.line;
            found.hits.push_back(SearchResultHit{.display_path = document.display_name,
                                                 .match_text = std::move(context.match_text),
                                                 .context = std::move(context.context),
                                                 .target = DocumentTarget{document.id},
                                                 .byte_start = context.byte_start,
                                                 .byte_end = context.byte_end,
                                                 .line = context.line,
                                                 .column = context.column});
        }
        if (found.hits.size() > before) ++found.documents_with_hits;
    }
    return found;
}

std::string file_search_results_title(std::string_view kind, const FileSearchSummary& summary) {
    // Cancellation takes precedence: a search that was cancelled and also reached the limit
    // mentions only the cancellation.
    const char* suffix = summary.tally.cancelled        ? " \u2014 cancelled"
                         : summary.result_limit_reached ? " \u2014 result limit reached"
                                                        : "";
    return fmt::format("{} \u2014 {} in {} files{}", kind, plural(summary.hits.size(), "match", "matches"),
                       summary.tally.files_searched, suffix);
}

// Adds the skipped and pruned counts that the title leaves out. It marks cancellation but does not
// mention a reached result limit.
std::string file_search_done_text(const FileSearchSummary& summary) {
    return fmt::format("{} files, {} matches, {} skipped, {} folders pruned{}", summary.tally.files_searched,
                       summary.hits.size(), summary.tally.files_skipped, summary.tally.folders_skipped,
                       summary.tally.cancelled ? " (cancelled)" : "");
}

}  // namespace quillmark
