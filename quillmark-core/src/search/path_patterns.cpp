/*
 * Translates file globs and gitignore lines into RE2 expressions and tests paths against them.
 * Both dialects share translate, which walks the pattern character by character. GlobSet joins its
 * expressions into a single one that answers yes or no, while GitignoreRules keeps them apart in
 * an RE2 set, because the verdict depends on which rule matched last. Paths are expected with
 * forward slashes and, for gitignore rules, without a leading one.
 */
#include "quillmark/search/path_patterns.hpp"

#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// The expression of a "*" within one path component.
constexpr std::string_view any_name_expression = "[^/]*";

// 64 << 20 is 67,108,864 bytes. It applies to a compiled object as a whole, so the globs of one
// GlobSet or the rules of one set share it.
constexpr std::int64_t pattern_memory_budget = 64 << 20;

// Braces form alternatives only in file_glob; backslash escapes and named classes such as
// [:digit:] work only in gitignore. Elsewhere these characters stand for themselves.
enum class Dialect : std::uint8_t { file_glob, gitignore };

// One character of the pattern as an expression that matches it literally.
std::string quote(std::string_view character) { return re2::RE2::QuoteMeta(character); }

// A backslash takes the special meaning from characters such as ], ^ and - inside a class. Letters
// and digits must stay bare, because \d would turn into a class of its own, and characters of
// several bytes need no escape.
std::string class_member(std::string_view character) {
    if (character.size() == 1 && !std::isalnum(static_cast<unsigned char>(character[0]))) {
        return "\\" + std::string(character);
    }
    return std::string(character);
}

std::string_view char_at(std::string_view text, std::size_t pos) {
    return text.substr(pos, decode_utf8_at(text, pos).length);
}

// A bracket class starting at pattern[i] == '['; appends its expression and returns the
// position after the closing bracket.
std::expected<std::size_t, std::string> translate_class(std::string_view pattern, std::size_t i, Dialect dialect,
                                                        std::string& out) {
    std::size_t j = i + 1;
    bool negated = false;
    if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        negated = true;
        ++j;
    }
    std::string members;
    bool first = true;
    while (true) {
        if (j >= pattern.size()) return std::unexpected("unclosed character class; missing ']'");
        // A closing bracket in first place is a member: "[]a]" becomes a class of ] and a.
        if (pattern[j] == ']' && !first) break;
        first = false;
        if (dialect == Dialect::gitignore && pattern[j] == '[' && j + 1 < pattern.size() && pattern[j + 1] == ':') {
            const auto close = pattern.find(":]", j + 2);
            if (close == std::string_view::npos) return std::unexpected("unclosed character class; missing ']'");
            const std::string name(pattern.substr(j + 2, close - j - 2));
            static const std::vector<std::string> known = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                                           "lower", "print", "punct", "space", "upper", "xdigit"};
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                return std::unexpected(fmt::format("unknown character class [:{}:]", name));
            }
            members += "[:" + name + ":]";
            j = close + 2;
            continue;
        }
        if (dialect == Dialect::gitignore && pattern[j] == '\\') {
            if (j + 1 >= pattern.size()) return std::unexpected("unclosed character class; missing ']'");
            ++j;
        }
        const std::string_view low = char_at(pattern, j);
        j += low.size();
        // A hyphen forms a range only if something other than the closing bracket follows, so
        // "[a-]" holds a and the hyphen itself.
        if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
            ++j;
            if (dialect == Dialect::gitignore && pattern[j] == '\\' && j + 1 < pattern.size()) ++j;
            const std::string_view high = char_at(pattern, j);
            j += high.size();
            const auto low_code = decode_utf8_at(low, 0).value;
            const auto high_code = decode_utf8_at(high, 0).value;
            // Compares code points, so ranges of characters longer than one byte work too. A
            // reversed range such as z-a is reported here in terms of the pattern, before the
            // engine sees it.
            if (low_code > high_code) return std::unexpected(fmt::format("invalid range; '{}' > '{}'", low, high));
            members += class_member(low) + "-" + class_member(high);
        } else {
            members += class_member(low);
        }
    }
    // The added slash keeps a negated class within one path component: "[!a]" becomes [^/a].
    out += negated ? "[^/" + members + "]" : "[" + members + "]";
    return j + 1;
}

