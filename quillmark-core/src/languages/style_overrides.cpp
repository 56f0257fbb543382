/*
 * Normalises style overrides in place, leaving at most one entry per language and category, sorted
 * by that pair. The list is cut to its maximum before duplicates are merged, so duplicates count
 * towards it.
 */
#include "quillmark/languages/style_overrides.hpp"

#include <map>
#include <utility>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

bool style_is_default(const SyntaxTextStyle& style) { return style == SyntaxTextStyle{}; }

void normalize_style_overrides(std::vector<SyntaxStyleOverride>& overrides) {
    if (overrides.size() > max_style_overrides) overrides.resize(max_style_overrides);
    std::map<std::pair<LanguageId, SyntaxCategory>, SyntaxStyleOverride> by_pair;
    for (SyntaxStyleOverride& entry : overrides) {
        // The entry's own family wins over the one in its style; both are then cleared so that the
        // result has one home.
        std::optional<std::string> family =
            entry.font_family ? std::move(entry.font_family) : std::move(entry.style.font_family);
        entry.style.font_family.reset();
        entry.font_family.reset();
        if (family) {
            const std::string_view cut = cut_to_scalars(trim_unicode(*family), 80);
            if (!cut.empty()) entry.font_family = std::string(cut);
        }
        const std::optional<std::uint8_t> size = entry.font_size ? entry.font_size : entry.style.font_size;
        entry.style.font_size.reset();
        entry.font_size.reset();
        // Sizes outside 6 to 72 are dropped, not clamped.
        if (size && *size >= 6 && *size <= 72) entry.font_size = size;
        // Skipped entries do not erase an earlier override for the same pair.
        if (style_is_default(entry.style) && !entry.font_family && !entry.font_size) continue;
        by_pair.insert_or_assign(std::pair{entry.language, entry.category}, std::move(entry));
    }
    overrides.clear();
    for (auto& [key, entry] : by_pair) overrides.push_back(std::move(entry));
}

}  // namespace quillmark
