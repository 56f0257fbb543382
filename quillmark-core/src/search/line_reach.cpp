/*
 * Works out from a compiled RE2 expression how many line breaks a match can hold, and separately
 * which literal text its matches begin with. The first is a recursive descent over the pattern
 * text: alternation calls concatenation, which calls repeated_atom, then atom, and a group leads
 * back to alternation. These methods advance one shared position and append to one shared list of
 * single-character parts, so each can name what it has just read by an index range. An empty
 * optional passes straight up to the caller and means that no bound is known.
 */
#include "search/line_reach.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "search/pattern_groups.hpp"

namespace quillmark::search_detail {

namespace {

// Serves both as the repeat count of `*`, `+` and `{n,}` and as the value at which sums and
// products stick, so a total that reaches it is treated as having no bound.
constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
// A bounded repetition whose breaks would add up past this is taken as a run that crosses lines:
// its lines are then kept only while the run could still cross them.
constexpr std::size_t repeated_breaks_bound = 16;

// Comparing against unbounded - b avoids the wrap that a + b could suffer; adding to an unbounded
// count leaves it unbounded.
std::size_t saturating_add(std::size_t a, std::size_t b) { return a > unbounded - b ? unbounded : a + b; }
// The zero test must come before the division. It also makes zero repetitions of anything give
// zero breaks, even of an unbounded count.
std::size_t saturating_mul(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    return a > unbounded / b ? unbounded : a * b;
}

// The flags that decide what one character's part matches.
struct Flags {
    // Both start from the RE2 options and are changed by flag groups such as `(?i)` or `(?-s)`.
    // The flags `m` and `U` are not kept, because they do not alter which character a part
    // matches.
    bool fold_case = false;
    bool dot_newline = false;
};

// What a part of the pattern can do: the breaks it counts (runs that cross lines as one each),
// whether it can match a line break at all, and the single-character parts it holds, as a range of
// the reader's list.
struct Reach {
    std::size_t breaks = 0;
    // Not the same as breaks > 0: a `{0}` repetition sets breaks to 0 and leaves this true, and
    // repeated_atom goes by this field.
    bool newline = false;
    // A half-open range, empty for anchors. The indices stay valid because the list is only ever
    // appended to.
    std::size_t atoms_begin = 0;
    std::size_t atoms_end = 0;
};

// Keeps a view of the pattern and a reference to the options, so the RE2 object that owns them
// must outlive the reader. Make a new reader for each pattern, as read() does not reset the
// position or the lists.
class PatternReader {
public:
    PatternReader(std::string_view pattern, const re2::RE2::Options& options) : pattern_(pattern), options_(options) {}

    std::optional<MatchLineReach> read() {
        Flags flags{.fold_case = !options_.case_sensitive(), .dot_newline = options_.dot_nl()};
        const auto whole = alternation(flags);
        // Text is left over when the outermost alternation stops at a `)` that no group opened. A
        // refused part only sets failed_ and lets the reading go on, so it has to be checked here.
        if (!whole || at_ < pattern_.size() || failed_) return std::nullopt;
        MatchLineReach reach{.line_breaks = whole->breaks};
        if (reach.line_breaks == unbounded) return std::nullopt;
        if (!crossable_.empty()) {
            // The result must match a whole line: with default options, `a\s+b` gives
            // `\A(?:(?-is:\s))*\z`, which matches blank lines, empty ones included, but not a line
            // with a word on it. Parts from differently flagged groups can stand side by side
            // because each carries its own flags.
            std::string line = "\\A(?:";
            for (std::size_t i = 0; i < crossable_.size(); ++i) {
                if (i > 0) line += '|';
                line += crossable_[i];
            }
            line += ")*\\z";
            auto compiled = std::make_shared<const re2::RE2>(line, options_);
            if (!compiled->ok()) return std::nullopt;
            reach.crossable_line = std::move(compiled);
        }
        return reach;
    }

private:
    // `flags` may be changed by a flag group; the change lasts to the end of the enclosing group.
    std::optional<Reach> alternation(Flags& flags) {
        // A match goes through one branch, so the largest count wins: `a\n|\n\n` gives max(1, 2) =
        // 2. The same flags object goes to each branch in turn, so in `(?i)a|b` the second branch
        // folds case too.
        Reach reach{.atoms_begin = atoms_.size()};
        for (;;) {
            const auto branch = concatenation(flags);
            if (!branch) return std::nullopt;
            reach.breaks = std::max(reach.breaks, branch->breaks);
            reach.newline = reach.newline || branch->newline;
            if (at_ < pattern_.size() && pattern_[at_] == '|') {
                ++at_;
                continue;
            }
            break;
        }
        reach.atoms_end = atoms_.size();
        return reach;
    }

