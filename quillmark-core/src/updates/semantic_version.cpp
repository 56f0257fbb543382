/*
 * Parses, prints and orders version numbers of the form major.minor.patch with optional
 * pre-release and build parts. parse_semantic_version moves a view along the text: each take_
 * helper removes what it has read, so the calls must follow the order of the parts. Errors come
 * back as text that names the part being read. compare_versions gives a full order in which build
 * metadata also counts, and so two versions compare equal just when all their parts are the same.
 */
#include "quillmark/updates/semantic_version.hpp"

#include <fmt/format.h>

#include <vector>

namespace quillmark {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// The {:?} format quotes and escapes the character, so a control character stays readable in the
// message.
std::string describe(char c) { return fmt::format("unexpected character {:?}", c); }

// One of the three numbers; `text` is advanced past it.
std::expected<std::uint64_t, std::string> take_number(std::string_view& text, std::string_view what) {
    // On success text begins right after the number; on an error it is left where it was.
    if (text.empty()) return std::unexpected(fmt::format("unexpected end of input while parsing {}", what));
    if (!is_digit(text.front()))
        return std::unexpected(fmt::format("{} while parsing {}", describe(text.front()), what));
    std::size_t length = 0;
    std::uint64_t value = 0;
    while (length < text.size() && is_digit(text[length])) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[length] - '0');
        // Tests for overflow before multiplying. With value at 1844674407370955161 the digit 5
        // still fits and gives UINT64_MAX, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::unexpected(fmt::format("value of {} exceeds u64::MAX", what));
        value = value * 10 + digit;
        ++length;
    }
    // A single 0 is allowed, but 01 is not.
    if (length > 1 && text.front() == '0') return std::unexpected(fmt::format("invalid leading zero in {}", what));
    text.remove_prefix(length);
    return value;
}

