// Find Next and Previous without counting from the top each time: one pass over a text samples
// where the matches of a literal query stand, and each later Find of that query in that text
// starts from the sample before its position and counts on from its place. Pure; positions are
// byte offsets.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "quillmark/search/find_commands.hpp"

namespace quillmark {

// Where the matches of a literal query stand in one text: the count, the first and last match,
// and one match with its place per `block` bytes of text (the first ending in each block), so a
// later Find can start near its position instead of at the top. Its size follows the text's
// length, not the number of matches.
struct MatchCheckpoint {
    SearchMatch match;
    std::size_t index = 0;  // 1-based place among all matches
};
struct MatchCheckpoints {
    std::vector<MatchCheckpoint> points;
    std::size_t count = 0;
    std::optional<SearchMatch> first, last;
};
inline constexpr std::size_t match_checkpoint_block = std::size_t{64} << 10;
// Nothing for a regular-expression query.
[[nodiscard]] std::optional<MatchCheckpoints> sample_match_checkpoints(const CompiledSearchQuery& query,
                                                                       const TextSource& text,
                                                                       std::size_t block = match_checkpoint_block);
// The match locate_adjacent_match would choose, with its place, found by visiting only from the
// checkpoint before `position`; `checkpoints` must be of this query and text. Nothing for a
// regular-expression query.
[[nodiscard]] std::optional<MatchTally> locate_adjacent_match_from(const CompiledSearchQuery& query,
                                                                   const TextSource& text,
                                                                   const MatchCheckpoints& checkpoints,
                                                                   std::size_t position, SearchDirection direction,
                                                                   Wrap wrap);
// What tally_matches says of `current` (its place when it is a match, and the count), found by
// visiting only from the checkpoint before it; `checkpoints` must be of this query and text.
// Nothing for a regular-expression query.
[[nodiscard]] std::optional<MatchTally> tally_matches_from(const CompiledSearchQuery& query, const TextSource& text,
                                                           const MatchCheckpoints& checkpoints,
                                                           std::optional<SearchMatch> current);
}  // namespace quillmark
