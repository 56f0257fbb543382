/*
 * Highlights text by a user-defined language in one forward pass. A bit mask says which classes of
 * token count at a place; the classes are tried in a fixed order and the first that matches
 * appends a span and moves the position past it. A comment or delimiter region appends its own
 * span first, then its content is scanned with the region's own mask, one level deeper, so an
 * outer span stands before those inside it. The scan adds to the caller's vectors and sets the
 * caller's truncated flag at the span limit or the deadline.
 */
#include "quillmark/syntax/user_language_highlight.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Delimiter groups hold bits 0 to 7 and keyword groups bits 10 to 17 of the same mask, so these
// must stay clear of both.
constexpr std::uint32_t block_comment_bit = 1u << 8;
constexpr std::uint32_t line_comment_bit = 1u << 9;
constexpr std::uint32_t operators_bit = 1u << 24;
constexpr std::uint32_t word_operators_bit = 1u << 25;
constexpr std::uint32_t numbers_bit = 1u << 26;

// Indexed by keyword group from 0, as keyword_styles and keyword_sets are: a word of the second
// group is shown as a type.
constexpr std::array<HighlightKind, 8> keyword_kinds = {
    HighlightKind::keyword,   HighlightKind::type,     HighlightKind::function, HighlightKind::constant,
    HighlightKind::attribute, HighlightKind::property, HighlightKind::tag,      HighlightKind::variable};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool digit_at(std::string_view text, std::size_t pos) { return pos < text.size() && is_digit(text[pos]); }

// Delimiter groups past the eighth share group 8's bit: the bits above belong to other classes.
std::uint32_t delimiter_bit(const DelimiterPair& pair) {
    // Group 0 counts as 1, or the subtraction would wrap and the shift run out of range. Group 3
    // gives 4, group 11 gives 128.
    const unsigned group = pair.style_group == 0 ? 1 : std::min<unsigned>(pair.style_group, 8);
    return 1u << (group - 1);
}

std::string delimiter_group_name(const DelimiterPair& pair) {
    return "DELIMITERS" + std::to_string(static_cast<unsigned>(pair.style_group));
}

bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }

// A word list prepared for lookups by length: a text of n bytes at a position is one hash lookup
// per distinct length, however long the list is.
class MarkerSet {
public:
    MarkerSet(const std::vector<std::string>& words, bool ignore_case) : ignore_case_(ignore_case) {
        for (const std::string& word : words) {
            // An empty word would match everywhere with length 0, which longest_at uses for no
            // match.
            if (word.empty()) continue;
            if (words_.insert(fold(word)).second) lengths_.push_back(word.size());
        }
        std::ranges::sort(lengths_, std::greater<>());
        // Dropping repeats needs the sort above, as unique removes only neighbours; the descending
        // order is what makes longest_at try long words first.
        lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
    }

    // Calls accept(length) for each length of a listed text at pos, longest first, until it returns true.
    template <typename Accept>
    std::size_t longest_at(std::string_view text, std::size_t pos, Accept accept) const {
        for (const std::size_t length : lengths_) {
            // The first test keeps the subtraction from wrapping. The last refuses a slice that
            // would end inside a character. With the words = and === listed, ==x is tried at 3
            // bytes, then at 1, and gives 1.
            if (pos > text.size() || text.size() - pos < length || !is_utf8_boundary(text, pos + length)) continue;
            const std::string_view slice = text.substr(pos, length);
            const bool listed = ignore_case_ ? words_.contains(fold(slice)) : words_.contains(std::string(slice));
            if (listed && accept(length)) return length;
        }
        return 0;
    }
    std::size_t longest_at(std::string_view text, std::size_t pos) const {
        return longest_at(text, pos, [](std::size_t) { return true; });
    }
    [[nodiscard]] const std::vector<std::size_t>& lengths() const { return lengths_; }

private:
    std::string fold(std::string_view word) const { return ignore_case_ ? ascii_lower(word) : std::string(word); }
    bool ignore_case_;
    std::unordered_set<std::string> words_;
    std::vector<std::size_t> lengths_;
};

