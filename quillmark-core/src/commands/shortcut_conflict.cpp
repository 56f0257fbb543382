/*
 * Decides whether a shortcut text may be assigned, and returns either its normal form or a message
 * naming the clash. The candidate and the existing shortcuts are parsed and written out in the
 * same Windows form, so different spellings of one chord compare equal. Built-in commands are
 * checked first, then reserved chords, saved macros and external commands, and the first clash is
 * the one reported.
 */
#include "quillmark/commands/shortcut_conflict.hpp"

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/preferences/saved_names.hpp"

namespace quillmark {

namespace {

// Blank or unparsable text gives an empty optional, which equals no string, so such entries cannot
// clash.
std::optional<std::string> display_text(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    const auto chord = parse_shortcut(trimmed);
    if (!chord) return std::nullopt;
    return shortcut_to_windows_text(*chord);
}

}  // namespace

std::expected<std::string, std::string> check_shortcut_conflict(const ChordBindings& settings, std::string_view text,
                                                                std::optional<std::string_view> skip_macro,
                                                                std::optional<std::size_t> skip_command) {
    const std::string_view trimmed = trim_unicode(text);
    // Blank input succeeds with an empty string, which lets a shortcut be cleared.
    if (trimmed.empty()) return std::string();
    const auto chord = parse_shortcut(trimmed);
    if (!chord) return std::unexpected("Invalid shortcut: " + shortcut_parse_error_text(chord.error()));
    const std::string wanted = shortcut_to_windows_text(*chord);
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        if (display_text(settings.shortcuts.texts[id]) == wanted) {
            return std::unexpected("Shortcut is already assigned to " + std::string(shortcut_commands[id].label));
        }
    }
    for (const std::string_view reserved : {"Ctrl+Shift+R", "Ctrl+Shift+P", "Meta+Shift+R", "Meta+Shift+P"}) {
        if (display_text(reserved) == wanted)
            return std::unexpected("Shortcut is reserved for macro recording or playback");
    }
    for (const NamedMacro& macro : settings.saved_macros) {
        // The entry being edited is passed over, or keeping its own shortcut would count as a
        // clash. Macros are identified by name, commands by position.
        if (skip_macro && same_saved_name(macro.name, *skip_macro)) continue;
        if (display_text(macro.shortcut) == wanted) {
            return std::unexpected("Shortcut is already assigned to saved macro " + macro.name);
        }
    }
    for (std::size_t i = 0; i < settings.external_commands.size(); ++i) {
        if (skip_command && *skip_command == i) continue;
        if (display_text(settings.external_commands[i].shortcut) == wanted) {
            return std::unexpected("Shortcut is already assigned to saved command " +
                                   settings.external_commands[i].name);
        }
    }
    // The result is not the Windows form used for comparing.
    return shortcut_to_string(*chord);
}

}  // namespace quillmark
