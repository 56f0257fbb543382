#include "quillmark/commands/shortcut_drafts.hpp"

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

struct Fires {
    bool ctrl, alt, shift, meta;
};

Fires fires_on(const ShortcutChord& chord) { return {chord.ctrl || chord.primary, chord.alt, chord.shift, chord.meta}; }

std::optional<ShortcutChord> parsed(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    auto chord = parse_shortcut(trimmed);
    if (!chord) return std::nullopt;
    return std::move(*chord);
}

}  // namespace

bool is_fixed_editor_chord(const ShortcutChord& chord) {
    const Fires f = fires_on(chord);
    if (f.meta) return false;
    const std::string& key = chord.key;
    if (!f.ctrl) return f.alt && !f.shift && key == "C";
    if (key == "F3") return true;   // any Shift or Alt
    if (key == "0") return !f.alt;  // Shift free
    if (!f.alt && !f.shift) return key == "B" || key == "G" || key == "Q" || key == "K";
    if (!f.alt && f.shift) return key == "K" || key == "Q";
    if (f.alt && !f.shift) return key == "B" || key == "ArrowUp" || key == "ArrowDown" || key == "I";
    return key == "S";  // Ctrl+Alt+Shift
}

std::optional<std::string> chord_owner_outside_table(const ShortcutChord& chord, const ChordBindings& bindings) {
    if (is_fixed_editor_chord(chord)) return "a fixed editor chord";
    for (const char letter : {'R', 'P'}) {
        if (const auto reserved = parse_shortcut(reserved_macro_chord_text(letter));
            reserved && same_key_press(*reserved, chord)) {
            return "a reserved macro chord";
        }
    }
    for (const NamedMacro& macro : bindings.saved_macros) {
        if (const auto other = parsed(macro.shortcut); other && same_key_press(*other, chord)) {
            return fmt::format("saved macro '{}'", macro.name);
        }
    }
    for (const ExternalCommand& command : bindings.external_commands) {
        if (const auto other = parsed(command.shortcut); other && same_key_press(*other, chord)) {
            return fmt::format("external command '{}'", command.name);
        }
    }
    return std::nullopt;
}

std::string shortcut_mapper_status_text(const ShortcutPreferences& drafts, std::size_t row,
                                        const ChordBindings& bindings) {
    const auto selected = static_cast<std::size_t>(selected_shortcut_command(row));
    const auto chord = parsed(drafts.texts[selected]);
    // Blank and unparsable drafts keep the plain text comparison.
    if (!chord) return shortcut_status_text(drafts, row);
    std::string conflicts;
    const auto add = [&conflicts](std::string_view name) {
        if (!conflicts.empty()) conflicts += ", ";
        conflicts += name;
    };
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        if (id == selected) continue;
        if (const auto other = parsed(drafts.texts[id]); other && same_key_press(*other, *chord)) {
            add(shortcut_commands[id].label);
        }
    }
    if (is_fixed_editor_chord(*chord)) add("a fixed editor chord");
    for (const char letter : {'R', 'P'}) {
        if (const auto reserved = parse_shortcut(reserved_macro_chord_text(letter));
            reserved && same_key_press(*reserved, *chord)) {
            add("a reserved macro chord");
        }
    }
    for (const NamedMacro& macro : bindings.saved_macros) {
        if (const auto other = parsed(macro.shortcut); other && same_key_press(*other, *chord)) {
            add(fmt::format("saved macro '{}'", macro.name));
        }
    }
    for (const ExternalCommand& command : bindings.external_commands) {
        if (const auto other = parsed(command.shortcut); other && same_key_press(*other, *chord)) {
            add(fmt::format("external command '{}'", command.name));
        }
    }
    if (!conflicts.empty()) return "Conflicts with: " + conflicts;
    return shortcut_status_text(drafts, row);
}

std::vector<std::size_t> filter_shortcut_commands(std::string_view filter, const ShortcutPreferences& drafts) {
    const std::string query = unicode_lower(trim_unicode(filter));
    std::vector<std::size_t> ids;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const auto holds = [&query](std::string_view text) {
            return unicode_lower(text).find(query) != std::string::npos;
        };
        const ShortcutCommand command = static_cast<ShortcutCommand>(id);
        if (query.empty() || holds(shortcut_command_description(command)) ||
            holds(shortcut_command_category(command)) || holds(drafts.texts[id])) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::expected<ShortcutPreferences, std::string> check_shortcut_drafts(const ShortcutPreferences& drafts,
                                                                      const ChordBindings& bindings) {
    ShortcutPreferences out;
    std::array<std::optional<ShortcutChord>, shortcut_command_count> chords;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const std::string_view text = trim_unicode(drafts.texts[id]);
        if (text.empty()) continue;
        auto chord = parse_shortcut(text);
        const std::string_view label = shortcut_commands[id].label;
        if (!chord) return std::unexpected(fmt::format("{}: {}", label, shortcut_parse_error_text(chord.error())));
        for (std::size_t earlier = 0; earlier < id; ++earlier) {
            if (chords[earlier] && same_key_press(*chords[earlier], *chord)) {
                return std::unexpected(fmt::format("{} and {} both use {}", shortcut_commands[earlier].label, label,
                                                   shortcut_to_string(*chord)));
            }
        }
        if (const auto owner = chord_owner_outside_table(*chord, bindings)) {
            return std::unexpected(
                fmt::format("{}: {} is taken by {}", label, shortcut_to_windows_text(*chord), *owner));
        }
        out.texts[id] = shortcut_to_string(*chord);
        chords[id] = std::move(*chord);
    }
    return out;
}

}  // namespace quillmark
