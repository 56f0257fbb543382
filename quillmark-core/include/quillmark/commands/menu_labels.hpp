// The label forms every menu shares: a command's chord in force after its label, check marks
// and option marks written into the label text. Pure text functions over the settings.
#pragma once

#include <string>
#include <string_view>

#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

// The chord in force for the command as shown here ("Ctrl+Shift+S"); empty when it has none.
[[nodiscard]] std::string shortcut_text_for_command(const ShortcutPreferences& table, ShortcutCommand command);
// The label alone for an empty chord text, else the label, four spaces and the chord text.
[[nodiscard]] std::string format_menu_label(std::string_view label, std::string_view chord_text);
[[nodiscard]] std::string menu_label_for_command(const ShortcutPreferences& table, std::string_view label,
                                                 ShortcutCommand command);
// "● " before the label when on, three spaces when off.
[[nodiscard]] std::string checked_menu_label(bool on, std::string_view label);
// "● " or "○ " before the label.
[[nodiscard]] std::string marked_option_label(bool on, std::string_view label);

}  // namespace quillmark
