/*
 * Normalises file extensions and the lists that hold them. A list is rebuilt from its valid,
 * distinct entries in their first order, then completed with the defaults it lacks, within
 * max_extensions_per_set.
 */
#include "quillmark/sessions/extension_sets.hpp"

#include <algorithm>

#include "quillmark/documents/unicode_text.hpp"

namespace quillmark {

std::optional<std::string> normalize_extension(std::string_view text) {
    // Only one leading dot is dropped: ".tar.gz" becomes "tar.gz", while "..gz" still begins with
    // a dot and is refused.
    if (text.starts_with('.')) text.remove_prefix(1);
    if (text.empty() || text.size() > 64 || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed) return std::nullopt;
    }
    return ascii_lower(text);
}

void normalize_extension_list(std::vector<std::string>& list, std::span<const std::string_view> defaults) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < list.size() && i < max_extensions_per_set; ++i) {
        auto extension = normalize_extension(list[i]);
        if (!extension) continue;
        if (std::find(kept.begin(), kept.end(), *extension) != kept.end()) continue;
        kept.push_back(std::move(*extension));
    }
    // Recounted after each removal, because the entry popped may itself be a default that must
    // then be added back. With a limit of 10, nine kept entries and two missing defaults cost one
    // kept entry.
    const auto missing = [&] {
        return static_cast<std::size_t>(std::count_if(defaults.begin(), defaults.end(), [&](std::string_view entry) {
            return std::find(kept.begin(), kept.end(), entry) == kept.end();
        }));
    };
    while (!kept.empty() && kept.size() + missing() > max_extensions_per_set) kept.pop_back();
    for (const std::string_view entry : defaults) {
        if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.emplace_back(entry);
    }
    list = std::move(kept);
}

}  // namespace quillmark
