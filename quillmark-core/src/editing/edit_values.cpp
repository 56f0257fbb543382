/*
 * Holds the offset arithmetic that selection edits share: checking regions, visiting them in text
 * order, and relating offsets before and after a list of edits. Edits carry offsets into the old
 * text and are expected in ascending order without overlap; a running signed delta turns those
 * offsets into positions in the new text.
 */
#include "quillmark/editing/edit_values.hpp"

#include <algorithm>
#include <numeric>

namespace quillmark {

Selection single_region(std::size_t anchor, std::size_t caret) {
    return Selection{{SelectionRegion{anchor, caret}}, 0};
}

std::string counted(std::size_t count, std::string_view word) {
    std::string out = std::to_string(count);
    out += ' ';
    out += word;
    if (count != 1) out += 's';
    return out;
}

// Returns indices rather than sorted regions, so results can be stored under the original
// positions and the main index stays valid.
std::vector<std::size_t> regions_by_lower_end(std::span<const SelectionRegion> regions) {
    std::vector<std::size_t> order(regions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return regions[a].lower() < regions[b].lower(); });
    return order;
}

bool regions_are_valid(const TextSource& text, std::span<const SelectionRegion> regions) {
    std::size_t previous_upper = 0;
    for (const std::size_t index : regions_by_lower_end(regions)) {
        const SelectionRegion& region = regions[index];
        if (region.upper() > text.size()) return false;
        if (!is_char_boundary(text, region.anchor) || !is_char_boundary(text, region.caret)) return false;
        // Touching regions pass, and so do two carets at one offset, which
        // plan_date_time_insertion refuses.
        if (region.lower() < previous_upper) return false;
        previous_upper = region.upper();
    }
    return true;
}

std::string apply_text_edits(std::string_view text, std::span<const TextEdit> edits) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const TextEdit& edit : edits) {
        // Copies the gap since the last edit: on abcdef, replacing 1-3 with X and inserting Y at 4
        // gives aXdYef. An edit that starts before at would make the length wrap around.
        out.append(text.substr(at, edit.start - at));
        out += edit.text;
        at = edit.end;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

std::size_t map_offset_through(std::span<const TextEdit> edits, std::size_t offset) {
    std::ptrdiff_t delta = 0;
    for (const TextEdit& edit : edits) {
        if (edit.start == edit.end) {
            // An offset right at an insertion moves behind it: with 4 bytes inserted at 2, offset
            // 2 becomes 6 and 1 stays.
            if (offset < edit.start) break;
            delta += static_cast<std::ptrdiff_t>(edit.text.size());
            continue;
        }
        if (offset <= edit.start) break;
        // Offsets inside a replaced range or at its end collapse to its new start; for 2-5
        // replaced by 2 bytes, 4 becomes 2 and 6 becomes 6 - 1 = 5.
        if (offset <= edit.end) return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edit.start) + delta);
        delta += static_cast<std::ptrdiff_t>(edit.text.size()) - static_cast<std::ptrdiff_t>(edit.end - edit.start);
    }
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
}

std::expected<EditOutcome, std::string> replace_each_region(const TextSource& text, const Selection& selection,
                                                            const RegionReplacer& replace, std::size_t& replaced) {
    EditOutcome outcome;
    outcome.selection = selection;
    replaced = 0;
    std::ptrdiff_t delta = 0;
    for (const std::size_t index : regions_by_lower_end(selection.regions)) {
        const SelectionRegion& region = selection.regions[index];
        const auto lower = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(region.lower()) + delta);
        if (region.empty()) {
            // The replacer is not asked about carets; they just shift with the text before them.
            outcome.selection.regions[index] = {lower, lower};
            continue;
        }
        const std::string old = text.substr(region.lower(), region.upper() - region.lower());
        auto replacement = replace(index, old);
        // One failure drops the edits gathered so far; an empty optional instead keeps the
        // region's text and records no edit.
        if (!replacement) return std::unexpected(std::move(replacement.error()));
        const std::size_t length = *replacement ? (*replacement)->size() : old.size();
        outcome.selection.regions[index] =
            region.backward() ? SelectionRegion{lower + length, lower} : SelectionRegion{lower, lower + length};
        if (!*replacement) continue;
        delta += static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(old.size());
        outcome.edits.push_back({region.lower(), region.upper(), std::move(**replacement)});
        ++replaced;
    }
    return outcome;
}

}  // namespace quillmark
