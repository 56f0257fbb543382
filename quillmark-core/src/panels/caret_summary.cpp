/*
 * Turns a caret and a list of selected byte ranges into counts: bytes, characters, lines and a
 * 1-based caret position. Offsets are checked against the rope before use, then the ranges are
 * sorted and merged so that text covered twice counts once. Characters are counted as bytes that
 * do not continue a UTF-8 sequence, so a base letter and a combining mark count as two.
 */
#include "quillmark/panels/caret_summary.hpp"
#include "quillmark/base/utf8.hpp"

#include <algorithm>
#include <vector>

namespace quillmark {

namespace {

bool on_character_boundary(const Rope& text, std::size_t position) {
    if (position > text.size()) return false;
    // The end of the text is a boundary of its own, tested first because no byte lies there to
    // read.
    return position == text.size() || !is_utf8_continuation(text.byte_at(position));
}

// Characters (lead bytes) in [start, end), read chunk by chunk.
std::uint64_t count_characters(const Rope& text, std::size_t start, std::size_t end) {
    std::uint64_t count = 0;
    if (start >= end) return 0;
    const Rope::Chunks chunks = text.chunks_from(start);
    for (auto it = chunks.begin(); it != chunks.end(); ++it) {
        const std::string_view chunk = *it;
        // A chunk that begins before start is entered partway: with start 10 and a chunk at offset
        // 8, from is 2.
        const std::size_t from = start > it.offset() ? start - it.offset() : 0;
        const std::size_t to = std::min(chunk.size(), end - it.offset());
        for (std::size_t i = from; i < to; ++i) count += !is_utf8_continuation(chunk[i]);
        if (it.offset() + chunk.size() >= end) break;
    }
    return count;
}

}  // namespace

std::optional<CaretSelectionSummary> normalize_selection_ranges(const Rope& text, std::size_t caret,
                                                                std::span<const CaretRange> ranges) {
    if (!on_character_boundary(text, caret)) return std::nullopt;
    std::vector<CaretRange> selected;
    for (const auto& [start, end] : ranges) {
        if (start > end || !on_character_boundary(text, start) || !on_character_boundary(text, end))
            return std::nullopt;
        if (start != end) selected.emplace_back(start, end);
    }
    CaretSelectionSummary summary;
    // Taken before merging, so two overlapping ranges still count as two selections; empty ranges
    // were left out above.
    summary.selection_count = selected.size();
    std::ranges::sort(selected);
    std::vector<CaretRange> merged;
    for (const CaretRange& range : selected) {
        // Touching ranges join too: 2-5 and 5-9 become 2-9. Since the list is sorted by start,
        // only the last merged range can reach the next one.
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    for (const auto& [start, end] : merged) {
        summary.selected_bytes += end - start;
        summary.selected_chars += count_characters(text, start, end);
    }
    const std::size_t line = text.line_of(caret);
    summary.text_bytes = text.size();
    summary.line_count = text.line_of(text.size()) + 1;
    summary.caret_line = line + 1;
    summary.caret_column = count_characters(text, text.line_start(line), caret) + 1;
    summary.caret_offset = caret;
    return summary;
}

}  // namespace quillmark
