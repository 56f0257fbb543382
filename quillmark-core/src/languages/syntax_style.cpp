/*
 * Searches the overrides from the front for an exact language and category pair; the result points
 * into the caller's span.
 */
#include "quillmark/languages/syntax_style.hpp"

namespace quillmark {

const SyntaxStyleOverride* find_style_override(std::span<const SyntaxStyleOverride> overrides, LanguageId language,
                                               SyntaxCategory category) {
    for (const auto& entry : overrides)
        if (entry.language == language && entry.category == category) return &entry;
    return nullptr;
}

}  // namespace quillmark
