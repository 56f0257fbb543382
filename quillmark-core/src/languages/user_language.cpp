/*
 * Brings user-defined languages into one normal form: text trimmed, lists bounded, sorted and free
 * of repeats, and style names in ASCII upper case. normalize_user_languages drives the work,
 * passing each language through normalize_language and its helpers before it drops nameless and
 * repeated languages. The lookup functions at the end of the chain rely on that form, because they
 * raise only the requested name and compare it with the stored keys as they are.
 */
#include "quillmark/languages/user_language.hpp"

#include <algorithm>
#include <set>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::size_t max_keywords = 4096;
constexpr std::size_t max_keyword_bytes = 256;

// Keeps the written order, unlike normalize_keyword_list, which sorts.
void remove_repeats_kept_first(std::vector<std::string>& list) {
    std::set<std::string> seen;
    std::erase_if(list, [&](const std::string& entry) { return !seen.insert(entry).second; });
}

// Afterwards there are exactly user_language_group_count groups: missing ones are added empty,
// surplus ones dropped.
void normalize_keyword_groups(std::vector<std::vector<std::string>>& groups) {
    groups.resize(user_language_group_count);
    for (auto& group : groups) normalize_keyword_list(group);
}

void normalize_multi_part(std::vector<std::vector<MultiPartKeyword>>& groups) {
    groups.resize(user_language_group_count);
    for (auto& group : groups) {
        for (MultiPartKeyword& keyword : group) {
            std::vector<std::string> parts;
            for (const std::string& part : keyword.parts) {
                const std::string_view trimmed = trim_unicode(part);
                // Parts that are blank or too long are left out one by one, and the rest close up
                // in their order; the keyword itself is judged only afterwards.
                if (!trimmed.empty() && trimmed.size() <= max_keyword_bytes && parts.size() < 64)
                    parts.emplace_back(trimmed);
            }
            keyword.parts = std::move(parts);
        }
        // A keyword needs at least two parts after trimming: "end" followed by a blank part leaves
        // one and is dropped.
        std::erase_if(group, [](const MultiPartKeyword& keyword) { return keyword.parts.size() < 2; });
        // std::unique removes only neighbouring repeats, so the sort must come first. The size
        // limit is then applied to distinct keywords and drops the last in sort order.
        std::sort(group.begin(), group.end());
        group.erase(std::unique(group.begin(), group.end()), group.end());
        if (group.size() > max_keywords) group.resize(max_keywords);
    }
}

void normalize_rule(FunctionListRule& rule) {
    rule.main_expression = trim_limited_text(rule.main_expression);
    // The cut to eight comes before blank expressions are removed, so blank ones use up places
    // too.
    if (rule.name_expressions.size() > 8) rule.name_expressions.resize(8);
    for (std::string& expression : rule.name_expressions) expression = trim_limited_text(expression);
    std::erase_if(rule.name_expressions, [](const std::string& expression) { return expression.empty(); });
}

void normalize_function_list(std::optional<FunctionListDefinition>& definition) {
    if (!definition) return;
    if (definition->comment_expression) {
        const std::string_view trimmed = trim_unicode(*definition->comment_expression);
        // An expression that is too long is discarded whole, since a shortened one would be a
        // different expression.
        if (trimmed.empty() || trimmed.size() > 4096)
            definition->comment_expression.reset();
        else
            definition->comment_expression = std::string(trimmed);
    }
    // At most 64 rules in all: the top-level functions, then the classes in the room they leave, then
    // each class's functions in the room the functions, the classes and the earlier classes' functions leave.
    constexpr std::size_t rule_limit = 64;
    if (definition->functions.size() > rule_limit) definition->functions.resize(rule_limit);
    if (definition->classes.size() > rule_limit - definition->functions.size())
        definition->classes.resize(rule_limit - definition->functions.size());
    // With 40 functions and 10 classes the total starts at 50, so the first class keeps at most 14
    // functions and, if it uses them all, later classes keep none. The total never passes 64,
    // which keeps the unsigned subtraction below from wrapping.
    std::size_t total = definition->functions.size() + definition->classes.size();
    for (FunctionListClassRule& rule : definition->classes) {
        if (rule.functions.size() > rule_limit - total) rule.functions.resize(rule_limit - total);
        total += rule.functions.size();
    }
    // Rules without a main expression go only after the limits were applied, so they have already
    // taken up room. The generic parameter lets one test serve both rule types.
    const auto empty_main = [](const auto& rule) { return rule.main_expression.empty(); };
    for (FunctionListRule& rule : definition->functions) normalize_rule(rule);
    std::erase_if(definition->functions, empty_main);
    for (FunctionListClassRule& rule : definition->classes) {
        // A class rule is a type of its own, so its two shared fields pass through a temporary
        // FunctionListRule to get the same treatment as a function rule.
        FunctionListRule head{rule.main_expression, rule.name_expressions};
        normalize_rule(head);
        rule.main_expression = std::move(head.main_expression);
        rule.name_expressions = std::move(head.name_expressions);
        for (FunctionListRule& function : rule.functions) normalize_rule(function);
        std::erase_if(rule.functions, empty_main);
    }
    std::erase_if(definition->classes, empty_main);
}

