// A saved or ad hoc external command, its validation and the argument splitting that the
// validation uses to refuse an open quote. Lengths count Unicode scalar values; trimming
// removes Unicode white space.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quillmark {

inline constexpr std::size_t max_saved_external_commands = 32;

struct ExternalCommand {
    std::string name;
    std::string shortcut;
    std::string program;
    std::string arguments;
    std::string working_directory;
    bool capture_output = false;
    bool operator==(const ExternalCommand&) const = default;
};

struct ExternalCommandError {
    enum class Kind : std::uint8_t {
        required,
        contains_nul,
        too_long,
        invalid_shortcut,
        unclosed_quote,
        unclosed_variable,
        no_such_variable,
        unavailable_variable,
        working_directory_missing,
        start_failed,
        inspect_failed,
        stop_failed,
        pipes_missing,
        read_failed,
        reader_stopped,
    };
    Kind kind;
    std::string text;  // label, message, name, path or system error, as the kind needs
    std::size_t count = 0;
    std::size_t maximum = 0;
    char quote = '"';
    bool operator==(const ExternalCommandError&) const = default;
};

[[nodiscard]] std::string external_command_error_text(const ExternalCommandError& error);
[[nodiscard]] std::expected<void, ExternalCommandError> validate_command_field(std::string_view label,
                                                                               std::string_view text,
                                                                               std::size_t maximum, bool required);
[[nodiscard]] std::expected<std::vector<std::string>, ExternalCommandError> split_command_arguments(
    std::string_view line);
[[nodiscard]] std::expected<ExternalCommand, ExternalCommandError> normalize_external_command(
    const ExternalCommand& command);
// The saved-list rules of a settings load: unparsable shortcuts cleared, invalid commands and
// repeated names dropped, at most 32 kept, repeated shortcuts cleared in later entries.
void normalize_saved_external_commands(std::vector<ExternalCommand>& commands);

}  // namespace quillmark