// Dot-separated identifiers up to `stop` (or the end); numeric ones of pre-release have no leading zero.
std::expected<std::string, std::string> take_identifiers(std::string_view& text, std::string_view what,
                                                         bool numeric_rule, char stop) {
    std::size_t end = 0;
    std::size_t segment_start = 0;
    // Captures segment_start by reference, so each call checks the segment that began after the
    // latest dot.
    auto check_segment = [&](std::size_t segment_end) -> std::expected<void, std::string> {
        const std::string_view segment = text.substr(segment_start, segment_end - segment_start);
        // Refuses an empty segment, as in 1.0.0-a..b, or 1.0.0- with nothing after the sign.
        if (segment.empty()) return std::unexpected(fmt::format("empty identifier segment in {}", what));
        bool numeric = true;
        for (char c : segment) numeric = numeric && is_digit(c);
        // With the rule on, 01 is refused but 0 and 0a1 pass, as the second is not purely numeric.
        // Build metadata turns the rule off, so 1.0.0+01 is valid.
        if (numeric_rule && numeric && segment.size() > 1 && segment.front() == '0')
            return std::unexpected(fmt::format("invalid leading zero in {}", what));
        return {};
    };
    while (end < text.size() && text[end] != stop) {
        const char c = text[end];
        if (c == '.') {
            if (auto ok = check_segment(end); !ok) return std::unexpected(ok.error());
            segment_start = end + 1;
        } else if (!is_identifier_char(c)) {
            return std::unexpected(fmt::format("{} while parsing {}", describe(c), what));
        }
        ++end;
    }
    // The last segment has no dot after it, so it is checked once the loop ends.
    if (auto ok = check_segment(end); !ok) return std::unexpected(ok.error());
    std::string identifiers(text.substr(0, end));
    text.remove_prefix(end);
    return identifiers;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    // The parts are views into the caller's text, which must outlive them. Even an empty text
    // yields one empty part.
    std::vector<std::string_view> parts;
    while (true) {
        const auto dot = text.find('.');
        // When no dot is left, dot is npos and substr returns the whole rest.
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

bool all_digits(std::string_view text) {
    // Returns true for empty text; identifiers that came from the parser have no empty segments.
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

// Identifier lists as Semantic Versioning orders pre-releases: numeric below alphanumeric,
// numbers by value, text by ASCII, a shorter list below a longer one with the same start.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const auto left = split_dots(a);
    const auto right = split_dots(b);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool left_number = all_digits(left[i]);
        const bool right_number = all_digits(right[i]);
        if (left_number && right_number) {
            // Compare by length after dropping leading zeros (build metadata may have them), then by digits.
            auto trim = [](std::string_view s) {
                while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
                return s;
            };
            const auto l = trim(left[i]);
            const auto r = trim(right[i]);
            // Comparing lengths gives the order of value without converting to an integer, so
            // digits of any length work: 9 is below 10 because it is shorter.
            if (l.size() != r.size()) return l.size() <=> r.size();
            // string_view::compare returns an int, and comparing that with 0 turns it into a
            // strong_ordering.
            if (const auto order = l.compare(r); order != 0) return order <=> 0;
            // Equal values written with different zeros, such as 1 and 01, are separated by their
            // text, with 01 below 1. Without this, differing build texts could compare as equal.
            if (const auto order = left[i].compare(right[i]); order != 0) return order <=> 0;
        } else if (left_number != right_number) {
            return left_number ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const auto order = left[i].compare(right[i]); order != 0) {
            return order <=> 0;
        }
    }
    // Reached when all shared segments are equal, so alpha sorts below alpha.1.
    return left.size() <=> right.size();
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    // text is the function's own view, so moving it forward does not affect the caller.
    if (text.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
    SemanticVersion version;
    auto major = take_number(text, "major version number");
    if (!major) return std::unexpected(major.error());
    if (text.empty() || text.front() != '.')
        return std::unexpected(text.empty() ? std::string("unexpected end of input while parsing major version number")
                                            : describe(text.front()) + " after major version number");
    text.remove_prefix(1);
    auto minor = take_number(text, "minor version number");
    if (!minor) return std::unexpected(minor.error());
    if (text.empty() || text.front() != '.')
        return std::unexpected(text.empty() ? std::string("unexpected end of input while parsing minor version number")
                                            : describe(text.front()) + " after minor version number");
    text.remove_prefix(1);
    auto patch = take_number(text, "patch version number");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    // The pre-release must be read before the build part. A hyphen after the plus sign belongs to
    // the build: 1.0.0+a-b has no pre-release and the build a-b.
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
        // Stops at the plus sign and leaves it in text for the build check below.
        auto pre = take_identifiers(text, "pre-release identifier", true, '+');
        if (!pre) return std::unexpected(pre.error());
        version.pre = std::move(*pre);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Ordinary text does not contain the stop character, so the build part runs to the end. A
        // second plus sign is refused as an unexpected character.
        auto build = take_identifiers(text, "build metadata", false, '\0');
        if (!build) return std::unexpected(build.error());
        version.build = std::move(*build);
    }
    // Catches what no part has claimed, such as the x in 1.2.3x or the last dot in 1.2.3.4.
    if (!text.empty()) return std::unexpected(describe(text.front()) + " after patch version number");
    return version;
}

std::string version_text(const SemanticVersion& version) {
    std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    // pre and build are stored without their leading signs, so the signs are put back here.
    // Parsing the result of a parsed version gives the same version again.
    if (!version.pre.empty()) text += "-" + version.pre;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    // A final version ranks above its pre-releases: 1.0.0-rc.1 is below 1.0.0.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a.pre.empty()) {
        if (auto order = compare_identifiers(a.pre, b.pre); order != 0) return order;
    }
    // The build part works the other way round, so 1.0.0 is below 1.0.0+1. The precedence rules of
    // Semantic Versioning leave build metadata out; here it settles ties.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.build.empty()) return std::strong_ordering::equal;
    return compare_identifiers(a.build, b.build);
}

}  // namespace quillmark