// Gives the key under which styles and nesting are stored. Only ASCII letters are raised; other
// characters stay as written.
std::string style_group_key(std::string_view name) {
    std::string key(trim_unicode(name));
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

void normalize_styles(std::map<std::string, SyntaxTextStyle>& styles) {
    std::map<std::string, SyntaxTextStyle> kept;
    for (auto& [name, style] : styles) {
        // Counts the styles kept, not those read, so blank names and empty styles take no place.
        // The map is walked in key order, which decides who falls past the limit.
        if (kept.size() == 64) break;
        std::string key = style_group_key(name);
        if (key.empty()) continue;
        if (style.font_family) {
            const std::string_view family = cut_to_scalars(trim_unicode(*style.font_family), 80);
            if (family.empty())
                style.font_family.reset();
            else
                style.font_family = std::string(family);
        }
        // Sizes 6 and 72 are both still accepted; anything outside is unset, leaving the other
        // settings of the style alone.
        if (style.font_size && (*style.font_size < 6 || *style.font_size > 72)) style.font_size.reset();
        // Tested after the resets above: a style whose only setting was a size of 100 is now equal
        // to the default and is dropped, so lookup_udl_style reports none.
        if (style == SyntaxTextStyle{}) continue;
        // emplace does not overwrite. If "KEY" and "key" are both present, "KEY" sorts first and
        // its style stays.
        kept.emplace(std::move(key), std::move(style));
    }
    styles = std::move(kept);
}

void normalize_nesting(std::map<std::string, std::uint32_t>& nesting) {
    std::map<std::string, std::uint32_t> kept;
    for (const auto& [name, mask] : nesting) {
        std::string key = style_group_key(name);
        // As with styles, the first of two names that give the same key wins.
        if (!key.empty()) kept.emplace(std::move(key), mask);
    }
    nesting = std::move(kept);
}

void normalize_language(UserLanguage& language) {
    language.name = std::string(cut_to_scalars(trim_unicode(language.name), 128));
    std::vector<std::string> extensions;
    for (const std::string& extension : language.extensions) {
        // Trimming precedes the removal of dots, so " ..TXT" becomes "txt".
        std::string_view text = trim_unicode(extension);
        while (text.starts_with('.')) text.remove_prefix(1);
        if (!text.empty()) extensions.push_back(ascii_lower(text));
    }
    // Sorted after lower-casing, so that "TXT" and "txt" end up side by side and count once
    // towards the limit of 128.
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    if (extensions.size() > 128) extensions.resize(128);
    language.extensions = std::move(extensions);
    // New entries are false, giving each keyword group a flag.
    language.prefix_keywords.resize(user_language_group_count, false);
    normalize_keyword_groups(language.keyword_groups);
    normalize_multi_part(language.multi_part_keywords);
    // These lists all lose their written order: normalize_keyword_list leaves them in byte order.
    for (auto* list :
         {&language.line_comments, &language.line_comment_continue, &language.line_comment_close, &language.operators,
          &language.word_operators, &language.numbers.digit_prefixes, &language.numbers.extended_prefixes,
          &language.numbers.prefix_extras, &language.numbers.suffix_extras, &language.numbers.extended_suffixes,
          &language.numbers.digit_suffixes, &language.numbers.ranges}) {
        normalize_keyword_list(*list);
    }
    for (DelimiterPair& pair : language.block_comments) normalize_delimiter_pair(pair);
    for (std::size_t i = 0; i < language.delimiters.size(); ++i) {
        normalize_delimiter_pair(language.delimiters[i]);
        // Style group 0 stands for "not given" and becomes the one-based position: the first
        // delimiter gets 1. The cap matters from the 256th on, where 256 would wrap to 0 in eight
        // bits.
        if (language.delimiters[i].style_group == 0)
            language.delimiters[i].style_group = static_cast<std::uint8_t>(std::min<std::size_t>(i + 1, 255));
    }
    if (language.folds.size() > 3) language.folds.resize(3);
    for (std::size_t i = 0; i < language.folds.size(); ++i) {
        FoldPair& fold = language.folds[i];
        for (auto* list : {&fold.open, &fold.middle, &fold.close}) {
            normalize_keyword_list(*list);
            // Fold lists have a tighter limit than other keyword lists; being sorted by now, they
            // lose the entries last in byte order.
            if (list->size() > 256) list->resize(256);
        }
        if (fold.style_group == 0) fold.style_group = static_cast<std::uint8_t>(std::min<std::size_t>(i + 1, 3));
    }
    normalize_styles(language.styles);
    normalize_nesting(language.nesting);
    normalize_function_list(language.function_list);
}

}  // namespace

