// One compiled Function List expression: case-sensitive, Unicode-aware, `^` and `$` at the ends
// of the searched text, `.` not matching a line break; refused when it nests deeper than 64 or
// compiles to more than 2 MiB. Every search runs under match, depth and heap limits, so one rule
// cannot hold its caller however the text is made.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace quillmark {

inline constexpr std::size_t function_list_compiled_size_limit = 2'097'152;
inline constexpr std::uint32_t function_list_nesting_limit = 64;

class FunctionListPattern {
public:
    ~FunctionListPattern();
    FunctionListPattern(const FunctionListPattern&) = delete;
    FunctionListPattern& operator=(const FunctionListPattern&) = delete;

    // None when the engine refuses the expression under the limits above.
    [[nodiscard]] static std::unique_ptr<FunctionListPattern> compile(std::string_view expression);

    enum class SearchEnd : std::uint8_t { finished, stopped, limit_reached };
    // Calls visit with each match (start, end) of the subject, left to right without overlap, until
    // it returns false (stopped) or the engine's work limits end the search (limit_reached).
    SearchEnd for_each_match(std::string_view subject,
                             const std::function<bool(std::size_t, std::size_t)>& visit) const;
    // The first match, if any (a limit hit counts as no match).
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> first_match(std::string_view subject) const;

private:
    struct Engine;
    explicit FunctionListPattern(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

}  // namespace quillmark