    std::optional<Reach> concatenation(Flags& flags) {
        // Pieces follow one another, so their breaks add up. The loop stops on `|` or `)` without
        // consuming it, since alternation and group look for those characters; an empty branch
        // gives zero breaks and an empty range.
        Reach reach{.atoms_begin = atoms_.size()};
        while (at_ < pattern_.size() && pattern_[at_] != '|' && pattern_[at_] != ')') {
            auto piece = repeated_atom(flags);
            if (!piece) return std::nullopt;
            reach.breaks = saturating_add(reach.breaks, piece->breaks);
            reach.newline = reach.newline || piece->newline;
        }
        reach.atoms_end = atoms_.size();
        return reach;
    }

    // `{n}`, `{n,}` or `{n,m}` at the reader's place: the largest count (unbounded for none).
    std::optional<std::size_t> counted_repeat() {
        // Scans with a local index, so that text such as `{,5}` or `{x` leaves the reader still at
        // the brace and repeated_atom can hand it on as a literal. `{3}` gives 3, `{2,5}` gives 5
        // and `{2,}` gives unbounded.
        std::size_t i = at_ + 1;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < pattern_.size() && pattern_[i] >= '0' && pattern_[i] <= '9') ++i;
            return pattern_.substr(from, i - from);
        };
        const std::string_view low = digits();
        if (low.empty()) return std::nullopt;
        std::string_view high = low;
        if (i < pattern_.size() && pattern_[i] == ',') {
            ++i;
            high = digits();
        }
        if (i >= pattern_.size() || pattern_[i] != '}') return std::nullopt;
        at_ = i + 1;
        if (high.empty()) return unbounded;
        if (high.size() > 6) return std::nullopt;
        return static_cast<std::size_t>(std::stoul(std::string(high)));
    }

    std::optional<Reach> repeated_atom(Flags& flags) {
        auto reach = atom(flags);
        if (!reach) return std::nullopt;
        // Repetitions can be stacked, so each turn applies to the reach that the one before it
        // left.
        for (;;) {
            if (at_ >= pattern_.size()) break;
            std::size_t most = 0;
            const char c = pattern_[at_];
            if (c == '*' || c == '+') {
                most = unbounded;
                ++at_;
            } else if (c == '?') {
                most = 1;
                ++at_;
            } else if (c == '{') {
                const auto counted = counted_repeat();
                if (!counted) break;  // a literal brace, read as the next atom
                most = *counted;
            } else {
                break;
            }
            if (at_ < pattern_.size() && pattern_[at_] == '?') ++at_;  // lazy: the same reach
            // Without a possible break, no number of repeats adds a line. The repetition has been
            // consumed by now, so the loop can simply go on.
            if (!reach->newline) continue;
            // `(?:a\n){3}` makes 3 * 1 = 3 breaks and keeps an exact count, and `\n{16}` still
            // does with 16. `\s{20}` makes 20, which is over the limit, so it is handled as a run.
            if (most == unbounded || saturating_mul(most, reach->breaks) > repeated_breaks_bound) {
                // A run that may cross lines: every character it can match may fill a crossed line.
                for (std::size_t k = reach->atoms_begin; k < reach->atoms_end; ++k) crossable_.push_back(atoms_[k]);
                // The run counts as a single break; the other lines it may fill are described by
                // crossable_line instead. With nested runs a part can be listed twice, which does
                // not change what the joined expression matches.
                reach->breaks = 1;
            } else {
                reach->breaks = saturating_mul(most, reach->breaks);
            }
        }
        return reach;
    }

