// Normalisation of the user's syntax style overrides, and the names of the style categories.
// After normalisation the font lives on the override (never on its style), every override sets
// something, and the list is sorted by (language, category), one per pair, at most 100.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/languages/syntax_style.hpp"

namespace quillmark {

inline constexpr std::size_t max_style_overrides = 100;

inline constexpr std::array<std::string_view, 10> syntax_category_names = {
    "comments", "keywords",  "strings",    "numbers",   "functions",
    "types",    "constants", "properties", "operators", "embedded",
};

// True when the style sets nothing at all.
[[nodiscard]] bool style_is_default(const SyntaxTextStyle& style);

void normalize_style_overrides(std::vector<SyntaxStyleOverride>& overrides);

// The Style Configurator's saved overrides, one per language and token group.
struct StylePreferences {
    std::vector<SyntaxStyleOverride> overrides;
    bool operator==(const StylePreferences&) const = default;
};

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::SyntaxCategory> {
    static constexpr std::string_view type_name = "SyntaxCategory";
    static constexpr const auto& names = quillmark::syntax_category_names;
};
