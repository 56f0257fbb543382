// Highlighting by a user-defined language's own rules: one recursive scan that finds line and
// block comments, delimited regions, numbers, operators and the eight keyword groups, and scans a
// region's content again with the classes its nesting mask allows. Bounded by 100,000 spans, a
// deadline and a depth of 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/languages/udl_matching.hpp"
#include "quillmark/languages/user_language.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {

inline constexpr std::size_t udl_span_limit = 100'000;
inline constexpr std::size_t udl_nesting_depth_limit = 64;
inline constexpr std::uint32_t udl_all_classes = 0xFFFF'FFFFu;

struct NumberScan {
    bool accepted = false;
    std::size_t end = 0;
};

[[nodiscard]] bool is_accepted_decimal_separator(DecimalSeparator separator, std::string_view text, std::size_t pos);
// Whether a number of the language starts at pos, and where it ends.
[[nodiscard]] NumberScan scan_number(const UserLanguage& language, std::string_view text, std::size_t pos);

// Appends the spans of [start, end) to spans (a region's span before those inside it), their
// styles interned in `styles`; sets truncated when the span limit or the deadline stopped the scan.
void highlight_user_language(const UserLanguage& language, std::string_view text, std::size_t start, std::size_t end,
                             std::uint32_t nesting_mask, std::size_t depth, std::vector<HighlightSpan>& spans,
                             std::vector<SyntaxTextStyle>& styles, const Clock& clock, Instant deadline,
                             bool& truncated);

// Sorted by start then end; overlapping and touching ranges joined.
[[nodiscard]] std::vector<ByteRange> merge_byte_ranges(std::vector<ByteRange> ranges);

}  // namespace quillmark
