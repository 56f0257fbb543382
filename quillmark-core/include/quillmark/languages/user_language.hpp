// A user-defined language as the settings hold it: keywords, comments, delimiters, numbers,
// folds, styles and Function List rules, and the normalisation every load (and every import)
// applies: trimmed and bounded texts, sorted keyword lists, at most 128 languages, unique
// names without ASCII case (the last one wins).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/languages/syntax_style.hpp"

namespace quillmark {

inline constexpr std::size_t max_user_languages = 128;
inline constexpr std::size_t user_language_group_count = 8;

enum class LineCommentPosition : std::uint8_t { anywhere, beginning_of_line, after_leading_whitespace };
inline constexpr std::array<std::string_view, 3> line_comment_position_names = {"anywhere", "beginning_of_line",
                                                                                "after_leading_whitespace"};

enum class DecimalSeparator : std::uint8_t { dot, comma, both };
inline constexpr std::array<std::string_view, 3> decimal_separator_names = {"dot", "comma", "both"};

struct MultiPartKeyword {
    std::vector<std::string> parts;
    bool allow_newlines = false;
    bool operator==(const MultiPartKeyword&) const = default;
    auto operator<=>(const MultiPartKeyword&) const = default;
};

struct DelimiterPair {
    std::string open;
    std::string close;
    std::vector<std::string> open_alternatives;
    std::vector<std::string> close_alternatives;
    std::optional<std::string> escape;
    std::vector<std::string> escape_alternatives;
    std::uint8_t style_group = 0;
    bool operator==(const DelimiterPair&) const = default;
};

struct NumberSyntax {
    std::vector<std::string> digit_prefixes;
    std::vector<std::string> extended_prefixes;
    std::vector<std::string> prefix_extras;
    std::vector<std::string> suffix_extras;
    std::vector<std::string> extended_suffixes;
    std::vector<std::string> digit_suffixes;
    std::vector<std::string> ranges;
    DecimalSeparator decimal_separator = DecimalSeparator::dot;
    bool operator==(const NumberSyntax&) const = default;
};

struct FoldPair {
    std::vector<std::string> open;
    std::vector<std::string> middle;
    std::vector<std::string> close;
    std::uint8_t style_group = 0;
    bool operator==(const FoldPair&) const = default;
};

struct FunctionListRule {
    std::string main_expression;
    std::vector<std::string> name_expressions;
    bool operator==(const FunctionListRule&) const = default;
};

struct FunctionListClassRule {
    std::string main_expression;
    std::vector<std::string> name_expressions;
    std::vector<FunctionListRule> functions;
    bool operator==(const FunctionListClassRule&) const = default;
};

struct FunctionListDefinition {
    std::optional<std::string> comment_expression;
    std::vector<FunctionListRule> functions;
    std::vector<FunctionListClassRule> classes;
    bool operator==(const FunctionListDefinition&) const = default;
};

struct UserLanguage {
    std::string name;
    std::vector<std::string> extensions;
    bool case_insensitive = false;
    std::vector<bool> prefix_keywords;
    std::vector<std::vector<std::string>> keyword_groups;
    std::vector<std::vector<MultiPartKeyword>> multi_part_keywords;
    std::vector<std::string> line_comments;
    LineCommentPosition line_comment_position = LineCommentPosition::anywhere;
    std::vector<std::string> line_comment_continue;
    std::vector<std::string> line_comment_close;
    std::vector<DelimiterPair> block_comments;
    std::vector<DelimiterPair> delimiters;
    std::vector<std::string> operators;
    std::vector<std::string> word_operators;
    NumberSyntax numbers;
    std::vector<FoldPair> folds;
    std::map<std::string, SyntaxTextStyle> styles;
    std::map<std::string, std::uint32_t> nesting;
    std::optional<FunctionListDefinition> function_list;
    bool operator==(const UserLanguage&) const = default;
};

// Each entry trimmed; entries of 1 to 256 bytes kept; sorted by bytes; repeats removed; at
// most 4,096.
void normalize_keyword_list(std::vector<std::string>& list);
void normalize_delimiter_pair(DelimiterPair& pair);
// The trimmed text when it has at most 4,096 bytes, else "".
[[nodiscard]] std::string trim_limited_text(std::string_view text);
void normalize_user_languages(std::vector<UserLanguage>& languages);

// The style or nesting mask of a style group: the name's ASCII letters upper-cased, then an
// exact key match; a missing mask is 0 (nothing recognised inside).
[[nodiscard]] std::optional<SyntaxTextStyle> lookup_udl_style(const std::map<std::string, SyntaxTextStyle>& styles,
                                                              std::string_view name);
[[nodiscard]] std::uint32_t lookup_udl_nesting(const std::map<std::string, std::uint32_t>& nesting,
                                               std::string_view name);

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::LineCommentPosition> {
    static constexpr std::string_view type_name = "LineCommentPosition";
    static constexpr const auto& names = quillmark::line_comment_position_names;
};

template <>
struct quillmark::json::EnumNames<quillmark::DecimalSeparator> {
    static constexpr std::string_view type_name = "DecimalSeparator";
    static constexpr const auto& names = quillmark::decimal_separator_names;
};
