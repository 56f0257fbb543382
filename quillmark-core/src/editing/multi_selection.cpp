/*
 * Builds and changes selections made of several regions, and keeps the record of a rectangular
 * selection in step with edits and history moves. The commands leave the text alone: they return
 * an empty edit list with a new selection and a status, or an error message. Occurrence commands
 * pass plain ranges through append_selection_range, which sorts, merges and picks the main region.
 * A rectangular record counts as current only while document, stamp and ranges match, so
 * rewritten_rectangular_selection or follow_history_move has to supply the new stamp when the
 * editor moves on.
 */
#include "quillmark/editing/multi_selection.hpp"

#include <algorithm>
#include <utility>

#include "quillmark/editing/added_caret.hpp"
#include "quillmark/search/multi_edit.hpp"

namespace quillmark {

// Ranges keep the order of the regions but lose their direction, so a backward region and a
// forward one with the same bounds compare equal.
std::vector<SearchMatch> selection_ranges(const Selection& selection) {
    std::vector<SearchMatch> ranges;
    for (const SelectionRegion& region : selection.regions) ranges.push_back({region.lower(), region.upper()});
    return ranges;
}

namespace {

bool has_primary(const Selection& selection) { return selection.main < selection.regions.size(); }

std::string labelled(std::string_view head, MultiSelectMode mode) {
    return std::string(head) + " (" + std::string(multi_select_mode_label(mode)) + ")";
}

EditResult next_occurrence(const TextSource& text, const Selection& selection, MultiSelectMode mode, bool skip) {
    if (!has_primary(selection)) return std::unexpected("Select text or place the caret in a word");
    const SelectionRegion& primary = selection.regions[selection.main];
    const auto ranges = selection_ranges(selection);
    const auto found =
        multi_select_occurrences(text, primary.anchor, primary.caret, ranges, mode.match_case, mode.whole_word);
    if (!found) return std::unexpected(word_selection_error_text(found.error()));
    if (!found->next) {
        return std::unexpected(skip ? "There is no unselected occurrence to skip to"
                                    : "All matching occurrences are already selected");
    }
    std::vector<SearchMatch> kept;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i != selection.main) kept.push_back(ranges[i]);
    }
    // The loop above left the main region out. A plain add puts found->range in its place, while a
    // skip drops it, which moves the selection on instead of growing it.
    if (!skip) kept.push_back(found->range);
    kept.push_back(*found->next);
    Selection after = append_selection_range(std::move(kept), *found->next);
    const std::size_t n = after.regions.size();
    std::string status =
        skip ? labelled("Skipped current and selected next occurrence \u2014 " + std::to_string(n) + " selected", mode)
             : labelled("Added next occurrence \u2014 " + std::to_string(n) + " selected", mode);
    return EditOutcome{{}, std::move(after), std::move(status)};
}

}  // namespace

std::string_view multi_select_mode_label(MultiSelectMode mode) {
    if (mode.match_case) return mode.whole_word ? "match case, whole word" : "match case";
    return mode.whole_word ? "ignore case, whole word" : "ignore case, substring";
}

