// The numbers the status bar shows for an editor's caret and selections (and that external
// commands substitute for their caret variables), checked against the text: positions are byte
// offsets into the rope; lines and columns come out 1-based, columns in Unicode scalar values.
// A position past the text or inside a character gives no summary rather than a guess.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "quillmark/text/rope.hpp"

namespace quillmark {

struct CaretSelectionSummary {
    std::uint64_t text_bytes = 0;
    std::uint64_t line_count = 0;
    std::uint64_t caret_line = 0;
    std::uint64_t caret_column = 0;
    std::uint64_t caret_offset = 0;
    std::uint64_t selection_count = 0;  // non-empty ranges given, before overlapping ones merge
    std::uint64_t selected_chars = 0;   // inside the union of the ranges
    std::uint64_t selected_bytes = 0;

    friend bool operator==(const CaretSelectionSummary&, const CaretSelectionSummary&) = default;
};

// A selection range as (start, end) byte offsets.
using CaretRange = std::pair<std::size_t, std::size_t>;

[[nodiscard]] std::optional<CaretSelectionSummary> normalize_selection_ranges(const Rope& text, std::size_t caret,
                                                                              std::span<const CaretRange> ranges);

}  // namespace quillmark