// The language prepared for one scan: styles and masks looked up once.
struct Scan {
    // The scan borrows all that it refers to, so the language, the text and the caller's vectors
    // must outlive it.
    const UserLanguage& language;
    std::string_view text;
    std::vector<HighlightSpan>& spans;
    std::vector<SyntaxTextStyle>& styles;
    const Clock& clock;
    Instant deadline;
    bool& truncated;
    // Members are initialised in the order they are declared: the language and this flag must stay
    // above the styles, masks and marker sets that read them.
    bool ignore_case = language.case_insensitive;
    std::optional<SyntaxTextStyle> line_comment_style = lookup_udl_style(language.styles, "LINE COMMENTS");
    std::optional<SyntaxTextStyle> comment_style = lookup_udl_style(language.styles, "COMMENTS");
    std::optional<SyntaxTextStyle> number_style = lookup_udl_style(language.styles, "NUMBERS");
    std::optional<SyntaxTextStyle> operator_style = operator_group("OPERATORS1");
    std::optional<SyntaxTextStyle> word_operator_style = operator_group("OPERATORS2");
    std::uint32_t line_comment_mask = lookup_udl_nesting(language.nesting, "LINE COMMENTS");
    std::uint32_t comment_mask = lookup_udl_nesting(language.nesting, "COMMENTS");
    std::vector<std::optional<SyntaxTextStyle>> delimiter_styles;
    std::vector<std::uint32_t> delimiter_masks;
    std::array<std::optional<SyntaxTextStyle>, 8> keyword_styles;
    MarkerSet operator_set{language.operators, ignore_case};
    MarkerSet word_operator_set{language.word_operators, ignore_case};
    std::vector<MarkerSet> keyword_sets;

    Scan(const UserLanguage& l, std::string_view t, std::vector<HighlightSpan>& s, std::vector<SyntaxTextStyle>& st,
         const Clock& c, Instant d, bool& f)
        : language(l), text(t), spans(s), styles(st), clock(c), deadline(d), truncated(f) {
        for (const DelimiterPair& pair : language.delimiters) {
            delimiter_styles.push_back(lookup_udl_style(language.styles, delimiter_group_name(pair)));
            delimiter_masks.push_back(lookup_udl_nesting(language.nesting, delimiter_group_name(pair)));
        }
        // Each of the eight groups gets a set, empty where the language has no such group, so
        // keyword_match can index without a check.
        for (std::size_t g = 0; g < keyword_styles.size(); ++g) {
            keyword_styles[g] = lookup_udl_style(language.styles, "KEYWORDS" + std::to_string(g + 1));
            keyword_sets.emplace_back(
                g < language.keyword_groups.size() ? language.keyword_groups[g] : std::vector<std::string>{},
                ignore_case);
        }
    }

    std::optional<SyntaxTextStyle> operator_group(std::string_view fallback) const {
        auto style = lookup_udl_style(language.styles, "OPERATORS");
        return style ? style : lookup_udl_style(language.styles, fallback);
    }

    std::size_t marker(std::span<const std::string> markers, std::size_t pos) const {
        return longest_marker_at(markers, text, pos, ignore_case);
    }

    bool line_comment_allowed_at(std::size_t pos) const {
        switch (language.line_comment_position) {
            case LineCommentPosition::anywhere:
                return true;
            case LineCommentPosition::beginning_of_line:
                return pos == 0 || text[pos - 1] == '\n';
            case LineCommentPosition::after_leading_whitespace: {
                std::size_t p = pos;
                // Steps back a character at a time to the line feed or the text's start and gives
                // up at the first that is not white space: a marker after two spaces counts, one
                // after code does not.
                while (p > 0 && text[p - 1] != '\n') {
                    const Utf8Scalar c = decode_utf8_before(text, p);
                    if (!is_unicode_white_space(c.value)) return false;
                    p -= c.length;
                }
                return true;
            }
        }
        return true;
    }

    // Length of the line-comment opener at pos, 0 when none counts there.
    std::size_t line_comment_opener(std::size_t pos) const {
        if (language.line_comments.empty() || !line_comment_allowed_at(pos)) return 0;
        return marker(language.line_comments, pos);
    }