// Regions come out sorted, with the anchor at the start of the range. Touching ranges stay apart:
// {0,3} and {3,6} give two regions, while {0,4} and {2,6} become {0,6}.
Selection append_selection_range(std::vector<SearchMatch> ranges, std::optional<SearchMatch> chosen) {
    std::stable_sort(ranges.begin(), ranges.end(), [](SearchMatch a, SearchMatch b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    Selection selection;
    for (const SearchMatch range : ranges) {
        if (!selection.regions.empty()) {
            SelectionRegion& last = selection.regions.back();
            // The second test catches equal empty ranges: two carets at 5 fail 5 < 5 but must
            // still become one.
            const bool overlaps = range.start < last.caret || (range.start == last.anchor && range.end == last.caret);
            if (overlaps) {
                // A range nested in the last one, such as {2,4} in {0,9}, must not pull the end
                // back, hence the maximum.
                last.caret = std::max(last.caret, range.end);
                continue;
            }
        }
        selection.regions.push_back({range.start, range.end});
    }
    // The last region is main unless a region contains chosen. The search tests containment, not
    // equality, because merging may have widened the chosen range.
    selection.main = selection.regions.empty() ? 0 : selection.regions.size() - 1;
    if (chosen) {
        for (std::size_t i = 0; i < selection.regions.size(); ++i) {
            if (selection.regions[i].anchor <= chosen->start && chosen->end <= selection.regions[i].caret) {
                selection.main = i;
                break;
            }
        }
    }
    return selection;
}

EditResult select_all_occurrences(const TextSource& text, const Selection& selection, OccurrenceScope scope,
                                  MultiSelectMode mode) {
    if (scope == OccurrenceScope::next) return next_occurrence(text, selection, mode, false);
    if (!has_primary(selection)) return std::unexpected("Select text or place the caret in a word");
    const SelectionRegion& primary = selection.regions[selection.main];
    const auto range = word_range_at(text, primary.anchor, primary.caret);
    if (!range) return std::unexpected(word_selection_error_text(range.error()));
    const auto query =
        compile_literal_query(text.substr(range->start, range->end - range->start), mode.match_case, mode.whole_word);
    std::vector<SearchMatch> found;
    visit_matches_in_rope(query, text, [&found](SearchMatch match) {
        found.push_back(match);
        return true;
    });
    if (found.empty()) return std::unexpected("No occurrences match the selected mode");
    // If no resulting region contains the starting range, append_selection_range makes the last
    // occurrence the main one.
    Selection after = append_selection_range(std::move(found), *range);
    const std::string status = labelled("Selected all " + counted(after.regions.size(), "occurrence"), mode);
    return EditOutcome{{}, std::move(after), status};
}

EditResult skip_to_next_occurrence(const TextSource& text, const Selection& selection, MultiSelectMode mode) {
    return next_occurrence(text, selection, mode, true);
}

// No order of adding is stored: the main region counts as the latest. Without a main region the
// selection comes back unchanged with an empty status, not as an error.
EditResult undo_latest_added_selection(const Selection& selection) {
    if (!has_primary(selection)) return EditOutcome{{}, selection, {}};
    if (selection.regions.size() < 2) return std::unexpected("There is no added multi-selection to undo");
    const SelectionRegion removed = selection.regions[selection.main];
    std::vector<SelectionRegion> kept;
    for (const SelectionRegion& region : selection.regions) {
        // Regions are matched by bounds, not by index, so a second region with the same bounds as
        // the main one goes too.
        if (region.lower() != removed.lower() || region.upper() != removed.upper()) kept.push_back(region);
    }
    Selection after;
    after.regions = kept;
    std::sort(after.regions.begin(), after.regions.end(),
              [](const SelectionRegion& a, const SelectionRegion& b) { return a.lower() < b.lower(); });
    after.main = after.regions.empty() ? 0 : after.regions.size() - 1;
    // Main moves to the nearest region that starts before the removed one, or stays at the last if
    // there is none. With {0,3}, {10,13} and {20,23}, removing the middle one makes {0,3} main,
    // and removing the first makes {20,23} main.
    for (std::size_t i = after.regions.size(); i-- > 0;) {
        if (after.regions[i].lower() < removed.lower()) {
            after.main = i;
            break;
        }
    }
    const std::size_t n = after.regions.size();
    return EditOutcome{
        {},
        std::move(after),
        "Removed the latest multi-selection \u2014 " + std::to_string(n) + (n == 1 ? " remains" : " remain")};
}

EditResult add_caret_above_below(const TextSource& text, const Selection& selection, CaretSide side) {
    if (selection.regions.empty()) return std::unexpected("No active editor");
    const auto order = regions_by_lower_end(selection.regions);
    // The new caret is planned from the outermost region on the chosen side, not from the main
    // one.
    const SelectionRegion& from = selection.regions[side == CaretSide::above ? order.front() : order.back()];
    const auto caret =
        plan_added_caret(text, from.caret, side == CaretSide::above ? CaretDirection::above : CaretDirection::below);
    if (!caret) return std::unexpected(std::string(caret.error()));
    // The old regions keep their direction; the new caret merges with a region it falls into.
    Selection after;
    std::vector<SelectionRegion> regions(selection.regions);
    std::sort(regions.begin(), regions.end(),
              [](const SelectionRegion& a, const SelectionRegion& b) { return a.lower() < b.lower(); });
    bool merged = false;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // Both ends count as inside, so a caret at 7 joins {3,7}. That region keeps its bounds and
        // becomes main, and the count in the status does not grow.
        if (regions[i].lower() <= *caret && *caret <= regions[i].upper()) {
            after.regions = regions;
            after.main = i;
            merged = true;
            break;
        }
    }
    if (!merged) {
        const auto at =
            std::find_if(regions.begin(), regions.end(), [&](const SelectionRegion& r) { return r.lower() > *caret; });
        // The index is taken before insert, which invalidates the iterator. With carets at 10 and
        // 30 and a new one at 50, the iterator is the end and main becomes 2.
        after.main = static_cast<std::size_t>(at - regions.begin());
        regions.insert(at, SelectionRegion{*caret, *caret});
        after.regions = std::move(regions);
    }
    return EditOutcome{{}, after, added_caret_status_text(after.regions.size())};
}

std::expected<RectangularPlan, std::string> make_rectangular_selection(const TextSource& text,
                                                                       const Selection& selection) {
    if (selection.regions.size() != 1 || selection.regions.front().empty()) {
        return std::unexpected("Select one non-empty range across two or more lines first");
    }
    const SelectionRegion region = selection.regions.front();
    const LinePrefix a = line_prefix_width(text, region.anchor);
    const LinePrefix b = line_prefix_width(text, region.caret);
    const std::size_t first = std::min(a.line, b.line);
    const std::size_t last = std::max(a.line, b.line);
    const std::size_t left = std::min(a.column, b.column);
    const std::size_t right = std::max(a.column, b.column);
    if (first == last) return std::unexpected("The selection must span at least two lines");
    const std::size_t last_line_of_text = text.line_of(text.size());
    RectangularPlan plan;
    for (std::size_t line = first; line <= last; ++line) {
        const std::size_t start = text.line_start(line);
        // Subtracting 1 leaves out the newline that closes a line; the last line has none and ends
        // with the text.
        const std::size_t content_end = line < last_line_of_text ? text.line_start(line + 1) - 1 : text.size();
        // The offset of a character column, clamped to the end of the line's content.
        const auto offset_of = [&](std::size_t column) {
            std::size_t at = start;
            for (std::size_t seen = 0; seen < column && at < content_end; ++seen) {
                // One step passes a whole character, continuation bytes included, so a range does
                // not split one.
                do ++at;
                while (at < content_end && !is_char_boundary(text, at));
            }
            return at;
        };
        // A line shorter than the left column still gets an entry, an empty range at its end, so
        // the plan holds one region per line.
        plan.ranges.push_back({offset_of(left), offset_of(right)});
    }
    for (const SearchMatch range : plan.ranges) plan.selection.regions.push_back({range.start, range.end});
    plan.selection.main = plan.selection.regions.size() - 1;
    // The stored column is zero-based; the status adds 1, so columns 3 to 8 read as 4 to 9.
    plan.left_column = left;
    plan.status = "Rectangular selection across " + std::to_string(plan.ranges.size()) + " lines at columns " +
                  std::to_string(left + 1) + "\u2013" + std::to_string(right + 1);
    return plan;
}

EditResult plan_rectangular_selection(const TextSource& text, const Selection& selection) {
    auto plan = make_rectangular_selection(text, selection);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return EditOutcome{{}, std::move(plan->selection), std::move(plan->status)};
}

// The previous ranges are accepted as well as the current ones, so the record still holds when the
// selection is back where it was before the last rewrite, provided the stamp matches.
std::optional<RectangularSelection> valid_rectangular_selection(const std::optional<RectangularSelection>& record,
                                                                std::optional<DocumentId> active_document,
                                                                std::uint64_t editor_state_stamp,
                                                                const Selection& selection) {
    if (!record || active_document != record->document || editor_state_stamp != record->stamp) return std::nullopt;
    const auto ranges = selection_ranges(selection);
    if (ranges == record->regions || (record->previous_regions && ranges == *record->previous_regions)) return record;
    return std::nullopt;
}

// The ranges from before the edit become previous_regions, which is what lets follow_history_move
// recognise a step back.
RectangularSelection rewritten_rectangular_selection(const RectangularSelection& record, const Selection& before,
                                                     const Selection& after, std::uint64_t stamp) {
    return RectangularSelection{selection_ranges(after), selection_ranges(before), record.document, stamp,
                                record.left_column};
}

// On a return to the previous ranges the two sets trade places: with current B and previous A,
// going to A leaves current A and previous B, so a step forward to B is recognised too. If neither
// set matches, the old stamp stays, and valid_rectangular_selection rejects the record once the
// editor's stamp differs.
void follow_history_move(RectangularSelection& record, const Selection& selection, std::uint64_t stamp) {
    const std::vector<SearchMatch> ranges = selection_ranges(selection);
    if (ranges == record.regions) {
        record.stamp = stamp;
    } else if (record.previous_regions && ranges == *record.previous_regions) {
        record.previous_regions = std::exchange(record.regions, ranges);
        record.stamp = stamp;
    }
}

// Without a main region the caret goes to offset 0, which exists even in an empty text.
EditOutcome collapse_to_one_caret(const Selection& selection) {
    const std::size_t caret = selection.main < selection.regions.size() ? selection.regions[selection.main].caret : 0;
    return EditOutcome{{}, single_region(caret, caret), "Collapsed to one caret"};
}

}  // namespace quillmark
