/*
 * Parses, prints, compares and validates keyboard shortcuts, with one text per command kept in a
 * table indexed by the command's number. parse_shortcut turns text into a chord with a canonical
 * key name, and shortcut_to_string turns the chord back into its normalized spelling.
 * normalize_shortcut_preferences applies that round trip to a whole table and refuses it at the
 * first bad or repeated entry, whereas effective_shortcut falls back to the command's default.
 * Blank text in a table means that the command has no shortcut.
 */
#include "quillmark/preferences/shortcuts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "quillmark/base/text_excerpt.hpp"
#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

// Rows are found by casting a ShortcutCommand to an index, so their order must match the
// enumerators; inserting or moving a row on one side alone gives commands the wrong label and
// default. An empty last column leaves the command unassigned by default.
const std::array<ShortcutCommandInfo, shortcut_command_count> shortcut_commands = {{
    {"new_document", "New document", "File", "Primary+N"},
    {"open_document", "Open document", "File", "Primary+O"},
    {"save_document", "Save document", "File", "Primary+S"},
    {"save_all_documents", "Save all documents", "File", "Primary+Shift+S"},
    {"save_document_as", "Save document as", "File", "Primary+Alt+S"},
    {"close_document", "Close document", "File", "Primary+W"},
    {"restore_closed_document", "Restore last closed document", "File", "Primary+Shift+T"},
    {"close_all_documents", "Close all documents", "File", "Primary+Shift+W"},
    {"undo", "Undo", "Edit", "Primary+Z"},
    {"redo", "Redo", "Edit", "Primary+Y"},
    {"cut", "Cut", "Edit", "Primary+X"},
    {"copy", "Copy", "Edit", "Primary+C"},
    {"paste", "Paste", "Edit", "Primary+V"},
    {"select_all", "Select all", "Edit", "Primary+A"},
    {"toggle_find", "Show or hide Find", "Search", "Primary+F"},
    {"find_next", "Find next", "Search", "F3"},
    {"find_previous", "Find previous", "Search", "Shift+F3"},
    {"duplicate_line", "Duplicate current line", "Edit", "Primary+D"},
    {"delete_line", "Delete current line", "Edit", "Primary+Shift+L"},
    {"move_line_up", "Move line up", "Edit", "Alt+ArrowUp"},
    {"move_line_down", "Move line down", "Edit", "Alt+ArrowDown"},
    {"toggle_full_screen", "Toggle full screen mode", "View", "F11"},
    {"toggle_post_it", "Toggle Post-It mode", "View", "F12"},
    {"toggle_distraction_free", "Toggle distraction free mode", "View", ""},
    {"open_about", "Open About Quillmark", "Help", "F1"},
    {"focus_other_view", "Focus on another view", "View", "F8"},
    {"hide_lines", "Hide selected lines", "View", "Alt+H"},
    {"toggle_fold", "Toggle fold at caret", "View", "Alt+F"},
    {"collapse_all_folds", "Collapse all folds", "View", "Alt+0"},
    {"expand_all_folds", "Expand all folds", "View", "Alt+Shift+0"},
    {"toggle_bookmark", "Toggle bookmark", "View", "Primary+F2"},
    {"previous_bookmark", "Previous bookmark", "View", "Shift+F2"},
    {"next_bookmark", "Next bookmark", "View", "F2"},
    {"open_external_commands", "Manage external commands", "Run", "F5"},
    {"complete_word", "Complete word", "Completion", "Ctrl+Enter"},
    {"complete_function", "Complete function", "Completion", "Ctrl+Space"},
    {"show_function_parameters", "Show function parameters", "Completion", "Ctrl+Shift+Space"},
    {"complete_path", "Complete path", "Completion", "Ctrl+Alt+Space"},
    {"uppercase", "Convert selection to UPPERCASE", "Edit", "Ctrl+Shift+U"},
    {"lowercase", "Convert selection to lowercase", "Edit", "Ctrl+U"},
    {"proper_case", "Convert selection to Proper Case", "Edit", "Alt+U"},
    {"proper_case_blend", "Convert selection to Proper Case (blend)", "Edit", "Alt+Shift+U"},
    {"sentence_case", "Convert selection to Sentence case", "Edit", "Ctrl+Alt+U"},
    {"sentence_case_blend", "Convert selection to Sentence case (blend)", "Edit", "Ctrl+Alt+Shift+U"},
    {"split_lines", "Split lines at editor width", "Edit", "Ctrl+I"},
    {"join_lines", "Join selected lines", "Edit", "Ctrl+J"},
    {"insert_blank_line_above", "Insert blank line above current", "Edit", "Ctrl+Alt+Enter"},
    {"insert_blank_line_below", "Insert blank line below current", "Edit", "Ctrl+Alt+Shift+Enter"},
    {"insert_date_time_short", "Insert short date/time", "Date/Time", ""},
    {"insert_date_time_long", "Insert long date/time", "Date/Time", ""},
    {"insert_date_time_iso8601", "Insert ISO 8601 date/time", "Date/Time", ""},
    {"insert_date_time_custom", "Insert custom date/time", "Date/Time", ""},
}};