// Returns an expression without anchors; those who match with it must ask for a full match. In
// file_glob, "*.{c,h}" becomes [^/]*\.(?:c|h).
std::expected<std::string, std::string> translate(std::string_view pattern, Dialect dialect) {
    std::string out;
    bool in_alternation = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '*') {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == '*') ++j;
            const bool component =
                j - i == 2 && (i == 0 || pattern[i - 1] == '/') && (j == pattern.size() || pattern[j] == '/');
            if (component && j == pattern.size()) {
                out += ".*";
            } else if (component) {
                out += "(?:.*/)?";
                ++j;  // the slash is part of the spanning form
            } else {
                out += any_name_expression;
            }
            i = j;
        } else if (c == '?') {
            out += "[^/]";
            ++i;
        } else if (c == '[') {
            auto next = translate_class(pattern, i, dialect, out);
            if (!next) return std::unexpected(next.error());
            i = *next;
        } else if (dialect == Dialect::gitignore && c == '\\') {
            if (i + 1 >= pattern.size()) return std::unexpected("pattern ends with an unescaped backslash");
            const std::string_view escaped = char_at(pattern, i + 1);
            out += quote(escaped);
            i += 1 + escaped.size();
        } else if (dialect == Dialect::file_glob && c == '{') {
            // A single flag tracks the open group, so groups cannot nest. Outside a group, a comma
            // or closing brace is an ordinary character.
            if (in_alternation) return std::unexpected("nested alternate groups are not allowed");
            in_alternation = true;
            out += "(?:";
            ++i;
        } else if (dialect == Dialect::file_glob && c == '}' && in_alternation) {
            in_alternation = false;
            out += ")";
            ++i;
        } else if (dialect == Dialect::file_glob && c == ',' && in_alternation) {
            out += "|";
            ++i;
        } else {
            const std::string_view character = char_at(pattern, i);
            out += quote(character);
            i += character.size();
        }
    }
    if (in_alternation) return std::unexpected("unclosed alternate group; missing '}'");
    return out;
}

// Errors are returned to the caller rather than logged. A dot also matches a newline, since file
// names may contain one.
re2::RE2::Options pattern_options(bool case_sensitive) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(case_sensitive);
    options.set_dot_nl(true);
    options.set_never_capture(true);
    options.set_max_mem(pattern_memory_budget);
    return options;
}

// Git ignores trailing spaces unless a backslash quotes them.
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') {
        // An odd number of backslashes means that the last one quotes the space, which then stays.
        // With two, the first quotes the second and the space is dropped.
        std::size_t backslashes = 0;
        for (std::size_t k = end - 1; k > 0 && line[k - 1] == '\\'; --k) ++backslashes;
        if (backslashes % 2 == 1) break;
        --end;
    }
    return line.substr(0, end);
}

}  // namespace

std::expected<std::string, std::string> build_file_glob(std::string_view pattern) {
    return translate(pattern, Dialect::file_glob);
}

std::expected<GlobSet, std::string> GlobSet::build(const std::vector<std::string>& expressions) {
    GlobSet set;
    // Without an expression the set matches nothing.
    if (expressions.empty()) return set;
    std::string joined;
    for (const auto& expression : expressions) {
        if (!joined.empty()) joined += "|";
        // The group keeps each expression whole inside the alternation: a\.c and b\.h become
        // (?:a\.c)|(?:b\.h).
        joined += "(?:" + expression + ")";
    }
    // Globs match without regard to case, unlike the gitignore rules below.
    auto compiled = std::make_shared<const re2::RE2>(joined, pattern_options(false));
    if (!compiled->ok()) return std::unexpected(compiled->error());
    set.expression_ = std::move(compiled);
    // The glob "*" (the filter of a search without one) matches every name without asking.
    set.matches_every_name_ = std::ranges::find(expressions, any_name_expression) != expressions.end();
    return set;
}

bool GlobSet::matches(std::string_view path) const {
    return expression_ != nullptr && re2::RE2::FullMatch(re2::StringPiece(path.data(), path.size()), *expression_);
}

