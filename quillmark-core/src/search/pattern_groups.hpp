// A walk over the group brackets and alternative bars of a regular expression, read the way the
// engine's parser reads it: escapes, \Q…\E quoting and character classes hold none of them.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark::search_detail {

// Calls `structural(c)` for each `(`, `)` and `|` that stands outside escapes, quoting and
// classes, in order; a false answer ends the walk. A `\Q` without its `\E` quotes the rest.
template <typename Structural>
void walk_pattern_groups(std::string_view pattern, Structural&& structural) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
                const auto end = pattern.find("\\E", i + 2);
                if (end == std::string_view::npos) return;
                i = end + 2;
            } else {
                i += 2;
            }
        } else if (c == '[') {
            ++i;
            if (i < pattern.size() && pattern[i] == '^') ++i;
            if (i < pattern.size() && pattern[i] == ']') ++i;
            while (i < pattern.size() && pattern[i] != ']') {
                if (pattern[i] == '\\') {
                    i += 2;
                } else if (pattern[i] == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
                    // A `[:` without its `:]` is two plain members of the class.
                    const auto end = pattern.find(":]", i + 2);
                    i = end == std::string_view::npos ? i + 1 : end + 2;
                } else {
                    ++i;
                }
            }
            ++i;
        } else {
            if ((c == '(' || c == ')' || c == '|') && !structural(c)) return;
            ++i;
        }
    }
}

}  // namespace quillmark::search_detail