std::string_view shortcut_command_description(ShortcutCommand command) {
    return shortcut_commands[static_cast<std::size_t>(command)].label;
}

std::string_view shortcut_command_category(ShortcutCommand command) {
    return shortcut_commands[static_cast<std::size_t>(command)].category;
}

ShortcutPreferences default_shortcuts() {
    ShortcutPreferences table;
    for (std::size_t i = 0; i < shortcut_command_count; ++i) table.texts[i] = shortcut_commands[i].default_chord;
    return table;
}

// Only the kinds that concern a particular word quote it, passed through error_excerpt first; the
// others leave the error's text unused.
std::string shortcut_parse_error_text(const ShortcutParseError& error) {
    using Kind = ShortcutParseError::Kind;
    switch (error.kind) {
        case Kind::empty:
            return "the shortcut is empty";
        case Kind::unknown_modifier:
            return fmt::format("unknown modifier '{}'", error_excerpt(error.text));
        case Kind::repeated_modifier:
            return fmt::format("modifier '{}' appears more than once", error_excerpt(error.text));
        case Kind::primary_with_ctrl_or_meta:
            return "Primary cannot be combined with Ctrl or Meta";
        case Kind::unknown_key:
            return fmt::format("unknown key '{}'", error_excerpt(error.text));
        case Kind::needs_modifier:
            return "printable and navigation keys require a modifier";
    }
    return {};
}

