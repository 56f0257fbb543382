/*
 * Supplies the text and small decisions behind a form for saved external commands. The code from
 * check_required_fields drives both the hint and the status line, so the three functions must
 * agree on its bits.
 */
#include "quillmark/tools/command_form.hpp"

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

// Bit 2 means the name is filled and bit 1 the program, giving 0 to 3; whitespace alone counts as
// empty.
std::uint8_t check_required_fields(std::string_view name, std::string_view program) {
    return static_cast<std::uint8_t>((trim_unicode(name).empty() ? 0 : 2) + (trim_unicode(program).empty() ? 0 : 1));
}

std::string_view required_fields_hint(std::uint8_t code) {
    switch (code) {
        case 1:
            return "Enter a command name to enable Run and Save.";
        case 2:
            return "Choose a program to enable Run and Save.";
        case 3:
            return "Ready to run. Save adds this command to the Run menu for future use.";
        default:
            return "Enter a command name and program to enable Run and Save.";
    }
}

std::string run_dialog_counter_text(std::optional<std::size_t> index, std::size_t count) {
    // The index is zero-based: index 0 of 3 reads "Command 1 of 3".
    if (index) return fmt::format("Command {} of {}", *index + 1, count);
    return fmt::format("New command \u00b7 {}/{} saved", count, max_dialog_external_commands);
}

std::string run_dialog_status_text(std::string_view status, std::uint8_t code) {
    const bool name_filled = code >= 2;
    const bool program_filled = code % 2 == 1;
    bool hint = false;
    if (status.ends_with("Command name is required")) {
        // A "required" message gives way to the hint once its field is filled; until then it
        // stays. Other non-empty messages are kept whatever the code.
        hint = name_filled;
    } else if (status.ends_with("Program is required")) {
        hint = program_filled;
    } else {
        hint = status.empty();
    }
    return std::string(hint ? required_fields_hint(code) : status);
}

std::optional<std::size_t> step_saved_command_index(std::optional<std::size_t> index, int step, std::size_t count) {
    if (count == 0) return std::nullopt;
    const std::size_t base = index.value_or(0) % count;
    // Adding count - 1 steps back without unsigned wrap: with 3 commands, 0 goes back to 2, and 2
    // goes forward to 0.
    return step < 0 ? (base + count - 1) % count : (base + 1) % count;
}

std::string append_command_variable(std::string_view arguments, std::string_view variable) {
    std::string out(arguments);
    const std::string_view kept = trim_unicode(out);
    // kept is a view into out, so this must be settled before out grows. If the trimmed text ends
    // earlier than out, a blank already separates the variable.
    const bool ends_in_blank = kept.empty() || kept.data() + kept.size() != out.data() + out.size();
    if (!out.empty() && !ends_in_blank) out += ' ';
    out += variable;
    return out;
}

std::string inserted_variable_text(std::string_view variable) {
    return fmt::format("Inserted {} into Arguments", variable);
}

}  // namespace quillmark
