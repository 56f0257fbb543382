// Replacing: regex replacement templates ($n, $name, ${n}, ${name}, $$), replace-all with every
// bound checked before any output is built, and the chunk-by-chunk replacement of a rope's matches.
#include <algorithm>
#include <limits>

#include "quillmark/search/matching.hpp"
#include "search/each_match.hpp"

namespace quillmark {

namespace {

using search_detail::for_each_match;

SearchError limit_error(SearchErrorKind kind, std::size_t max) { return SearchError{.kind = kind, .max = max}; }

// One piece of a regex replacement template: literal text, or a group reference (-1: none).
struct TemplatePiece {
    std::string literal;
    int group = -1;
    bool is_reference = false;
};

// The template split into pieces once, before the matches are walked. references counts unresolved
// ones too, and highest_group starts at 0 so that highest_group + 1 leaves room for the whole
// match.
struct ParsedTemplate {
    std::vector<TemplatePiece> pieces;
    std::size_t literal_bytes = 0;
    std::size_t references = 0;
    int highest_group = 0;
};

bool is_name_byte(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Gives the group a reference means, or -1. A name of digits alone is a number, with 0 for the
// whole match; other names are looked up among the named groups, so 1a is a name and not group 1.
int resolve_group(const re2::RE2& regex, std::string_view name) {
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t value = 0;
        for (const char c : name) {
            value = value * 10 + static_cast<std::size_t>(c - '0');
            // Testing after each digit keeps value from overflowing on a long run of digits: with
            // 2 groups, 10 goes 1, then 10 > 2, and is unresolved.
            if (value > static_cast<std::size_t>(regex.NumberOfCapturingGroups())) return -1;
        }
        return static_cast<int>(value);
    }
    const auto& named = regex.NamedCapturingGroups();
    const auto found = named.find(std::string(name));
    return found == named.end() ? -1 : found->second;
}

// Collects literal bytes until a reference flushes them as their own piece. A bare name takes as
// many name bytes as it can, so $1a asks for a group named 1a, while ${1}a is group 1 and then an
// a. Malformed references are no error: they stay literal or resolve to no group.
ParsedTemplate parse_template(const re2::RE2& regex, std::string_view text) {
    ParsedTemplate parsed;
    std::string literal;
    const auto add_reference = [&](std::string_view name) {
        if (!literal.empty()) parsed.pieces.push_back({std::move(literal), -1, false});
        // The string was moved from, so its contents are unspecified until this clear.
        literal.clear();
        const int group = resolve_group(regex, name);
        parsed.pieces.push_back({{}, group, true});
        parsed.highest_group = std::max(parsed.highest_group, group);
        ++parsed.references;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            literal.push_back(text[i++]);
            continue;
        }
        // Taking both bytes at once keeps the second $ from starting a reference: $$1 yields the
        // text $1, not a $ and group 1.
        if (i + 1 < text.size() && text[i + 1] == '$') {
            literal.push_back('$');
            i += 2;
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            const auto close = text.find('}', i + 2);
            // Without a closing brace only the $ is consumed here, and the loop goes on at the
            // brace, so ${ab stays ${ab.
            if (close == std::string_view::npos) {
                literal.push_back('$');
                ++i;
            } else {
                add_reference(text.substr(i + 2, close - i - 2));
                i = close + 1;
            }
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && is_name_byte(text[end])) ++end;
            if (end == i + 1) {
                literal.push_back('$');
                ++i;
            } else {
                add_reference(text.substr(i + 1, end - i - 1));
                i = end;
            }
        }
    }
    if (!literal.empty()) parsed.pieces.push_back({std::move(literal), -1, false});
    for (const auto& piece : parsed.pieces) parsed.literal_bytes += piece.literal.size();
    return parsed;
}

// Must agree with append_expansion byte for byte, since the limits are checked on this number
// before any text is built. groups needs at least highest_group + 1 entries; a group outside the
// match has size 0.
std::size_t expansion_length(const ParsedTemplate& parsed, std::span<const re2::StringPiece> groups) {
    std::size_t length = parsed.literal_bytes;
    for (const auto& piece : parsed.pieces) {
        if (piece.is_reference && piece.group >= 0) length += groups[static_cast<std::size_t>(piece.group)].size();
    }
    return length;
}

void append_expansion(std::string& out, const ParsedTemplate& parsed, std::span<const re2::StringPiece> groups) {
    for (const auto& piece : parsed.pieces) {
        if (!piece.is_reference) {
            out.append(piece.literal);
        } else if (piece.group >= 0) {
            const auto& group = groups[static_cast<std::size_t>(piece.group)];
            if (group.data() != nullptr) out.append(group.data(), group.size());
        }
    }
}