namespace {

// Expects a key already normalized by normalize_key_name. The letter F alone is too short to
// count, so it still needs a modifier.
bool is_function_key(std::string_view key) {
    if (key.size() < 2 || key[0] != 'F') return false;
    int number = 0;
    for (const char c : key.substr(1)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 24;
}

}  // namespace

// Maps the accepted spellings of a key to a single one, so that chords can be compared by their
// key text: "esc" gives "Escape" and "s" gives "S". Failure carries the trimmed text as typed.
std::expected<std::string, ShortcutParseError> normalize_key_name(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    const auto unknown = [&] {
        return std::unexpected(ShortcutParseError{ShortcutParseError::Kind::unknown_key, std::string(trimmed)});
    };
    // Single characters are settled first, which keeps "f" a letter instead of a function key
    // without a number. Other single characters fall through and end as unknown.
    if (trimmed.size() == 1) {
        const char c = trimmed[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
    }
    const std::string lower = ascii_lower(trimmed);
    if (lower.size() >= 2 && lower[0] == 'f') {
        // A small unsigned number: "f05" is F5.
        unsigned number = 0;
        bool digits = true;
        for (const char c : std::string_view(lower).substr(1)) {
            // The bound is tested before the next digit is added, so the number cannot overflow
            // however long the text is. For "f99999" it has reached 9999 when the fifth digit
            // arrives, and the loop stops.
            if (c < '0' || c > '9' || number > 1000) {
                digits = false;
                break;
            }
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        // A number outside 1 to 24 is refused at once. Text with other characters after the "f"
        // goes on to the table of names.
        if (digits) {
            if (number >= 1 && number <= 24) return fmt::format("F{}", number);
            return unknown();
        }
    }
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"up", "ArrowUp"},          {"arrowup", "ArrowUp"},
        {"down", "ArrowDown"},      {"arrowdown", "ArrowDown"},
        {"left", "ArrowLeft"},      {"arrowleft", "ArrowLeft"},
        {"right", "ArrowRight"},    {"arrowright", "ArrowRight"},
        {"home", "Home"},           {"end", "End"},
        {"pageup", "PageUp"},       {"pagedown", "PageDown"},
        {"insert", "Insert"},       {"delete", "Delete"},
        {"backspace", "Backspace"}, {"enter", "Enter"},
        {"return", "Enter"},        {"escape", "Escape"},
        {"esc", "Escape"},          {"tab", "Tab"},
        {"space", "Space"},
    };
    // Aliases must be in lower case, since they are compared with the lowered text.
    for (const auto& [alias, canonical] : names) {
        if (lower == alias) return std::string(canonical);
    }
    return unknown();
}

// Splits the text at plus signs, takes the last part as the key and the parts before it as
// modifiers in any order. "shift + CTRL + s" gives the key S with ctrl and shift set. A plus sign
// can only separate parts, so it cannot be the key itself.
std::expected<ShortcutChord, ShortcutParseError> parse_shortcut(std::string_view text) {
    using Kind = ShortcutParseError::Kind;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The start may equal the size after a trailing plus sign; the last part is then empty and the
    // search ends the loop.
    while (start <= text.size()) {
        const std::size_t plus = text.find('+', start);
        const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        const std::string_view part = trim_unicode(text.substr(start, end - start));
        // Empty parts are dropped, so "Ctrl++S" reads as "Ctrl+S".
        if (!part.empty()) parts.push_back(part);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (parts.empty()) return std::unexpected(ShortcutParseError{Kind::empty, {}});
    // The key is checked before the modifiers, so if both are wrong the error names the key. With
    // "Ctrl+" the only part left is "Ctrl", which is reported as an unknown key.
    auto key = normalize_key_name(parts.back());
    if (!key) return std::unexpected(key.error());
    ShortcutChord chord;
    chord.key = std::move(*key);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string word = ascii_lower(parts[i]);
        // Pointing at the chord's own field lets one test below catch repeats for all modifiers,
        // including a repeat under another alias, such as "Ctrl+Control+S".
        bool* flag = nullptr;
        if (word == "primary")
            flag = &chord.primary;
        else if (word == "ctrl" || word == "control")
            flag = &chord.ctrl;
        else if (word == "alt" || word == "option")
            flag = &chord.alt;
        else if (word == "shift")
            flag = &chord.shift;
        else if (word == "cmd" || word == "command" || word == "meta")
            flag = &chord.meta;
        if (flag == nullptr) return std::unexpected(ShortcutParseError{Kind::unknown_modifier, std::string(parts[i])});
        if (*flag) return std::unexpected(ShortcutParseError{Kind::repeated_modifier, std::string(parts[i])});
        *flag = true;
    }
    // Tested after the loop so that the order in which the modifiers were typed does not matter.
    if (chord.primary && (chord.ctrl || chord.meta))
        return std::unexpected(ShortcutParseError{Kind::primary_with_ctrl_or_meta, {}});
    const bool any = chord.primary || chord.ctrl || chord.alt || chord.shift || chord.meta;
    // Shift alone is enough, so "Shift+A" passes, as does a bare "F5"; a bare "A" or "Enter" does
    // not.
    if (!any && !is_function_key(chord.key)) return std::unexpected(ShortcutParseError{Kind::needs_modifier, {}});
    return chord;
}

namespace {

// Writes modifiers in a fixed order, so equal chords give equal text: "shift+ctrl+s" comes out as
// "Ctrl+Shift+S" once parsed.
std::string chord_text(const ShortcutChord& chord, std::string_view primary_word) {
    std::string text;
    const auto add = [&](bool set, std::string_view word) {
        if (!set) return;
        text += word;
        text += '+';
    };
    add(chord.primary, primary_word);
    add(chord.ctrl, "Ctrl");
    add(chord.alt, "Alt");
    add(chord.shift, "Shift");
    add(chord.meta, "Meta");
    return text + chord.key;
}

}  // namespace

// This spelling can be parsed back into an equal chord; the Windows text below loses the
// difference between Primary and Ctrl.
std::string shortcut_to_string(const ShortcutChord& chord) { return chord_text(chord, "Primary"); }
std::string shortcut_to_windows_text(const ShortcutChord& chord) { return chord_text(chord, "Ctrl"); }

// Treats Primary and Ctrl as the same key, so "Primary+S" and "Ctrl+S" match here although the
// chords are not equal.
bool same_key_press(const ShortcutChord& a, const ShortcutChord& b) {
    return a.key == b.key && (a.primary || a.ctrl) == (b.primary || b.ctrl) && a.alt == b.alt && a.shift == b.shift &&
           a.meta == b.meta;
}

// Returns a new table in normalized spelling and leaves the input untouched. Nothing is returned
// in part: the first text that fails to parse, or the first chord already used by an earlier
// command, gives an error naming the commands concerned.
std::expected<ShortcutPreferences, std::string> normalize_shortcut_preferences(const ShortcutPreferences& table) {
    ShortcutPreferences out;
    std::array<std::optional<ShortcutChord>, shortcut_command_count> kept;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const std::string_view text = trim_unicode(table.texts[id]);
        // The output text stays empty and no chord is kept, so any number of commands can be
        // unassigned.
        if (text.empty()) continue;
        auto chord = parse_shortcut(text);
        if (!chord)
            return std::unexpected(
                fmt::format("{}: {}", shortcut_commands[id].label, shortcut_parse_error_text(chord.error())));
        // Only equal chords repeat one another: "Primary+S" and "Ctrl+S" are two bindings here.
        for (std::size_t earlier = 0; earlier < id; ++earlier) {
            // An empty optional never equals a chord, so unassigned earlier commands are passed
            // over.
            if (kept[earlier] == *chord) {
                return std::unexpected(fmt::format("{} and {} both use {}", shortcut_commands[earlier].label,
                                                   shortcut_commands[id].label, shortcut_to_string(*chord)));
            }
        }
        out.texts[id] = shortcut_to_string(*chord);
        kept[id] = std::move(*chord);
    }
    return out;
}