    // Finds where the comment whose content starts at p ends. A closing marker on the line ends
    // it, and is included. Otherwise it ends at the line feed, which is left out, unless the line
    // ends in a continuation mark; then the search repeats on the next line.
    std::size_t line_comment_end(std::size_t p) const {
        while (true) {
            const std::size_t newline = text.find('\n', p);
            const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
            if (!language.line_comment_close.empty()) {
                for (std::size_t q = p; q < line_end; q += decode_utf8_at(text, q).length) {
                    const std::size_t length = marker(language.line_comment_close, q);
                    if (length > 0 && q + length <= line_end) return q + length;
                }
            }
            std::size_t content_end = line_end;
            // With CRLF the mark stands before the carriage return, so that is set aside for the
            // comparison; the comment itself still runs up to the line feed.
            if (content_end > p && text[content_end - 1] == '\r') --content_end;
            bool continues = false;
            for (const std::string& mark : language.line_comment_continue) {
                // Only content after p can hold the mark, so a comment opener is not read as a
                // continuation.
                if (content_end >= p + mark.size() &&
                    text_matches_at(text, content_end - mark.size(), mark, ignore_case)) {
                    continues = true;
                    break;
                }
            }
            if (!continues || line_end == text.size()) return line_end;
            p = line_end + 1;
        }
    }

