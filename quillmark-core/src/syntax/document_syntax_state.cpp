/*
 * Keeps a document's highlight spans, folds and hidden lines in step with its text. folds_,
 * collapsed_ and hidden_ are the sources, and recompute_hidden_lines derives merged_hidden_ from
 * them, so it must run after one of them changes which lines are hidden. Edits pass through
 * map_through_change, which shifts the stored positions until apply_syntax_results brings in a new
 * analysis. Several setters compare with the stored state first and skip bump() when nothing
 * differs. The link, decoration and smart spans built here are stored per line, with offsets from
 * that line's start.
 */
#include "quillmark/syntax/document_syntax_state.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "quillmark/base/utf8.hpp"
#include "quillmark/search/matching.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark {

namespace {

// The end of a line without its line break (the text's end for the last line).
std::size_t line_content_end(const TextSource& text, std::size_t line) {
    return line + 1 < text.line_count() ? text.line_start(line + 1) - 1 : text.size();
}

// Unlike line_content_end, this end takes in the line break, so consecutive lines leave no gap
// between them.
std::size_t next_line_start_or_end(const TextSource& text, std::size_t line) {
    return line + 1 < text.line_count() ? text.line_start(line + 1) : text.size();
}

// An empty range fails the first test. The size test comes before the boundary checks, so those
// are not asked about offsets past the end.
bool on_boundaries(const TextSource& text, std::size_t start, std::size_t end) {
    return start < end && end <= text.size() && is_char_boundary(text, start) && is_char_boundary(text, end);
}

}  // namespace

// Returns ranges in ascending order with at least one free line between neighbours, which
// document_line_for_visible_line depends on. Touching ranges join as well as overlapping ones: 2-3
// and 4-6 become 2-6, while 2-3 and 5-6 stay apart.
std::vector<LineRange> merge_line_ranges(std::vector<LineRange> ranges) {
    std::ranges::stable_sort(ranges, {}, &LineRange::first);
    std::vector<LineRange> merged;
    for (const LineRange& range : ranges) {
        if (!merged.empty()) {
            const std::size_t previous_last = merged.back().last;
            // Adding one to the largest size_t would wrap to 0 and stop later ranges from merging
            // into an open-ended one.
            const std::size_t reach =
                previous_last == std::numeric_limits<std::size_t>::max() ? previous_last : previous_last + 1;
            if (range.first <= reach) {
                merged.back().last = std::max(previous_last, range.last);
                continue;
            }
        }
        merged.push_back(range);
    }
    return merged;
}

LineSpanMap link_spans_from_ranges(const TextSource& text, const std::vector<LinkRange>& ranges) {
    LineSpanMap spans;
    for (const LinkRange& range : ranges) {
        if (!on_boundaries(text, range.start, range.end)) continue;
        // The end is exclusive, so the last byte inside the link decides the last line; a link
        // ending exactly at a line start does not reach into that line.
        const std::size_t last_line = text.line_of(range.end - 1);
        for (std::size_t line = text.line_of(range.start); line <= last_line; ++line) {
            const std::size_t line_start = text.line_start(line);
            const std::size_t from = std::max(range.start, line_start) - line_start;
            const std::size_t to = std::min({next_line_start_or_end(text, line), text.size(), range.end}) - line_start;
            if (from < to) spans[line].push_back(LineSpan{from, to, std::nullopt, std::nullopt});
        }
    }
    return spans;
}

std::optional<LineRange> map_line_range(LineRange span, const LineShift& shift) {
    const auto [gone_first, gone_end] = fully_removed_lines(shift);
    const auto gone = [&](std::size_t line) { return gone_first <= line && line < gone_end; };
    if (gone(span.first) && gone(span.last)) return std::nullopt;
    // A range that begins or ends among removed lines keeps the lines that survive.
    const std::size_t first = gone(span.first) ? map_first_line(gone_end, shift) : map_first_line(span.first, shift);
    // For an ordered range the subtraction cannot wrap: reaching it means the first line survived
    // ahead of the removed run, so gone_first is at least 1.
    const std::size_t last = gone(span.last) ? map_last_line(gone_first - 1, shift) : map_last_line(span.last, shift);
    return LineRange{first, std::max(first, last)};
}