void set_shortcut_text(ShortcutPreferences& table, ShortcutCommand command, std::string text) {
    table[command] = std::move(text);
}

// Blank text is a deliberate lack of a shortcut and does not bring the default back; only text
// that fails to parse does. If the default is blank too, as for toggle_distraction_free, parsing
// it fails and the result is empty.
std::optional<ShortcutChord> effective_shortcut(const ShortcutPreferences& table, ShortcutCommand command) {
    const std::string_view text = trim_unicode(table[command]);
    if (text.empty()) return std::nullopt;
    if (auto chord = parse_shortcut(text)) return std::move(*chord);
    if (auto fallback = parse_shortcut(shortcut_commands[static_cast<std::size_t>(command)].default_chord)) {
        return std::move(*fallback);
    }
    return std::nullopt;
}

// A row past the end selects the last command, which keeps the result valid as a table index.
ShortcutCommand selected_shortcut_command(std::size_t row) {
    return static_cast<ShortcutCommand>(std::min(row, shortcut_command_count - 1));
}

// Describes the selected draft while it may still be incomplete. Drafts are compared by their text
// without regard to ASCII case instead of being parsed, so "ctrl+s" conflicts with "Ctrl+S" and
// unfinished text can be compared as well.
std::string shortcut_status_text(const ShortcutPreferences& drafts, std::size_t row) {
    const ShortcutCommand selected = selected_shortcut_command(row);
    const std::string& text = drafts[selected];
    if (trim_unicode(text).empty()) return "This command is currently unassigned.";
    std::string conflicts;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        // The selected command is left out, as it would always conflict with itself.
        if (id == static_cast<std::size_t>(selected) || ascii_lower(drafts.texts[id]) != ascii_lower(text)) continue;
        if (!conflicts.empty()) conflicts += ", ";
        conflicts += shortcut_commands[id].label;
    }
    if (!conflicts.empty()) return "Conflicts with: " + conflicts;
    return "No shortcut conflicts for this item.  Current binding: " + text;
}

// The letter is used as given; an upper-case one matches the spelling of shortcut_to_string.
std::string reserved_macro_chord_text(char letter) { return std::string("Ctrl+Shift+") + letter; }

}  // namespace quillmark