// Whether adding `amount` to `size` stays within `limit`.
bool add_within(std::size_t& size, std::size_t amount, std::size_t limit) {
    // Subtracting instead of adding keeps the test from wrapping. With limit 10 and size 7, an
    // amount of 3 fits, while 4 fails because 7 > 6. A refused amount leaves size unchanged.
    if (amount > limit || size > limit - amount) return false;
    size += amount;
    return true;
}

// Saturates at the largest size_t, where the plain sum would wrap to a small limit.
std::size_t growth_limit(std::size_t input) {
    return input > std::numeric_limits<std::size_t>::max() - replacement_max_growth
               ? std::numeric_limits<std::size_t>::max()
               : input + replacement_max_growth;
}

}  // namespace

// Walks the matches twice: the first pass only counts and measures, the second calls visit. A
// visitor therefore sees nothing when a limit fails, and gets the exact final size with its first
// match. Both passes must meet the same matches, so the text may not change in between.
std::expected<std::size_t, SearchError> visit_replacements(const CompiledSearchQuery& query, std::string_view text,
                                                           std::string_view replacement,
                                                           const ReplacementVisitor& visit) {
    auto prepared = prepare_replacement(replacement, query.mode);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const bool is_template = query.mode == SearchMode::regex;
    ParsedTemplate parsed;
    if (is_template) parsed = parse_template(*query.regex, *prepared);
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(is_template ? parsed.highest_group + 1 : 1));

    const std::size_t limit = growth_limit(text.size());
    std::size_t size = 0, count = 0, expansions = 0, previous_end = 0;
    std::optional<SearchError> failure;
    for_each_match(query, text, groups, [&](SearchMatch match) {
        // Tested before counting, so exactly replacement_max_matches matches pass and the next one
        // fails.
        if (count == replacement_max_matches) {
            failure = limit_error(SearchErrorKind::too_many_replacement_matches, replacement_max_matches);
            return false;
        }
        ++count;
        std::size_t expansion = prepared->size();
        if (is_template) {
            expansions += parsed.references;
            if (expansions > replacement_max_expansions) {
                failure = limit_error(SearchErrorKind::replacement_expansion_too_complex, replacement_max_expansions);
                return false;
            }
            expansion = expansion_length(parsed, groups);
        }
        // size follows the output so far: the kept text since the last match, then the expansion.
        // Replacing - by +++ in a-b-c adds 1, 3, 1 and 3, and the tail added after the walk makes
        // it 9.
        if (!add_within(size, match.start - previous_end, limit) || !add_within(size, expansion, limit)) {
            failure = limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth);
            return false;
        }
        previous_end = match.end;
        return true;
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (count == 0) return 0;
    if (!add_within(size, text.size() - previous_end, limit)) {
        return std::unexpected(limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    }
    // One buffer serves all matches, so in regex mode the view given to visit holds only until the
    // next match.
    std::string expanded;
    for_each_match(query, text, groups, [&](SearchMatch match) {
        if (is_template) {
            expanded.clear();
            append_expansion(expanded, parsed, groups);
            visit(match, expanded, size);
        } else {
            visit(match, *prepared, size);
        }
        return true;
    });
    return count;
}

std::expected<ReplaceOutcome, SearchError> replace_all_matches(const CompiledSearchQuery& query, std::string_view text,
                                                               std::string_view replacement) {
    std::string out;
    std::size_t previous_end = 0;
    auto count = visit_replacements(query, text, replacement,
                                    [&](SearchMatch match, std::string_view expansion, std::size_t size) {
                                        // size is already the final length, so one reservation
                                        // covers every append.
                                        if (out.empty()) out.reserve(size);
                                        out.append(text.substr(previous_end, match.start - previous_end));
                                        out.append(expansion);
                                        previous_end = match.end;
                                    });
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count == 0) return ReplaceOutcome{std::string(text), 0};
    out.append(text.substr(previous_end));
    return ReplaceOutcome{std::move(out), *count};
}