DocumentLanguageSummary DocumentSyntaxState::document_language() const {
    return {folds_.size(), collapsed_.size(), language_, has_syntax_errors_};
}

// Drops everything derived from the old language, but hidden_ survives. With no folds left, the
// returned count is the number of merged ranges that come from hidden_ alone.
std::size_t DocumentSyntaxState::set_document_language(LanguageId language) {
    language_ = language;
    has_syntax_errors_ = false;
    line_spans_ = {};
    link_spans_.clear();
    folds_.clear();
    collapsed_.clear();
    const std::size_t count = recompute_hidden_lines();
    bump();
    return count;
}

void DocumentSyntaxState::set_style_overrides(std::vector<SyntaxStyleOverride> overrides) {
    if (overrides == overrides_) return;
    overrides_ = std::move(overrides);
    bump();
}

void DocumentSyntaxState::set_view_options(const EditorViewOptions& options) {
    if (options == view_options_) return;
    view_options_ = options;
    bump();
}

void DocumentSyntaxState::set_link_options(const UrlPreferences& options) {
    if (options == link_options_) return;
    // The stored links were found under the old options, so they are dropped; new ones arrive with
    // the next applied result.
    link_spans_.clear();
    link_options_ = options;
    bump();
}

std::size_t DocumentSyntaxState::expand_all_folds() {
    const std::size_t collapsed = collapsed_.size();
    if (collapsed == 0) return 0;
    collapsed_.clear();
    recompute_hidden_lines();
    bump();
    return collapsed;
}

// Collapsing is recorded by start line, so two folds starting on the same line make one entry. The
// result is therefore the number of distinct start lines, not of regions.
std::size_t DocumentSyntaxState::collapse_all_folds() {
    std::set<std::size_t> collapsed;
    for (const FoldRegion& fold : folds_) collapsed.insert(fold.start_line);
    if (collapsed != collapsed_) {
        collapsed_ = std::move(collapsed);
        recompute_hidden_lines();
        bump();
    }
    return collapsed_.size();
}

FoldState DocumentSyntaxState::is_fold_collapsed_at(std::size_t line) const {
    // The gutter asks for every line it paints: the regions are sorted by start line.
    const auto found = std::ranges::lower_bound(folds_, line, {}, &FoldRegion::start_line);
    const bool starts = found != folds_.end() && found->start_line == line;
    if (!starts) return FoldState::no_fold;
    return collapsed_.contains(line) ? FoldState::collapsed : FoldState::expanded;
}

std::size_t DocumentSyntaxState::expand_folds_hiding_position(std::size_t line) {
    std::size_t expanded = 0;
    for (auto start = next_fold_hiding_position(folds_, collapsed_, line); start;
         start = next_fold_hiding_position(folds_, collapsed_, line, *start + 1)) {
        collapsed_.erase(*start);
        ++expanded;
    }
    if (expanded > 0) {
        recompute_hidden_lines();
        bump();
    }
    return expanded;
}

std::optional<ToggledFold> DocumentSyntaxState::toggle_fold_at_line(std::size_t line) {
    const FoldRegion* chosen = nullptr;
    const auto consider = [&](const FoldRegion& fold) {
        if (chosen == nullptr || fold.end_line - fold.start_line < chosen->end_line - chosen->start_line) {
            chosen = &fold;
        }
    };
    for (const FoldRegion& fold : folds_) {
        if (fold.start_line == line) consider(fold);
    }
    if (chosen == nullptr) {
        for (const FoldRegion& fold : folds_) {
            if (fold.start_line < line && line <= fold.end_line) consider(fold);
        }
    }
    if (chosen == nullptr) return std::nullopt;
    // The new state is the opposite of what collapsed_ holds for the start line, and the caller
    // gets it back in the result.
    const bool collapsed = !collapsed_.contains(chosen->start_line);
    if (collapsed) {
        collapsed_.insert(chosen->start_line);
    } else {
        collapsed_.erase(chosen->start_line);
    }
    recompute_hidden_lines();
    bump();
    return ToggledFold{chosen->start_byte, chosen->end_byte, chosen->start_line, chosen->end_line, collapsed};
}

