// Whether a chord typed for a saved macro or a saved external command is free: compared by
// what it fires on here (Primary is Ctrl) against the shortcut commands, the reserved macro
// chords, the other saved macros and the other saved commands.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/preferences/chord_bindings.hpp"

namespace quillmark {

// The portable text to store (empty for a blank text), or the message that refuses it.
[[nodiscard]] std::expected<std::string, std::string> check_shortcut_conflict(
    const ChordBindings& bindings, std::string_view text, std::optional<std::string_view> skip_macro,
    std::optional<std::size_t> skip_command);

}  // namespace quillmark