    // A part that matches one character, as the engine reads it with these flags.
    Reach character(std::string text, const Flags& flags, bool literal_newline) {
        // Spells out both flags, on or off, so that the part keeps its meaning when compiled alone
        // or joined with others: `.` becomes `(?-is:.)` with neither flag and `(?i-s:.)` with case
        // folding alone.
        std::string flagged = "(?";
        flagged += flags.fold_case ? "i" : "";
        flagged += flags.dot_newline ? "s" : "";
        if (!flags.fold_case || !flags.dot_newline) {
            flagged += '-';
            flagged += flags.fold_case ? "" : "i";
            flagged += flags.dot_newline ? "" : "s";
        }
        flagged += ':' + text + ')';
        Reach reach{.atoms_begin = atoms_.size()};
        // A literal line break needs no test; for the rest the engine is asked, which settles
        // cases such as `[^a]` or `\W` without interpreting them here.
        reach.newline = literal_newline || matches_newline(flagged);
        reach.breaks = reach.newline ? 1 : 0;
        atoms_.push_back(std::move(flagged));
        reach.atoms_end = atoms_.size();
        return reach;
    }

    bool matches_newline(const std::string& flagged) {
        // The flagged text is the key, so the same part under other flags is tested again, while
        // an exact repeat is not compiled twice.
        const auto known = newline_parts_.find(flagged);
        if (known != newline_parts_.end()) return known->second;
        const re2::RE2 part(flagged, options_);
        // A part the engine refuses alone was read wrongly: no bound is given.
        if (!part.ok()) failed_ = true;
        const bool newline = part.ok() && re2::RE2::FullMatch("\n", part);
        newline_parts_.emplace(flagged, newline);
        return newline;
    }

    Reach empty() const { return Reach{.atoms_begin = atoms_.size(), .atoms_end = atoms_.size()}; }

    // `(?flags)` and `(?flags:` at the reader's place (after the "(?"): applies them to `flags`;
    // false when the text is no flag group.
    bool flag_letters(Flags& flags) {
        // Every letter after a `-` switches its flag off: `i-s` sets fold_case and clears
        // dot_newline. On true, at_ rests on the `)` or `:` itself, which group relies on to tell
        // the two forms apart.
        bool negated = false;
        while (at_ < pattern_.size()) {
            const char c = pattern_[at_];
            if (c == ')' || c == ':') return true;
            ++at_;
            if (c == '-') {
                negated = true;
            } else if (c == 'i') {
                flags.fold_case = !negated;
            } else if (c == 's') {
                flags.dot_newline = !negated;
            } else if (c != 'm' && c != 'U') {
                return false;
            }
        }
        return false;
    }

    std::optional<Reach> group(Flags& flags) {
        ++at_;  // "("
        // Working on a copy makes flag changes end with the group. Only the `(?flags)` form, which
        // has no body, writes the copy back to the caller.
        Flags inner = flags;
        if (pattern_.substr(at_).starts_with("?")) {
            ++at_;
            // A named group: the name is skipped through `>`, and the body is then read like that
            // of a plain group.
            if (at_ < pattern_.size() && (pattern_[at_] == 'P' || pattern_[at_] == '<')) {
                const auto close = pattern_.find('>', at_);
                if (close == std::string_view::npos) return std::nullopt;
                at_ = close + 1;
            } else {
                if (!flag_letters(inner)) return std::nullopt;
                if (pattern_[at_] == ')') {
                    // (?flags): the rest of the enclosing group reads with them.
                    ++at_;
                    flags = inner;
                    return empty();
                }
                ++at_;  // ":"
            }
        }
        auto reach = alternation(inner);
        if (!reach || at_ >= pattern_.size() || pattern_[at_] != ')') return std::nullopt;
        ++at_;
        return reach;
    }

    // The end of a bracket class that starts at the reader's place.
    std::optional<std::size_t> class_end() const {
        // A `]` that comes first, or right after `^`, is a member of the class and does not close
        // it: `[]a]` and `[^]]` both end at their last bracket.
        std::size_t i = at_ + 1;
        if (i < pattern_.size() && pattern_[i] == '^') ++i;
        if (i < pattern_.size() && pattern_[i] == ']') ++i;
        while (i < pattern_.size() && pattern_[i] != ']') {
            if (pattern_[i] == '\\') {
                if (i + 1 >= pattern_.size()) return std::nullopt;
                const char kind = pattern_[i + 1];
                // Braced forms are jumped as a whole. For short ones such as `\x41`, stepping over
                // two characters is enough, as the digits then pass as ordinary members.
                if ((kind == 'x' || kind == 'p' || kind == 'P') && i + 2 < pattern_.size() && pattern_[i + 2] == '{') {
                    const auto close = pattern_.find('}', i + 3);
                    if (close == std::string_view::npos) return std::nullopt;
                    i = close + 1;
                } else {
                    i += 2;
                }
            } else if (pattern_[i] == '[' && i + 1 < pattern_.size() && pattern_[i + 1] == ':') {
                // The `]` in `[:alpha:]` does not close the class, so the scan resumes after the
                // `:]`.
                const auto close = pattern_.find(":]", i + 2);
                if (close == std::string_view::npos) return std::nullopt;
                i = close + 2;
            } else {
                ++i;
            }
        }
        if (i >= pattern_.size()) return std::nullopt;
        return i + 1;
    }