bool GlobSet::matches_name(std::string_view name) const {
    // The shortcut must agree with the expression: a slash does not fit [^/]*, nor do malformed
    // bytes, as RE2 reads UTF-8. Other names, the empty one included, are left to the full match.
    if (matches_every_name_ && !name.empty() && name.find('/') == std::string_view::npos && is_valid_utf8(name)) {
        return true;
    }
    return matches(name);
}

// Anchored at both ends, so a rule has to match the entire path and not a part of it.
struct GitignoreRules::RuleSet {
    re2::RE2::Set set{pattern_options(true), re2::RE2::ANCHOR_BOTH};
};

// Defaulted here, where RuleSet is complete, because destroying or replacing the held set needs
// its definition.
GitignoreRules::GitignoreRules() = default;
GitignoreRules::~GitignoreRules() = default;
GitignoreRules::GitignoreRules(GitignoreRules&&) noexcept = default;
GitignoreRules& GitignoreRules::operator=(GitignoreRules&&) noexcept = default;

// A line that cannot be translated or added is reported with its one-based number and the others
// still take effect; the call fails as a whole only when the set cannot be compiled.
std::expected<GitignoreRules::Built, std::string> GitignoreRules::compile(const std::vector<std::string_view>& lines) {
    Built built;
    auto set = std::make_unique<RuleSet>();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = lines[index];
        if (line.empty() || line.front() == '#') continue;
        line = trim_trailing_spaces(line);
        Rule rule;
        if (!line.empty() && line.front() == '!') {
            rule.negated = true;
            line.remove_prefix(1);
        }
        // Removed before the test for anchoring, so "build/" applies at any depth while
        // "src/build/" is tied to the root.
        if (!line.empty() && line.back() == '/') {
            rule.folder_only = true;
            line.remove_suffix(1);
        }
        if (line.empty()) continue;
        // Must be read before the leading slash is removed, as that slash may be the only sign
        // that the rule is anchored.
        bool anchored = line.find('/') != std::string_view::npos;
        if (line.front() == '/') line.remove_prefix(1);
        if (line.empty()) continue;
        auto body = translate(line, Dialect::gitignore);
        if (!body) {
            built.errors.push_back({index + 1, body.error()});
            continue;
        }
        const std::string expression = (anchored ? "" : "(?:.*/)?") + *body;
        std::string error;
        if (set->set.Add(expression, &error) < 0) {
            built.errors.push_back({index + 1, error});
            continue;
        }
        // The set numbers its expressions from 0 in the order they are added, and a failed Add
        // uses up no number. Storing the rule only after success keeps rules_ in step with those
        // numbers, which verdict uses as indices.
        built.rules.rules_.push_back(rule);
    }
    if (!built.rules.rules_.empty()) {
        // The set must be compiled before it can match. With no rules it is left out, and verdict
        // answers none.
        if (!set->set.Compile()) return std::unexpected("the rules exceed the pattern memory limit");
        built.rules.set_ = std::move(set);
    }
    return built;
}

// Judges just the path it is given, not its parents: the rule "build/" matches the folder build
// but says nothing about build/a.o.
IgnoreVerdict GitignoreRules::verdict(std::string_view path, bool is_folder) const {
    if (!set_) return IgnoreVerdict::none;
    const re2::StringPiece text(path.data(), path.size());
    // Most paths match no rule, which the set tells faster when it need not say which rules match.
    if (!set_->set.Match(text, nullptr)) return IgnoreVerdict::none;
    std::vector<int> matched;
    if (!set_->set.Match(text, &matched)) return IgnoreVerdict::none;
    int last = -1;
    for (const int index : matched) {
        // A skipped folder rule does not hide an earlier rule that also matched the file.
        if (rules_[static_cast<std::size_t>(index)].folder_only && !is_folder) continue;
        // The last matching rule wins, whatever order the set reports them in. With "*.log"
        // followed by "!keep.log", keep.log matches rules 0 and 1 and is included.
        last = std::max(last, index);
    }
    if (last < 0) return IgnoreVerdict::none;
    return rules_[static_cast<std::size_t>(last)].negated ? IgnoreVerdict::included : IgnoreVerdict::ignored;
}

}  // namespace quillmark