    // The first pair of which an opener matches, with the opener's length.
    std::pair<std::size_t, std::size_t> pair_opening_at(const std::vector<DelimiterPair>& pairs, std::size_t pos,
                                                        std::uint32_t mask, bool delimiters) const {
        // The order of the list decides before the length: a pair opened by ' placed ahead of one
        // opened by ''' hides it. Only the openers of one pair compete by length. No match gives
        // the index pairs.size() with length 0, so callers test the length before they index.
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const DelimiterPair& pair = pairs[i];
            // Delimiters are filtered by their group's bit; for block comments the callers test
            // the one bit they share before the call.
            if (delimiters && (mask & delimiter_bit(pair)) == 0) continue;
            std::size_t length = text_matches_at(text, pos, pair.open, ignore_case) ? pair.open.size() : 0;
            length = std::max(length, marker(pair.open_alternatives, pos));
            if (length > 0) return {i, length};
        }
        return {pairs.size(), 0};
    }

    std::size_t longest_of(const std::string& first, const std::vector<std::string>& others, std::size_t pos) const {
        std::size_t length = text_matches_at(text, pos, first, ignore_case) ? first.size() : 0;
        return std::max(length, marker(others, pos));
    }

    std::pair<std::size_t, std::size_t> region_end(const DelimiterPair& pair, std::size_t pos, std::uint32_t mask,
                                                   std::size_t limit, std::size_t depth) const {
        // Uses the same depth test as region and run. If they differed, a region could end by
        // rules that its inner spans do not follow.
        const bool nested = mask != 0 && depth < udl_nesting_depth_limit;
        while (pos < limit) {
            // Escapes are tried before closers, or an escaped closer would end the region.
            std::size_t length = pair.escape ? longest_of(*pair.escape, pair.escape_alternatives, pos)
                                             : marker(pair.escape_alternatives, pos);
            if (length > 0) {
                pos += length;
                if (pos < limit) pos += decode_utf8_at(text, pos).length;
                continue;
            }
            length = longest_of(pair.close, pair.close_alternatives, pos);
            if (length > 0 && pos + length <= limit) return {pos + length, pos};
            if (nested) {
                // Nested regions are stepped over whole, so a closer inside one does not end this
                // one. The order, line comment, block comment, delimiter, is that of run and must
                // stay so, or both would split the content differently.
                if ((mask & line_comment_bit) != 0) {
                    if (const std::size_t opener = line_comment_opener(pos); opener > 0) {
                        pos = std::min(line_comment_end(pos + opener), limit);
                        continue;
                    }
                }
                if ((mask & block_comment_bit) != 0) {
                    const auto [index, opener] = pair_opening_at(language.block_comments, pos, mask, false);
                    if (opener > 0) {
                        pos = region_end(language.block_comments[index], pos + opener, comment_mask, limit, depth + 1)
                                  .first;
                        continue;
                    }
                }
                const auto [index, opener] = pair_opening_at(language.delimiters, pos, mask, true);
                if (opener > 0) {
                    pos = region_end(language.delimiters[index], pos + opener, delimiter_masks[index], limit, depth + 1)
                              .first;
                    continue;
                }
            }
            pos += decode_utf8_at(text, pos).length;
        }
        return {limit, limit};
    }

    void push(std::size_t start, std::size_t end, const std::optional<SyntaxTextStyle>& style, HighlightKind kind) {
        spans.push_back(HighlightSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                                      intern_span_style(styles, style), kind});
    }

    // White space from pos, at least one character, not past end, not over a line break unless allowed.
    std::optional<std::size_t> skip_gap(std::size_t pos, std::size_t end, bool allow_newlines) const {
        std::size_t p = pos;
        while (p < end) {
            const Utf8Scalar c = decode_utf8_at(text, p);
            if (!is_unicode_white_space(c.value) || (!allow_newlines && is_line_break(c.value))) break;
            p += c.length;
        }
        if (p == pos) return std::nullopt;
        return p;
    }

    // Matches the parts in order, each ending a word, with white space between them. For the parts
    // end and if at p 0, two spaces apart, pos goes to 3, to 5 after the gap, then to 7; with the
    // prefix flag a word after one more space is taken too, so a following x ends the match at 9.
    std::optional<std::size_t> multi_part_match(const MultiPartKeyword& keyword, std::size_t p, std::size_t end,
                                                bool prefix) const {
        std::size_t pos = p;
        for (std::size_t i = 0; i < keyword.parts.size(); ++i) {
            if (i > 0) {
                const auto gap = skip_gap(pos, end, keyword.allow_newlines);
                if (!gap) return std::nullopt;
                pos = *gap;
            }
            const std::string& part = keyword.parts[i];
            if (!text_matches_at(text, pos, part, ignore_case) || pos + part.size() > end) return std::nullopt;
            pos += part.size();
            if (!word_ends_at(text, pos)) return std::nullopt;
        }
        if (prefix) {
            if (const auto gap = skip_gap(pos, end, keyword.allow_newlines);
                gap && *gap < end && is_word_char(decode_utf8_at(text, *gap).value)) {
                return std::min(udl_word_end(text, *gap), end);
            }
        }
        return pos;
    }

    // The end of the longest keyword of the group at the word start p.
    std::optional<std::size_t> keyword_match(std::size_t group, std::size_t p, std::size_t end) const {
        const bool prefix = group < language.prefix_keywords.size() && language.prefix_keywords[group];
        std::optional<std::size_t> best;
        (void)keyword_sets[group].longest_at(text, p, [&](std::size_t length) {
            // The listed word must end a word, or with the prefix flag merely start one: print
            // then matches all of println, from q at 5 to 7.
            const std::size_t q = p + length;
            if (q > end) return false;
            std::size_t match_end = q;
            if (!prefix) {
                if (!word_ends_at(text, q)) return false;
            } else {
                match_end = udl_word_end(text, q);
                if (match_end > end) return false;
            }
            if (!best || match_end > *best) best = match_end;
            return false;  // every length is tried: with the prefix flag a shorter word may reach further
        });
        if (group < language.multi_part_keywords.size()) {
            for (const MultiPartKeyword& keyword : language.multi_part_keywords[group]) {
                const auto match_end = multi_part_match(keyword, p, end, prefix);
                if (match_end && (!best || *match_end > *best)) best = match_end;
            }
        }
        return best;
    }

    // Once set, the flag ends each enclosing run too, and one that is already set on entry stops
    // the scan before its first step. The limit also counts spans that the caller's vector held
    // before.
    bool stop_here() {
        if (truncated) return true;
        if (spans.size() >= udl_span_limit || clock.now() >= deadline) {
            truncated = true;
            return true;
        }
        return false;
    }

    // Scans from pos up to end and appends spans in order of their start. The order of the tests
    // is the priority: comments, delimiters, numbers, operators, word operators, keywords. A token
    // that would reach past end is refused, while a comment or delimiter region is cut there.
    void run(std::size_t pos, std::size_t end, std::uint32_t mask, std::size_t depth) {
        while (pos < end) {
            if (stop_here()) return;
            if ((mask & line_comment_bit) != 0) {
                if (const std::size_t opener = line_comment_opener(pos); opener > 0) {
                    const std::size_t content = pos + opener;
                    const std::size_t comment_end = std::min(line_comment_end(content), end);
                    if (comment_end > pos) push(pos, comment_end, line_comment_style, HighlightKind::comment);
                    if (line_comment_mask != 0 && depth < udl_nesting_depth_limit && content < comment_end)
                        run(content, comment_end, line_comment_mask, depth + 1);
                    pos = std::max(comment_end, content);
                    continue;
                }
            }
            if ((mask & block_comment_bit) != 0) {
                const auto [index, opener] = pair_opening_at(language.block_comments, pos, mask, false);
                if (opener > 0) {
                    pos = region(language.block_comments[index], pos, opener, end, comment_mask, comment_style,
                                 HighlightKind::comment, depth);
                    continue;
                }
            }
            {
                const auto [index, opener] = pair_opening_at(language.delimiters, pos, mask, true);
                if (opener > 0) {
                    pos = region(language.delimiters[index], pos, opener, end, delimiter_masks[index],
                                 delimiter_styles[index], HighlightKind::string, depth);
                    continue;
                }
            }
            if ((mask & numbers_bit) != 0) {
                // Tried before operators, so that the sign of -5 goes to the number even where -
                // is an operator.
                if (const auto number_end = number_at(pos); number_end && *number_end > pos && *number_end <= end) {
                    push(pos, *number_end, number_style, HighlightKind::number);
                    pos = *number_end;
                    continue;
                }
            }
            if ((mask & operators_bit) != 0) {
                const std::size_t length = operator_set.longest_at(text, pos);
                if (length > 0 && pos + length <= end) {
                    push(pos, pos + length, operator_style, HighlightKind::operator_);
                    pos += length;
                    continue;
                }
            }
            if ((mask & word_operators_bit) != 0 && word_starts_at(text, pos)) {
                const std::size_t length =
                    word_operator_set.longest_at(text, pos, [&](std::size_t n) { return word_ends_at(text, pos + n); });
                if (length > 0 && pos + length <= end) {
                    push(pos, pos + length, word_operator_style, HighlightKind::operator_);
                    pos += length;
                    continue;
                }
            }
            const Utf8Scalar c = decode_utf8_at(text, pos);
            if (!is_word_char(c.value)) {
                pos += c.length;
                continue;
            }
            if (word_starts_at(text, pos)) {
                bool matched = false;
                // The lowest group that matches wins, even if a later one would reach further.
                for (std::size_t group = 0; group < 8; ++group) {
                    if ((mask & (1u << (10 + group))) == 0) continue;
                    if (const auto match_end = keyword_match(group, pos, end)) {
                        push(pos, *match_end, keyword_styles[group], keyword_kinds[group]);
                        pos = *match_end;
                        matched = true;
                        break;
                    }
                }
                if (matched) continue;
            }
            // A word that nothing claimed is skipped whole, so no number or operator is looked for
            // inside it.
            pos = udl_word_end(text, pos);
        }
    }

    std::size_t region(const DelimiterPair& pair, std::size_t pos, std::size_t opener, std::size_t end,
                       std::uint32_t inner_mask, const std::optional<SyntaxTextStyle>& style, HighlightKind kind,
                       std::size_t depth) {
        const std::size_t content = std::min(pos + opener, end);
        // The end must be known before the content is scanned: inner_end keeps the closer out of
        // the nested run and stops inner spans from reaching past it.
        const auto [region_stop, inner_end] = region_end(pair, content, inner_mask, end, depth);
        push(pos, region_stop, style, kind);
        if (inner_mask != 0 && depth < udl_nesting_depth_limit && content < inner_end)
            run(content, inner_end, inner_mask, depth + 1);
        return region_stop;
    }

    // Takes a number, or two joined by a range mark: 1..5 with the mark .. gives 1, then 3 after
    // the mark, then 4. A refused second number refuses the whole.
    std::optional<std::size_t> number_at(std::size_t pos) const {
        const NumberScan first = scan_number(language, text, pos);
        if (!first.accepted) return std::nullopt;
        std::size_t e = first.end;
        if (const std::size_t range = marker(language.numbers.ranges, e); range > 0) {
            const NumberScan second = scan_number(language, text, e + range);
            if (!second.accepted) return std::nullopt;
            e = second.end;
        }
        // A separator left over means a text such as 1.2.3, where the scan stopped at 3; the
        // number is then refused.
        if (e < text.size() && is_accepted_decimal_separator(language.numbers.decimal_separator, text, e))
            return std::nullopt;
        if (!word_ends_at(text, e)) return std::nullopt;
        return e;
    }
};

}  // namespace