    std::optional<Reach> escape(const Flags& flags) {
        if (at_ + 1 >= pattern_.size()) return std::nullopt;
        const char kind = pattern_[at_ + 1];
        const std::size_t start = at_;
        // The length counts from the backslash, and the escape goes to the engine just as it is
        // written.
        const auto take = [&](std::size_t length) {
            at_ = start + length;
            return character(std::string(pattern_.substr(start, length)), flags, false);
        };
        switch (kind) {
            case 'A':
            case 'z':
            case 'b':
            case 'B':
                // These match a position and consume no character, so they add no part and no
                // break.
                at_ += 2;
                return empty();
            case 'Q': {
                // Literal text to \E or the end: each character is its own part.
                const auto end = pattern_.find("\\E", at_ + 2);
                const std::size_t stop = end == std::string_view::npos ? pattern_.size() : end;
                Reach reach = empty();
                for (std::size_t i = at_ + 2; i < stop;) {
                    // Taking at least one byte keeps the loop moving even if the sequence length
                    // comes back as 0.
                    const std::size_t length = std::max<std::size_t>(1, utf8_sequence_length(pattern_, i));
                    const std::string_view c = pattern_.substr(i, length);
                    const Reach part = character(re2::RE2::QuoteMeta(c), flags, c == "\n");
                    reach.breaks = saturating_add(reach.breaks, part.breaks);
                    reach.newline = reach.newline || part.newline;
                    i += length;
                }
                reach.atoms_end = atoms_.size();
                at_ = end == std::string_view::npos ? pattern_.size() : end + 2;
                return reach;
            }
            case 'p':
            case 'P':
            case 'x': {
                if (at_ + 2 < pattern_.size() && pattern_[at_ + 2] == '{') {
                    const auto close = pattern_.find('}', at_ + 3);
                    if (close == std::string_view::npos) return std::nullopt;
                    return take(close + 1 - start);
                }
                // Without braces, `\x` is followed by two hex digits, making four characters in
                // all.
                if (kind == 'x') return take(4);
                return take(2 + std::max<std::size_t>(1, utf8_sequence_length(pattern_, at_ + 2)));
            }
            default:
                break;
        }
        if (kind >= '0' && kind <= '7') {
            // Takes up to three octal digits after the backslash. `\012` is 1 * 8 + 2 = 10, the
            // line feed, so the engine's test reports a break for it.
            std::size_t length = 2;
            while (length < 4 && start + length < pattern_.size() && pattern_[start + length] >= '0' &&
                   pattern_[start + length] <= '7') {
                ++length;
            }
            return take(length);
        }
        if ((kind >= 'a' && kind <= 'z') || (kind >= 'A' && kind <= 'Z')) {
            // Perl classes, \C and the escapes of control characters.
            if (std::string_view("dDsSwWCaftnrv").find(kind) == std::string_view::npos) return std::nullopt;
            return take(2);
        }
        if (static_cast<unsigned char>(kind) >= 0x80) return std::nullopt;
        return take(2);  // an escaped punctuation character
    }

    // Expects at_ to be inside the pattern and on neither `|` nor `)`; the loop in concatenation
    // ensures both.
    std::optional<Reach> atom(Flags& flags) {
        const char c = pattern_[at_];
        switch (c) {
            case '(':
                return group(flags);
            case '[': {
                const auto end = class_end();
                if (!end) return std::nullopt;
                std::string text(pattern_.substr(at_, *end - at_));
                at_ = *end;
                return character(std::move(text), flags, false);
            }
            case '\\':
                return escape(flags);
            case '^':
            case '$':
                ++at_;
                return empty();
            case '.':
                ++at_;
                return character(".", flags, false);
            case '*':
            case '+':
            case '?':
                return std::nullopt;  // a repetition of nothing: the engine refused it already
            default: {
                // The whole UTF-8 sequence is one part, so a repetition after it applies to the
                // character and not to its last byte. A `{` that counted_repeat turned down also
                // ends up here.
                const std::size_t length = std::max<std::size_t>(1, utf8_sequence_length(pattern_, at_));
                const std::string_view literal = pattern_.substr(at_, length);
                at_ += length;
                return character(re2::RE2::QuoteMeta(literal), flags, literal == "\n");
            }
        }
    }