// Expects keys as style_group_key makes them. The requested name is raised to upper case but not
// trimmed, so surrounding white space makes the search fail.
std::optional<SyntaxTextStyle> lookup_udl_style(const std::map<std::string, SyntaxTextStyle>& styles,
                                                std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto found = styles.find(key);
    if (found == styles.end()) return std::nullopt;
    return found->second;
}

// Returns 0 for an unknown name, which a caller cannot tell from a stored mask of 0.
std::uint32_t lookup_udl_nesting(const std::map<std::string, std::uint32_t>& nesting, std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto found = nesting.find(key);
    return found == nesting.end() ? 0 : found->second;
}

namespace {

// The entry must not be empty, since its first and last characters are read;
// is_normal_keyword_list tests that beforehand.
bool is_trimmed(std::string_view entry) {
    // An ASCII byte that is not white space ends the trim at once from either side.
    const auto settled = [](char c) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would
        // pass for ASCII.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != 0x20 && (byte < 0x09 || byte > 0x0D);
    };
    if (settled(entry.front()) && settled(entry.back())) return true;
    return trim_unicode(entry).size() == entry.size();
}

// Lists read from a file or settings already normalised are left as they are, without a copy.
bool is_normal_keyword_list(const std::vector<std::string>& list) {
    if (list.size() > max_keywords) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& entry = list[i];
        if (entry.empty() || entry.size() > max_keyword_bytes || !is_trimmed(entry)) return false;
        // Strictly rising neighbours prove at once that the list is sorted and has no repeats.
        if (i > 0 && !(list[i - 1] < entry)) return false;
    }
    return true;
}

}  // namespace

// Afterwards the list is in byte order, with trimmed, distinct entries of 1 to max_keyword_bytes
// bytes. Such a list passes the check on the first line, so a second call changes nothing.
void normalize_keyword_list(std::vector<std::string>& list) {
    if (is_normal_keyword_list(list)) return;
    std::vector<std::string> kept;
    for (const std::string& entry : list) {
        const std::string_view trimmed = trim_unicode(entry);
        if (!trimmed.empty() && trimmed.size() <= max_keyword_bytes) kept.emplace_back(trimmed);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.size() > max_keywords) kept.resize(max_keywords);
    list = std::move(kept);
}

// Alternatives keep their order, and none of them equals the main text of its own kind. Unlike
// keywords, the texts are not trimmed here.
void normalize_delimiter_pair(DelimiterPair& pair) {
    remove_repeats_kept_first(pair.open_alternatives);
    remove_repeats_kept_first(pair.close_alternatives);
    remove_repeats_kept_first(pair.escape_alternatives);
    std::erase(pair.open_alternatives, pair.open);
    std::erase(pair.close_alternatives, pair.close);
    if (pair.escape) std::erase(pair.escape_alternatives, *pair.escape);
}

// Text over 4096 bytes gives an empty string rather than a cut one; for a main expression this
// leads normalize_function_list to drop the rule.
std::string trim_limited_text(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    return trimmed.size() <= 4096 ? std::string(trimmed) : std::string();
}

void normalize_user_languages(std::vector<UserLanguage>& languages) {
    // The limit comes first, so nameless and repeated languages count towards it.
    if (languages.size() > max_user_languages) languages.resize(max_user_languages);
    for (UserLanguage& language : languages) normalize_language(language);
    std::erase_if(languages, [](const UserLanguage& language) { return language.name.empty(); });
    // Of names equal without ASCII case the last stays, at its own place.
    std::vector<UserLanguage> kept;
    // "Foo", "Bar", "foo" leaves "Bar", "foo". The inner loop looks only at entries after i, so it
    // never reads one that was already moved out. Names must be trimmed before this comparison.
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const std::string name = ascii_lower(languages[i].name);
        bool later = false;
        for (std::size_t j = i + 1; j < languages.size() && !later; ++j) later = ascii_lower(languages[j].name) == name;
        if (!later) kept.push_back(std::move(languages[i]));
    }
    languages = std::move(kept);
}

}  // namespace quillmark