void DocumentSyntaxState::add_hidden_range(LineRange range) {
    // The range is stored as given, even if it overlaps another; merging happens on a copy in
    // recompute_hidden_lines.
    hidden_.push_back(range);
    recompute_hidden_lines();
    bump();
}

void DocumentSyntaxState::set_hidden_ranges(std::vector<LineRange> ranges) {
    if (ranges == hidden_) return;
    hidden_ = std::move(ranges);
    recompute_hidden_lines();
    bump();
}

// Counts hidden_ only, so lines hidden by a collapsed fold are not included. A reversed range
// counts as one line, which also keeps the unsigned subtraction from wrapping.
std::size_t DocumentSyntaxState::hidden_line_count() const {
    std::size_t count = 0;
    for (const LineRange& range : hidden_) count += range.last < range.first ? 1 : range.last - range.first + 1;
    return count;
}

std::size_t DocumentSyntaxState::document_line_for_visible_line(std::size_t visible, std::size_t line_count) const {
    std::size_t line = visible;
    for (const LineRange& range : merged_hidden_) {
        if (range.first <= line) line += range.last - range.first + 1;
    }
    return line_count == 0 ? 0 : std::min(line, line_count - 1);
}

// Rebuilds merged_hidden_ from scratch and returns the number of merged ranges, not of lines. It
// does not bump, so callers do that themselves.
std::size_t DocumentSyntaxState::recompute_hidden_lines() {
    std::vector<LineRange> ranges;
    // One pass over the regions: a collapsed line hides the body of the first region that starts there.
    std::set<std::size_t> seen;
    for (const FoldRegion& fold : folds_) {
        const std::size_t line = fold.start_line;
        if (!collapsed_.contains(line) || !seen.insert(line).second) continue;
        // The start line stays visible and hiding begins on the line after it; a region that ends
        // where it starts adds nothing.
        if (line + 1 <= fold.end_line) ranges.push_back({line + 1, fold.end_line});
    }
    ranges.insert(ranges.end(), hidden_.begin(), hidden_.end());
    merged_hidden_ = merge_line_ranges(std::move(ranges));
    return merged_hidden_.size();
}

bool DocumentSyntaxState::set_decoration_ranges(const TextSource& text,
                                                const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    LineSpanMap spans;
    // The limit applies to the incoming list, so ranges skipped below still use up part of it.
    const std::size_t considered = std::min(ranges.size(), decoration_range_limit);
    for (std::size_t i = 0; i < considered; ++i) {
        const auto [start, end] = ranges[i];
        if (!(start < end && end <= text.size())) continue;
        const std::size_t line = text.line_of(start);
        // A decoration must lie within one line; the last byte is tested because the end is
        // exclusive.
        if (text.line_of(end - 1) != line) continue;
        const std::size_t line_start = text.line_start(line);
        spans[line].push_back(LineSpan{start - line_start, end - line_start, std::nullopt, std::nullopt});
    }
    if (spans == decoration_spans_) return false;
    decoration_spans_ = std::move(spans);
    bump();
    return true;
}