    std::string_view pattern_;
    const re2::RE2::Options& options_;
    std::size_t at_ = 0;
    std::vector<std::string> atoms_;      // every single-character part, with its flags
    std::vector<std::string> crossable_;  // those of runs that may cross lines
    std::map<std::string, bool, std::less<>> newline_parts_;
    bool failed_ = false;
};

// Whether a `|` stands outside every group: then the pattern has alternatives.
bool has_top_level_alternative(std::string_view pattern) {
    // Counts the open groups; the walk is told to stop as soon as an alternative is found at depth
    // 0.
    std::size_t depth = 0;
    bool found = false;
    walk_pattern_groups(pattern, [&](char c) {
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            found = true;
        }
        return !found;
    });
    return found;
}

}  // namespace

std::string regex_literal_prefix(const re2::RE2& regex) {
    // When case is ignored, a match may begin with the other case of a letter, so no fixed text
    // can be promised.
    if (!regex.ok() || !regex.options().case_sensitive()) return {};
    const std::string_view pattern = regex.pattern();
    // For `foo|bar` the text `foo` would be wrong for half of the matches. A `|` inside a group
    // does no harm, because the scan below stops at the `(`.
    if (has_top_level_alternative(pattern)) return {};
    std::size_t at = 0;
    // Flag groups that leave case alone.
    while (pattern.substr(at).starts_with("(?")) {
        const auto close = pattern.find(')', at);
        if (close == std::string_view::npos) return {};
        const std::string_view letters = pattern.substr(at + 2, close - at - 2);
        // Any other letter gives up: `i` would change case handling, and the `:` of `(?:...)`
        // means that this is no bare flag group.
        if (letters.find_first_not_of("msU-") != std::string_view::npos) return {};
        at = close + 1;
    }
    // Tells whether the character before index i is repeated or optional. A `{` counts only with a
    // digit after it; otherwise it is literal, and the main loop stops there anyway.
    const auto repeated = [&](std::size_t i) {
        if (i >= pattern.size()) return false;
        const char c = pattern[i];
        return c == '*' || c == '+' || c == '?' ||
               (c == '{' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9');
    };
    // `(?m)foo\.ba*r` gives `foo.b`: the flag group is skipped, `\.` adds a plain dot, and the
    // scan ends at `a` because a `*` follows it. Stopping early is harmless, as a shorter prefix
    // still holds for every match.
    std::string prefix;
    while (at < pattern.size()) {
        std::size_t length = 0;
        std::string_view literal;
        const char c = pattern[at];
        if (c == '\\') {
            // A backslash with nothing after it is treated like a letter escape and ends the
            // prefix. Only escaped ASCII punctuation stands for itself; letters and digits can
            // form classes, anchors or character codes.
            const char next = at + 1 < pattern.size() ? pattern[at + 1] : 'a';
            const bool punctuation = static_cast<unsigned char>(next) < 0x80 && next > ' ' &&
                                     !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                                       (next >= '0' && next <= '9') || next == '_');
            if (!punctuation) break;
            length = 2;
            literal = pattern.substr(at + 1, 1);
        } else if (std::string_view(".+*?()|[]{}^$").find(c) != std::string_view::npos) {
            break;
        } else {
            length = std::max<std::size_t>(1, utf8_sequence_length(pattern, at));
            literal = pattern.substr(at, length);
        }
        // Checked before appending, since a repeated character may occur zero times.
        if (repeated(at + length)) break;
        prefix += literal;
        at += length;
    }
    return prefix;
}

std::optional<MatchLineReach> regex_line_reach(const re2::RE2& regex) {
    // An expression that failed to compile is turned away first, as the reader counts on the
    // engine having accepted the syntax.
    if (!regex.ok()) return std::nullopt;
    return PatternReader(regex.pattern(), regex.options()).read();
}

}  // namespace quillmark::search_detail
