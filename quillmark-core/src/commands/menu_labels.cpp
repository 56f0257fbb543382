/*
 * Builds the text of menu entries, either a label followed by its command's shortcut or a label
 * with a state mark in front. A command without an effective shortcut shows the bare label.
 */
#include "quillmark/commands/menu_labels.hpp"

namespace quillmark {

std::string shortcut_text_for_command(const ShortcutPreferences& table, ShortcutCommand command) {
    const auto chord = effective_shortcut(table, command);
    return chord ? shortcut_to_windows_text(*chord) : std::string();
}

// Four spaces separate the parts: "Save" and "Ctrl+S" give "Save    Ctrl+S".
std::string format_menu_label(std::string_view label, std::string_view chord_text) {
    std::string text(label);
    if (!chord_text.empty()) {
        text += "    ";
        text += chord_text;
    }
    return text;
}

std::string menu_label_for_command(const ShortcutPreferences& table, std::string_view label, ShortcutCommand command) {
    return format_menu_label(label, shortcut_text_for_command(table, command));
}

// The off state is blank padding here, while marked_option_label shows a hollow circle.
std::string checked_menu_label(bool on, std::string_view label) {
    return (on ? std::string("● ") : std::string("   ")) + std::string(label);
}

std::string marked_option_label(bool on, std::string_view label) {
    return (on ? std::string("● ") : std::string("○ ")) + std::string(label);
}

}  // namespace quillmark
