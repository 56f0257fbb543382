// The vocabulary of highlighting: the 19 kinds of highlighted text, the 54 capture names that grammar
// queries are mapped onto, the style category of each kind and its default look per theme. Constant
// tables, indexed by the enumerators' numeric values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quillmark/base/theme.hpp"

namespace quillmark {

enum class HighlightKind : std::uint8_t {
    attribute,
    boolean,
    comment,
    constant,
    constructor,
    embedded,
    escape,
    function,
    keyword,
    label,
    module,
    number,
    operator_,
    property,
    punctuation,
    string,
    tag,
    type,
    variable,
};
using TokenKind = HighlightKind;
inline constexpr std::size_t highlight_kind_count = 19;

// Style categories of the Style Configurator, values 0 to 9.
enum class SyntaxCategory : std::uint8_t {
    comments,
    keywords,
    strings,
    numbers,
    functions,
    types,
    constants,
    properties,
    operators,
    embedded,
};

// "attribute", "boolean"… ("operator" for operator_), as the kinds are written in reports.
[[nodiscard]] std::string_view highlight_kind_name(HighlightKind kind);
[[nodiscard]] SyntaxCategory highlight_kind_category(HighlightKind kind);

struct HighlightLook {
    std::uint32_t rgb;  // 0xRRGGBB
    bool bold;
    bool italic;
};
[[nodiscard]] HighlightLook highlight_kind_look(HighlightKind kind, Theme theme);

// The 54 recognised capture names in their fixed order; a configured query reports this index.
[[nodiscard]] std::span<const std::string_view> recognised_capture_names();
[[nodiscard]] HighlightKind recognised_capture_kind(std::size_t index);

// The capture rule: the recognised name all of whose dot-separated parts occur among the capture's
// parts, the one with most parts winning and the earlier winning a tie. None when nothing fits.
[[nodiscard]] std::optional<std::size_t> match_capture_name(std::string_view capture_name);

}  // namespace quillmark