bool is_accepted_decimal_separator(DecimalSeparator separator, std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    const char c = text[pos];
    if (c == '.') return separator == DecimalSeparator::dot || separator == DecimalSeparator::both;
    if (c == ',') return separator == DecimalSeparator::comma || separator == DecimalSeparator::both;
    return false;
}

NumberScan scan_number(const UserLanguage& language, std::string_view text, std::size_t s) {
    const bool ignore_case = language.case_insensitive;
    const NumberSyntax& numbers = language.numbers;
    auto longest = [&](const std::vector<std::string>& list, std::size_t pos) {
        return longest_marker_at(list, text, pos, ignore_case);
    };
    std::size_t begin = s;
    // A sign counts only where no digit precedes it: -5 is scanned from the 5, while in 3-5 the
    // scan stays on the -.
    if (s < text.size() && (text[s] == '-' || text[s] == '+') && (s == 0 || !is_digit(text[s - 1]))) begin = s + 1;
    if (begin >= text.size()) return {};
    bool digits_seen = false;
    bool prefixed = false;
    bool extended = false;
    bool separator_taken = false;
    bool exponent_taken = false;
    bool suffix_extra = false;
    bool after_extended_suffix = false;
    std::size_t pos = begin;
    // The prefix is taken only when a digit or an extra follows. With the prefix 0x, extras a to f
    // and no other markers, 0xff moves pos to 2; in 0xg only the digit 0 is taken, and number_at
    // refuses it as the word goes on.
    if (const std::size_t length = longest(numbers.extended_prefixes, pos);
        length > 0 && (digit_at(text, pos + length) || longest(numbers.prefix_extras, pos + length) > 0)) {
        pos += length;
        prefixed = extended = true;
    } else if (const std::size_t digit_prefix = longest(numbers.digit_prefixes, pos);
               digit_prefix > 0 && digit_at(text, pos + digit_prefix)) {
        pos += digit_prefix;
        prefixed = true;
    }
    while (pos < text.size()) {
        if (is_digit(text[pos])) {
            ++pos;
            digits_seen = true;
            continue;
        }
        if (extended) {
            if (const std::size_t length = longest(numbers.prefix_extras, pos); length > 0) {
                pos += length;
                continue;
            }
        }
        if (!prefixed && !after_extended_suffix) {
            // Extras are digits that need a suffix to vouch for them. With extras A to F and the
            // extended suffix h, 1Fh goes from 1 to 2 to 3 and is accepted; 1F alone is not. They
            // are tried before the exponent, so an E listed here is no exponent.
            if (const std::size_t length = longest(numbers.suffix_extras, pos); length > 0) {
                pos += length;
                suffix_extra = true;
                after_extended_suffix = false;
                continue;
            }
        }
        // Taken once, and only with a digit after it, so in 1. the scan ends before the dot.
        if (!separator_taken && is_accepted_decimal_separator(numbers.decimal_separator, text, pos) &&
            digit_at(text, pos + 1)) {
            pos += 1;
            separator_taken = true;
            continue;
        }
        if (!prefixed && !exponent_taken && !suffix_extra && (text[pos] == 'e' || text[pos] == 'E')) {
            std::size_t q = pos + 1;
            if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
            if (digit_at(text, q)) {
                while (digit_at(text, q)) ++q;
                pos = q;
                digits_seen = exponent_taken = true;
                suffix_extra = false;
                continue;
            }
        }
        if (prefixed || after_extended_suffix) break;
        if (const std::size_t length = longest(numbers.extended_suffixes, pos); length > 0) {
            pos += length;
            after_extended_suffix = true;
            continue;
        }
        after_extended_suffix = false;
        break;
    }
    pos += longest(numbers.digit_suffixes, pos);
    bool accepted = false;
    // Suffix extras demand that an extended suffix was found; otherwise plain digits suffice.
    // Failing both, an extended prefix counts by itself, as in 0xff, where no decimal digit was
    // seen.
    if (suffix_extra) {
        accepted = after_extended_suffix;
    } else if (digits_seen) {
        accepted = true;
    } else {
        accepted = extended && pos > s;
    }
    return {accepted, pos};
}

// Pass the whole text, not a slice: line starts, word starts and the sign test look at what stands
// before start. Span offsets count from the beginning of text.
void highlight_user_language(const UserLanguage& language, std::string_view text, std::size_t start, std::size_t end,
                             std::uint32_t nesting_mask, std::size_t depth, std::vector<HighlightSpan>& spans,
                             std::vector<SyntaxTextStyle>& styles, const Clock& clock, Instant deadline,
                             bool& truncated) {
    Scan scan(language, text, spans, styles, clock, deadline, truncated);
    scan.run(start, std::min(end, text.size()), nesting_mask, depth);
}

std::vector<ByteRange> merge_byte_ranges(std::vector<ByteRange> ranges) {
    std::ranges::sort(ranges);
    std::vector<ByteRange> merged;
    for (const ByteRange& range : ranges) {
        // Touching ranges are joined as well: 5 to 9, 0 to 3 and 3 to 4 become 0 to 4 and 5 to 9.
        // The max matters when a range lies inside the one before it.
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace quillmark