std::expected<std::string, SearchError> expand_replacement_at(const CompiledSearchQuery& query, std::string_view text,
                                                              SearchMatch match, std::string_view replacement) {
    auto prepared = prepare_replacement(replacement, query.mode);
    if (!prepared || query.mode != SearchMode::regex) return prepared;
    const ParsedTemplate parsed = parse_template(*query.regex, *prepared);
    if (parsed.references > replacement_max_expansions) {
        return std::unexpected(
            limit_error(SearchErrorKind::replacement_expansion_too_complex, replacement_max_expansions));
    }
    // The groups are those of this match in the whole text, whose context the anchors and word
    // boundaries of the expression read; a match that no longer holds expands with no groups.
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(parsed.highest_group + 1));
    if (match.end > text.size() || match.start > match.end ||
        !query.regex->Match(text, match.start, match.end, re2::RE2::ANCHOR_BOTH, groups.data(),
                            static_cast<int>(groups.size()))) {
        // Null groups make the references expand to nothing, while the literal pieces remain.
        std::fill(groups.begin(), groups.end(), re2::StringPiece());
    }
    if (expansion_length(parsed, groups) > growth_limit(match.end - match.start)) {
        return std::unexpected(limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    }
    std::string expanded;
    append_expansion(expanded, parsed, groups);
    return expanded;
}

// Gives a plan, an error, or an empty optional when no plan was made and nothing failed. A regex
// ends there at once, since its replacement can differ by match, while a literal has one text for
// all.
std::expected<std::optional<RopeReplacementPlan>, SearchError> plan_literal_rope_replacement(
    const CompiledSearchQuery& query, const TextSource& text, std::string_view replacement) {
    if (query.mode == SearchMode::regex) return std::optional<RopeReplacementPlan>{};
    auto prepared = prepare_replacement(replacement, query.mode);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto matches = find_matches_in_rope_capped(query, text);
    // Two levels of absence: no outer value means no plan, while an empty inner one means the
    // matches ran past the cap.
    if (!matches) return std::optional<RopeReplacementPlan>{};
    if (!*matches) {
        return std::unexpected(limit_error(SearchErrorKind::too_many_replacement_matches, replacement_max_matches));
    }
    return std::optional<RopeReplacementPlan>{RopeReplacementPlan{std::move(**matches), std::move(*prepared)}};
}

// Needs matches in ascending order without overlap, as byte offsets into this same text, because
// the copy moves one index forward and does not look back.
std::expected<std::optional<ReplaceOutcome>, SearchError> apply_rope_replacement_plan(const RopeReplacementPlan& plan,
                                                                                      const TextSource& text) {
    if (plan.matches.empty()) return std::optional<ReplaceOutcome>{};
    const auto too_large = [] {
        return std::unexpected(limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    };
    std::size_t removed = 0;
    for (const auto& match : plan.matches) {
        // Keeping removed within text.size() means the subtraction below cannot wrap.
        if (!add_within(removed, match.end - match.start, text.size())) return too_large();
    }
    const std::size_t count = plan.matches.size();
    const std::size_t per = plan.replacement.size();
    // Guards the product count * per, and the per != 0 test keeps the division valid.
    if (per != 0 && count > std::numeric_limits<std::size_t>::max() / per) return too_large();
    std::size_t length = text.size() - removed;
    if (!add_within(length, count * per, growth_limit(text.size()))) return too_large();

    std::string out;
    out.reserve(length);
    std::size_t offset = 0, index = 0;
    // Copy the text chunk by chunk, dropping each match's bytes and inserting the replacement.
    text.for_each_chunk_from(0, [&](std::string_view chunk, std::size_t) {
        // offset is where this chunk begins in the whole text. It and index outlive the chunk, so
        // a match may span several.
        const std::size_t chunk_end = offset + chunk.size();
        std::size_t at = offset;
        while (at < chunk_end) {
            if (index < plan.matches.size() && at >= plan.matches[index].start) {
                // The replacement goes in only where the match starts. For a match from 6 to 10
                // and chunks 0 to 8 and 8 to 16, the first chunk inserts at 6 and skips to 8; the
                // second begins past the start, skips to 10 and moves index on.
                if (at == plan.matches[index].start) out.append(plan.replacement);
                const std::size_t skip_to = std::min(chunk_end, plan.matches[index].end);
                at = skip_to;
                if (at == plan.matches[index].end) ++index;
                continue;
            }
            const std::size_t copy_to =
                index < plan.matches.size() ? std::min(chunk_end, plan.matches[index].start) : chunk_end;
            out.append(chunk.substr(at - offset, copy_to - at));
            at = copy_to;
        }
        offset = chunk_end;
        return true;
    });
    return std::optional<ReplaceOutcome>{ReplaceOutcome{std::move(out), count}};
}

// A byte search from left to right without overlap, in which inserted text is not searched again:
// replacing aa by b turns aaa into ba.
std::string replace_all_substrings(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern would be found at every position without moving at forward, and the loop
    // would not end.
    if (pattern.empty()) return std::string(text);
    if (pattern.size() == 1 && replacement.size() == 1) {
        std::string out(text);
        std::replace(out.begin(), out.end(), pattern[0], replacement[0]);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(pattern, at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at));
        out.append(replacement);
        at = found + pattern.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace quillmark
