// The analysis of a document in a user-defined language: highlighting by its rules, fold keywords
// restyled, folding by fold keywords line by line, the DEFAULT style inherited, and the custom
// Function List. Every stage is bounded (8 MiB, 500 ms, 100,000 spans, 16,384 fold-keyword
// matches, 10,000 folds; the Function List 100 ms, 16,384 matches, 4,096 symbols), and a bound
// reached yields a partial result with a warning, never a failure.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/languages/function_list_pattern.hpp"
#include "quillmark/languages/udl_matching.hpp"
#include "quillmark/languages/user_language.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {

inline constexpr std::size_t udl_scan_limit = 8'388'608;
inline constexpr std::size_t function_list_expression_limit = 256;
inline constexpr std::size_t function_list_match_limit = 16'384;
inline constexpr std::size_t function_list_symbol_limit = 4'096;
inline constexpr std::size_t function_list_name_limit = 256;

struct CompiledFunctionRule {
    std::shared_ptr<const FunctionListPattern> main_expression;
    std::vector<std::shared_ptr<const FunctionListPattern>> name_expressions;
};

struct CompiledClassRule {
    std::shared_ptr<const FunctionListPattern> main_expression;
    std::vector<std::shared_ptr<const FunctionListPattern>> name_expressions;
    std::vector<CompiledFunctionRule> functions;
};

struct FunctionListRunState {
    std::size_t compiled = 0;
    std::size_t matches = 0;
    std::size_t symbols = 0;
    bool stop = false;
    const Clock* clock = nullptr;
    Instant deadline{};
    std::set<std::string> warnings;
};

[[nodiscard]] std::shared_ptr<const FunctionListPattern> compile_function_list_expression(std::string_view text,
                                                                                          std::string_view label,
                                                                                          FunctionListRunState& run);
[[nodiscard]] std::vector<CompiledFunctionRule> compiled_function_rules(const std::vector<FunctionListRule>& rules,
                                                                        FunctionListRunState& run);
[[nodiscard]] std::vector<CompiledClassRule> compiled_class_rules(const std::vector<FunctionListClassRule>& rules,
                                                                  FunctionListRunState& run);

// The non-empty matches of the slice, shifted by base.
[[nodiscard]] std::vector<ByteRange> find_expression_ranges(const FunctionListPattern& pattern, std::string_view slice,
                                                            std::size_t base, FunctionListRunState& run);
// Each name expression narrows the previous one's match; white space trimmed; 1 to 256 bytes.
[[nodiscard]] std::optional<ByteRange> extract_symbol_name(
    std::string_view text, std::size_t start, std::size_t end,
    const std::vector<std::shared_ptr<const FunctionListPattern>>& name_expressions);

// The symbols of the definition over the whole text, sorted, with lines and columns; messages in run.
[[nodiscard]] std::vector<OutlineSymbol> run_function_list(const FunctionListDefinition& definition,
                                                           std::string_view text, FunctionListRunState& run);

// What a text over the scan limit gets: the DEFAULT style and the skip warning, nothing scanned.
[[nodiscard]] SyntaxAnalysis skipped_user_language_analysis(const UserLanguage& language);
// The whole pass; the warnings come sorted, without repeats, joined with "; " in the one entry.
[[nodiscard]] SyntaxAnalysis run_user_language_pass(const UserLanguage& language, std::string_view text,
                                                    const Clock& clock);

}  // namespace quillmark
