// Word range and next occurrence: turn the selection, or the word at the caret, into search
// text and find its next occurrence that no selection holds yet. Both read the document
// through its chunks; only the range's text (at most 1,024 characters) is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "quillmark/search/matching.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

inline constexpr std::size_t selection_search_max_chars = 1'024;

enum class WordRangeError : std::uint8_t { outside_document, no_word, too_long };

[[nodiscard]] std::string word_selection_error_text(WordRangeError error);

// The selection unchanged, or the word at (or just before) a caret.
[[nodiscard]] std::expected<SearchMatch, WordRangeError> word_range_at(const TextSource& text, std::size_t anchor,
                                                                       std::size_t active);

struct OccurrenceSelection {
    SearchMatch range;                // the selection or word searched for
    std::optional<SearchMatch> next;  // its next free occurrence, wrapping around; none when all are taken
};

[[nodiscard]] std::expected<OccurrenceSelection, WordRangeError> multi_select_occurrences(
    const TextSource& text, std::size_t anchor, std::size_t active, std::span<const SearchMatch> existing,
    bool match_case, bool whole_word);

}  // namespace quillmark
