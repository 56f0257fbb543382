// The match loop shared by the search units: the leftmost raw match from a position, the rule for
// moving on after a match (an empty match steps one character; an empty match right at the end of
// the previous one is dropped) and the loop over every match, with the submatches of each.
#pragma once

#include <re2/re2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/base/utf8.hpp"
#include "quillmark/search/matching.hpp"

namespace quillmark::search_detail {

// The context text of a line (without its LF), with a CR before the LF removed and the text cut
// at 160 characters.
[[nodiscard]] std::string line_context(std::string_view line);

// The leftmost raw match at or after `from`, with up to groups.size() submatches (group 0 first).
[[nodiscard]] std::optional<SearchMatch> raw_match(const CompiledSearchQuery& query, std::string_view text,
                                                   std::size_t from, std::span<re2::StringPiece> groups);

// The iterator's rule for moving on after a raw match; false when the match is to be dropped.
struct Stepper {
    std::size_t position = 0;
    std::optional<std::size_t> last_end;

    bool advance(std::string_view text, SearchMatch match) {
        if (match.start == match.end) {
            const std::size_t next =
                match.end < text.size() ? match.end + decode_utf8_at(text, match.end).length : text.size() + 1;
            if (last_end && *last_end == match.start) {
                position = next;
                return false;
            }
            position = next;
        } else {
            position = match.end;
        }
        last_end = match.end;
        return true;
    }
};

// Calls visit(match) for each match in order until it returns false; `groups` holds the submatches
// of the match visited.
template <class Visit>
void for_each_match(const CompiledSearchQuery& query, std::string_view text, std::span<re2::StringPiece> groups,
                    Visit&& visit) {
    Stepper stepper;
    while (stepper.position <= text.size()) {
        const auto match = raw_match(query, text, stepper.position, groups);
        if (!match) return;
        if (!stepper.advance(text, *match)) continue;
        if (query.whole_word && !is_whole_word_match(text, *match)) continue;
        if (!visit(*match)) return;
    }
}

}  // namespace quillmark::search_detail
