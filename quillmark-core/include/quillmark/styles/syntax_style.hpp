// The user's syntax style overrides: a text style for a pair of language and token group,
// with an optional font family and size. After normalisation the font lives on the override
// (never on its style), every override sets something, and the list is sorted by
// (language, category), unique per pair, at most 100 entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json/enum_names.hpp"
#include "quillmark/syntax/language_id.hpp"

namespace quillmark {

inline constexpr std::size_t max_style_overrides = 100;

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

inline constexpr std::array<std::string_view, 10> syntax_category_names = {
    "comments", "keywords",  "strings",    "numbers",   "functions",
    "types",    "constants", "properties", "operators", "embedded",
};

struct SyntaxColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const SyntaxColor&) const = default;
};

struct SyntaxTextStyle {
    std::optional<SyntaxColor> foreground;
    std::optional<SyntaxColor> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
    bool operator==(const SyntaxTextStyle&) const = default;
};

// True when the style sets nothing at all.
[[nodiscard]] bool style_is_default(const SyntaxTextStyle& style);

struct SyntaxStyleOverride {
    LanguageId language = LanguageId::plain_text;
    SyntaxCategory category = SyntaxCategory::comments;
    SyntaxTextStyle style;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
    bool operator==(const SyntaxStyleOverride&) const = default;
};

void normalize_style_overrides(std::vector<SyntaxStyleOverride>& overrides);

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::SyntaxCategory> {
    static constexpr std::string_view type_name = "SyntaxCategory";
    static constexpr const auto& names = quillmark::syntax_category_names;
};
