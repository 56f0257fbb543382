/*
 * Cleans a list of completion definitions in place: language names are trimmed, blank keywords
 * dropped and the rest sorted by name, then entries with no language, no keywords or a repeated
 * language are erased.
 */
#include "quillmark/languages/completion_api.hpp"

#include <algorithm>
#include <set>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

void normalize_completion_apis(std::vector<CompletionApi>& apis) {
    std::set<std::string> languages;
    std::erase_if(apis, [&](CompletionApi& api) {
        api.language = trim_unicode(api.language);
        std::erase_if(api.keywords, [](const ApiKeyword& keyword) { return trim_unicode(keyword.name).empty(); });
        std::stable_sort(api.keywords.begin(), api.keywords.end(),
                         [](const ApiKeyword& a, const ApiKeyword& b) { return a.name < b.name; });
        if (api.language.empty() || api.keywords.empty()) return true;
        // The first entry wins, ignoring ASCII case: after "Raku", a later "raku" is erased.
        return !languages.insert(ascii_lower(api.language)).second;
    });
}

}  // namespace quillmark
