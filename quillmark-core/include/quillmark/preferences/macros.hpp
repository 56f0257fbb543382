// Macro steps and saved macros as the settings hold them, and their load-time limits: at
// most 10000 steps a list, at most 128 saved macros with trimmed names of 1 to 128
// characters, unique names (lower-cased) and unique shortcut texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

inline constexpr std::size_t max_macro_steps = 10000;
inline constexpr std::size_t max_saved_macros = 128;

enum class MacroCommand : std::uint8_t {
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    duplicate_line,
    delete_line,
    move_line_up,
    move_line_down,
    insert_date_time_short,
    insert_date_time_long,
    insert_date_time_iso8601,
    insert_date_time_custom,
    copy_full_path,
    copy_file_name,
    copy_directory_path,
};

inline constexpr std::array<std::string_view, 17> macro_command_names = {
    "undo",
    "redo",
    "cut",
    "copy",
    "paste",
    "select_all",
    "duplicate_line",
    "delete_line",
    "move_line_up",
    "move_line_down",
    "insert_date_time_short",
    "insert_date_time_long",
    "insert_date_time_iso8601",
    "insert_date_time_custom",
    "copy_full_path",
    "copy_file_name",
    "copy_directory_path",
};

// A key step holds its recorded value ("text:…" or "key:…") verbatim.
struct MacroKeyStep {
    std::string value;
    bool operator==(const MacroKeyStep&) const = default;
};

struct MacroCommandStep {
    MacroCommand command = MacroCommand::undo;
    bool operator==(const MacroCommandStep&) const = default;
};

using MacroStep = std::variant<MacroKeyStep, MacroCommandStep>;

struct SavedMacro {
    std::vector<MacroStep> steps;
    bool operator==(const SavedMacro&) const = default;
};

struct NamedMacro {
    std::string name;
    std::string shortcut;
    std::vector<MacroStep> steps;
    bool operator==(const NamedMacro&) const = default;
};

// Cuts to 10000 steps and drops key steps whose value trims to nothing.
void normalize_macro_steps(std::vector<MacroStep>& steps);
// The saved-macro rules of a settings load, in their order.
void normalize_saved_macros(std::vector<NamedMacro>& macros);

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::MacroCommand> {
    static constexpr std::string_view type_name = "MacroCommand";
    static constexpr const auto& names = quillmark::macro_command_names;
};