void DocumentSyntaxState::update_smart_highlights(const TextSource& text,
                                                  std::optional<std::pair<std::size_t, std::size_t>> selection,
                                                  const SmartHighlightOptions& options) {
    LineSpanMap spans;
    // Yields the text to look for, or nothing when highlighting is off or the selection is empty,
    // misaligned, spans a line break or reaches the character limit. In those cases spans stays
    // empty, and the comparison at the end clears any old highlights.
    const auto selected = [&]() -> std::optional<std::string> {
        if (!options.enabled || !selection) return std::nullopt;
        const auto [start, end] = *selection;
        if (!on_boundaries(text, start, end)) return std::nullopt;
        std::string piece = text.substr(start, end - start);
        if (piece.find_first_of("\r\n") != std::string::npos) return std::nullopt;
        if (utf8_scalar_count(piece) >= smart_highlight_char_limit) return std::nullopt;
        return piece;
    }();
    if (selected) {
        SearchOptions search;
        search.match_case = options.match_case;
        search.whole_word = options.whole_word;
        const auto query = compile_search_query(*selected, SearchMode::normal, search);
        // The compiled result can hold an absent query, so both layers are checked before the
        // double dereference.
        if (query && *query) {
            for (std::size_t line = 0; line < text.line_count(); ++line) {
                const std::size_t line_start = text.line_start(line);
                const std::string content = text.substr(line_start, line_content_end(text, line) - line_start);
                // Searching line by line gives match offsets that are already relative to the
                // line, as LineSpan needs.
                for (const SearchMatch& match : find_all_matches(**query, content)) {
                    // The selection itself is not highlighted. Its offsets count from the start of
                    // the document, so on a line starting at 40 a match at 5-8 is compared as
                    // 45-48.
                    if (line_start + match.start == selection->first && line_start + match.end == selection->second) {
                        continue;
                    }
                    spans[line].push_back(LineSpan{match.start, match.end, std::nullopt, std::nullopt});
                }
            }
        }
    }
    if (spans == smart_spans_) return;
    smart_spans_ = std::move(spans);
    bump();
}

// Returns true only when fold lines, collapsed lines or hidden lines changed. Byte offsets may
// have been updated even when it returns false.
bool DocumentSyntaxState::map_through_change(const LineShift& shift) {
    if (folds_.empty() && hidden_.empty()) return false;
    if (shift.removed_breaks == 0 && shift.inserted_breaks == 0) {
        // Typing within a line moves no line: only the regions' byte offsets follow.
        for (FoldRegion& fold : folds_) {
            fold.start_byte = map_offset(fold.start_byte, shift.position, shift.removed, shift.inserted);
            fold.end_byte =
                std::max(fold.start_byte, map_offset(fold.end_byte, shift.position, shift.removed, shift.inserted));
        }
        return false;
    }
    std::vector<FoldRegion> folds;
    std::set<std::size_t> collapsed;
    folds.reserve(folds_.size());
    for (const FoldRegion& fold : folds_) {
        const auto lines = map_line_range({fold.start_line, fold.end_line}, shift);
        // A region left with a single line has nothing to fold.
        if (!lines || lines->last <= lines->first) continue;
        FoldRegion moved = fold;
        moved.start_line = lines->first;
        moved.end_line = lines->last;
        // Both ends are mapped from the untouched original fold, and the end is held at or after
        // the new start in case the edit removed the text between them.
        moved.start_byte = map_offset(fold.start_byte, shift.position, shift.removed, shift.inserted);
        moved.end_byte =
            std::max(moved.start_byte, map_offset(fold.end_byte, shift.position, shift.removed, shift.inserted));
        // The lookup uses the old start line and the insert the new one, since collapsed_ still
        // describes the text before the edit.
        if (collapsed_.contains(fold.start_line)) collapsed.insert(moved.start_line);
        folds.push_back(moved);
    }
    std::vector<LineRange> hidden;
    for (const LineRange& range : hidden_) {
        if (const auto moved = map_line_range(range, shift)) hidden.push_back(*moved);
    }
    // Merging first means that ranges covering the whole document have become one, so the test
    // below needs to look at a single range.
    hidden = merge_line_ranges(std::move(hidden));
    // At least one line always stays visible.
    if (hidden.size() == 1 && hidden.front().first == 0 && hidden.front().last + 1 >= shift.line_count) hidden.clear();
    const bool same_lines = std::ranges::equal(folds, folds_, [](const FoldRegion& a, const FoldRegion& b) {
        return a.start_line == b.start_line && a.end_line == b.end_line;
    });
    // Typing within a line moves only byte offsets: nothing the views show changes.
    if (same_lines && collapsed == collapsed_ && hidden == hidden_) {
        folds_ = std::move(folds);
        return false;
    }
    folds_ = std::move(folds);
    collapsed_ = std::move(collapsed);
    hidden_ = std::move(hidden);
    recompute_hidden_lines();
    bump();
    return true;
}

