// Case conversion of the selected text in eight ways. Only the selected characters are read, so a
// selection that starts mid-word is converted as if the word started there. Mappings are the
// default full mappings of one code point at a time: nothing language- or context-dependent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

enum class TextCaseKind : std::uint8_t {
    upper = 0,
    lower = 1,
    proper = 2,
    proper_blend = 3,
    sentence = 4,
    sentence_blend = 5,
    invert = 6,
    random = 7,
};

[[nodiscard]] std::string_view text_case_label(TextCaseKind kind);

// One region's text converted; `clock_nanos` and `region_index` seed the random kind.
[[nodiscard]] std::string convert_text_case(std::string_view text, TextCaseKind kind, std::uint64_t clock_nanos,
                                            std::size_t region_index);

// Every non-empty region converted; refused with "Select text to convert first" when the regions
// are invalid or all empty. `clock_nanos` is 0 for a clock before 1970.
[[nodiscard]] EditResult plan_case_conversion(const TextSource& text, const Selection& selection, TextCaseKind kind,
                                              std::uint64_t clock_nanos);

}  // namespace quillmark
