// Where "Add caret above" and "Add caret below" put the new caret: on the line above the first
// caret or below the last one, at the same character column, or at the end of a shorter line's
// content. Offsets are bytes on character boundaries; columns count characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quillmark/text/text_source.hpp"

namespace quillmark {

enum class CaretDirection : std::uint8_t { above, below };

// (0-based line, characters from the line start) of an offset, first clamped to the text and
// moved back to a character boundary.
struct LinePrefix {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const LinePrefix&, const LinePrefix&) = default;
};
[[nodiscard]] LinePrefix line_prefix_width(const TextSource& text, std::size_t offset);

// The new caret's offset, or "No line above the first caret" / "No line below the last caret".
// `caret` is the caret of the first region (above) or of the last region (below).
[[nodiscard]] std::expected<std::size_t, std::string_view> plan_added_caret(const TextSource& text, std::size_t caret,
                                                                            CaretDirection direction);

// "N active carets" (no singular form).
[[nodiscard]] std::string added_caret_status_text(std::size_t carets);

}  // namespace quillmark