void DocumentSyntaxState::apply_syntax_results(const TextSource& text, const SyntaxAnalysis& outcome,
                                               LineSpanMap link_spans) {
    // The spans are split while the analysis is whole; rest then carries just the folds, language
    // and error flag to the overload that does the work. The previous line spans it returns are
    // dropped here.
    SplitSyntaxSpans split = split_syntax_spans(text, outcome);
    SyntaxAnalysis rest;
    rest.folds = outcome.folds;
    rest.language = outcome.language;
    rest.has_errors = outcome.has_errors;
    (void)apply_syntax_results(std::move(rest), std::move(split), std::move(link_spans));
}

// Installs a finished analysis and hands the previous line spans back to the caller. Link spans
// and folds are replaced outright, while collapsed lines and hidden ranges are filtered to fit the
// new text.
SyntaxLineSpans DocumentSyntaxState::apply_syntax_results(SyntaxAnalysis&& outcome, SplitSyntaxSpans split,
                                                          LineSpanMap link_spans) {
    const std::size_t line_count = split.line_count;
    SyntaxLineSpans lines = std::move(split.lines);
    // A collapsed line stays collapsed only while a fold still starts there.
    if (!collapsed_.empty()) {
        std::vector<std::size_t> fold_starts;
        fold_starts.reserve(outcome.folds.size());
        for (const FoldRegion& fold : outcome.folds) fold_starts.push_back(fold.start_line);
        std::ranges::sort(fold_starts);
        // This has to run before outcome.folds is moved into folds_ below. The start lines were
        // sorted just above because binary_search needs them in order.
        std::erase_if(collapsed_, [&](std::size_t line) { return !std::ranges::binary_search(fold_starts, line); });
    }
    bump();
    language_ = outcome.language;
    has_syntax_errors_ = outcome.has_errors;
    std::swap(line_spans_, lines);
    link_spans_ = std::move(link_spans);
    folds_ = std::move(outcome.folds);

    // Hidden lines beyond the text go; at least one line always stays visible.
    const std::size_t last = line_count - 1;
    std::vector<LineRange> kept;
    for (LineRange range : hidden_) {
        if (range.first > last) continue;
        range.last = std::min(range.last, last);
        kept.push_back(range);
    }
    kept = merge_line_ranges(std::move(kept));
    if (kept.size() == 1 && kept.front() == LineRange{0, last}) kept.clear();
    hidden_ = std::move(kept);
    // folds_, collapsed_ and hidden_ all have their final values by now; running this earlier
    // would mix old and new state.
    recompute_hidden_lines();
    return lines;
}

// Replaces the line spans, link spans and error flag but leaves folds, collapsed lines, hidden
// ranges and language alone, so no hidden lines need recomputing. As in apply_syntax_results, the
// swap returns the previous spans.
SyntaxLineSpans DocumentSyntaxState::apply_shown_lines(SplitSyntaxSpans split, bool has_errors,
                                                       LineSpanMap link_spans) {
    SyntaxLineSpans lines = std::move(split.lines);
    bump();
    has_syntax_errors_ = has_errors;
    std::swap(line_spans_, lines);
    link_spans_ = std::move(link_spans);
    return lines;
}

// Finds the lowest collapsed start line, at or after from_start, whose fold hides the given line.
// A fold's own start line does not count as hidden by it, but its end line does. Passing the last
// result plus one continues the search, as expand_folds_hiding_position does.
std::optional<std::size_t> next_fold_hiding_position(const std::vector<FoldRegion>& folds,
                                                     const std::set<std::size_t>& collapsed, std::size_t line,
                                                     std::size_t from_start) {
    for (auto it = collapsed.lower_bound(from_start); it != collapsed.end(); ++it) {
        const std::size_t start = *it;
        const bool hides = std::ranges::any_of(folds, [&](const FoldRegion& fold) {
            return fold.start_line == start && start < line && line <= fold.end_line;
        });
        if (hides) return start;
    }
    return std::nullopt;
}

}  // namespace quillmark
