// Explicit text styles of syntax spans and the user's per-language style overrides. Plain records;
// every field is optional so an override changes only what the user set. An override may also
// carry a font family and size of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quillmark/languages/highlight_kind.hpp"
#include "quillmark/languages/language.hpp"

namespace quillmark {

struct SyntaxColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const SyntaxColor&, const SyntaxColor&) = default;
};

struct SyntaxTextStyle {
    std::optional<SyntaxColor> foreground;
    std::optional<SyntaxColor> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
    friend bool operator==(const SyntaxTextStyle&, const SyntaxTextStyle&) = default;
};

struct SyntaxStyleOverride {
    LanguageId language = LanguageId::plain_text;
    SyntaxCategory category = SyntaxCategory::comments;
    SyntaxTextStyle style;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
    friend bool operator==(const SyntaxStyleOverride&, const SyntaxStyleOverride&) = default;
};

// The first override in list order for this language and category.
[[nodiscard]] const SyntaxStyleOverride* find_style_override(std::span<const SyntaxStyleOverride> overrides,
                                                             LanguageId language, SyntaxCategory category);

}  // namespace quillmark
