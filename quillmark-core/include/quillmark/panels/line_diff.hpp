// Our line diff: patience anchors (lines unique on both sides, kept in order by a longest
// increasing subsequence, recursing into the gaps) with Myers' diff under a cost bound for gaps
// that have no unique common line. Lines are compared as exact byte strings. Pure functions of
// their arguments, safe on any thread; no input makes the work quadratic in the line count.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace quillmark {

// One maximal non-equal stretch: half-open line ranges on each side, at least one non-empty.
struct LineDiffHunk {
    std::size_t left_start = 0;
    std::size_t left_end = 0;
    std::size_t right_start = 0;
    std::size_t right_end = 0;

    friend bool operator==(const LineDiffHunk&, const LineDiffHunk&) = default;
};

// How far the Myers step searches one split before taking the best point found so far: about
// the square root of the input's line count, never below `minimum_cost_bound`.
struct LineDiffBounds {
    std::size_t minimum_cost_bound = 4096;
};

// The hunks of a diff of `left` (old) against `right` (new), in order. Every line outside the
// hunks is paired in order with an equal line of the other side.
[[nodiscard]] std::vector<LineDiffHunk> patience_line_diff(std::span<const std::string_view> left,
                                                           std::span<const std::string_view> right,
                                                           LineDiffBounds bounds = {});

// The same over lines already mapped to numbers (equal lines, equal numbers); the diff works on
// these, so callers that intern their lines once can skip the text.
[[nodiscard]] std::vector<LineDiffHunk> patience_id_diff(std::span<const std::size_t> left,
                                                         std::span<const std::size_t> right,
                                                         LineDiffBounds bounds = {});

}  // namespace quillmark
