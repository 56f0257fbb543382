// The subcommand registry of qm-inspect. A subcommand receives its arguments (after its
// name), writes to standard output and returns the process exit status.
#pragma once

#include <charconv>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::inspect {

using Subcommand = std::function<int(std::span<const std::string> arguments)>;

// Called from a static initialiser in each inspect_<area>.cpp.
bool register_subcommand(std::string_view name, std::string_view usage, Subcommand run);

// Positional words, "--name value" options (each at most once) and "--name" flags.
struct OptionArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;
    std::set<std::string, std::less<>> flags;
};

// "bad option --NAME" for an unknown option, a repeated one or one without its value.
[[nodiscard]] std::expected<OptionArguments, std::string> parse_option_arguments(
    std::span<const std::string> arguments, std::initializer_list<std::string_view> valued,
    std::initializer_list<std::string_view> flags = {});

// A whole decimal number that fills the text, else none.
template <class Number>
[[nodiscard]] std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace quillmark::inspect
