// The Run dialog's form texts: which required fields are filled, the counter, the status line
// with its readiness hint, stepping through the saved commands and appending a variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::size_t max_dialog_external_commands = 32;

// 2 when the name is not blank plus 1 when the program is not blank (Unicode white space).
[[nodiscard]] std::uint8_t check_required_fields(std::string_view name, std::string_view program);
[[nodiscard]] std::string_view required_fields_hint(std::uint8_t code);
// "Command n of N", or "New command · N/32 saved".
[[nodiscard]] std::string run_dialog_counter_text(std::optional<std::size_t> index, std::size_t count);
// The status, or the hint while it is empty or names a required field that has since been filled.
[[nodiscard]] std::string run_dialog_status_text(std::string_view status, std::uint8_t code);
// The index after stepping by -1 or +1 with wrap-around; none for an empty list.
[[nodiscard]] std::optional<std::size_t> step_saved_command_index(std::optional<std::size_t> index, int step,
                                                                  std::size_t count);
// The arguments with the variable appended after one blank (none after white space or nothing).
[[nodiscard]] std::string append_command_variable(std::string_view arguments, std::string_view variable);
[[nodiscard]] std::string inserted_variable_text(std::string_view variable);

}  // namespace quillmark
