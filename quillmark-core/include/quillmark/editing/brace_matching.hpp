// The partner of a brace at the caret, skipping braces inside comment and string spans, and the
// text between the user's delimiters (or a word with extra word characters) under a double
// click. Offsets are bytes into UTF-8; braces are ASCII, so no walk stops inside a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/preferences/editing_preferences.hpp"
#include "quillmark/search/matching.hpp"

namespace quillmark {

// A comment or string span: start inclusive, end exclusive.
struct SkippedSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct BracePair {
    std::size_t brace = 0;    // the brace at the caret
    std::size_t partner = 0;  // its partner
};

// The picked brace and its partner; none when there is no brace at the caret or no partner.
[[nodiscard]] std::optional<BracePair> match_brace(const TextSource& text, std::size_t caret,
                                                   std::span<const SkippedSpan> spans);

enum class BraceMode : std::uint8_t { go, select };

// The whole command from the main region's caret; refused with "No matching brace at the caret".
[[nodiscard]] EditResult plan_brace_match(const TextSource& text, const Selection& selection,
                                          std::span<const SkippedSpan> spans, BraceMode mode);

struct DelimiterClick {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool alt_gr = false;
    int click_count = 2;
    bool primary_button = true;
};

[[nodiscard]] std::optional<SearchMatch> select_between_delimiters(std::string_view text, std::size_t click,
                                                                   const DelimiterClick& how,
                                                                   const DelimiterPreferences& preferences);

}  // namespace quillmark
