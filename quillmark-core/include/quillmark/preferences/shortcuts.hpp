// The 52 configurable shortcut commands (ids 0 to 51, also the member order of the stored
// table), key chords with their text syntax, parser and two text forms, and the validation
// of a whole table. "Primary" is the platform's command modifier, Ctrl here: chords that
// differ only by Primary versus Ctrl fire on the same keys and count as the same binding.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::size_t shortcut_command_count = 52;

enum class ShortcutCommand : std::uint8_t {
    new_document,
    open_document,
    save_document,
    save_all_documents,
    save_document_as,
    close_document,
    restore_closed_document,
    close_all_documents,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    toggle_find,
    find_next,
    find_previous,
    duplicate_line,
    delete_line,
    move_line_up,
    move_line_down,
    toggle_full_screen,
    toggle_post_it,
    toggle_distraction_free,
    open_about,
    focus_other_view,
    hide_lines,
    toggle_fold,
    collapse_all_folds,
    expand_all_folds,
    toggle_bookmark,
    previous_bookmark,
    next_bookmark,
    open_external_commands,
    complete_word,
    complete_function,
    show_function_parameters,
    complete_path,
    uppercase,
    lowercase,
    proper_case,
    proper_case_blend,
    sentence_case,
    sentence_case_blend,
    split_lines,
    join_lines,
    insert_blank_line_above,
    insert_blank_line_below,
    insert_date_time_short,
    insert_date_time_long,
    insert_date_time_iso8601,
    insert_date_time_custom,
};

struct ShortcutCommandInfo {
    std::string_view field;  // key in the stored table
    std::string_view label;
    std::string_view category;
    std::string_view default_chord;  // empty: unassigned by default
};

extern const std::array<ShortcutCommandInfo, shortcut_command_count> shortcut_commands;

[[nodiscard]] std::string_view shortcut_command_description(ShortcutCommand command);
[[nodiscard]] std::string_view shortcut_command_category(ShortcutCommand command);

// The stored chord texts, one per command in id order; empty means unassigned.
struct ShortcutPreferences {
    std::array<std::string, shortcut_command_count> texts;
    [[nodiscard]] std::string& operator[](ShortcutCommand c) { return texts[static_cast<std::size_t>(c)]; }
    [[nodiscard]] const std::string& operator[](ShortcutCommand c) const { return texts[static_cast<std::size_t>(c)]; }
    bool operator==(const ShortcutPreferences&) const = default;
};

[[nodiscard]] ShortcutPreferences default_shortcuts();

struct ShortcutChord {
    std::string key;  // canonical key name
    bool primary = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool operator==(const ShortcutChord&) const = default;
};

struct ShortcutParseError {
    enum class Kind : std::uint8_t {
        empty,
        unknown_modifier,
        repeated_modifier,
        primary_with_ctrl_or_meta,
        unknown_key,
        needs_modifier
    };
    Kind kind;
    std::string text;  // the part as the user wrote it, trimmed
    bool operator==(const ShortcutParseError&) const = default;
};

[[nodiscard]] std::string shortcut_parse_error_text(const ShortcutParseError& error);
[[nodiscard]] std::expected<std::string, ShortcutParseError> normalize_key_name(std::string_view text);
[[nodiscard]] std::expected<ShortcutChord, ShortcutParseError> parse_shortcut(std::string_view text);
// "Primary", "Ctrl", "Alt", "Shift", "Meta" for the set flags, then the key, joined by "+".
[[nodiscard]] std::string shortcut_to_string(const ShortcutChord& chord);
// As shown on this platform: Primary is written "Ctrl".
[[nodiscard]] std::string shortcut_to_windows_text(const ShortcutChord& chord);
// True when both chords fire on the same key press here (Primary is Ctrl).
[[nodiscard]] bool same_key_press(const ShortcutChord& a, const ShortcutChord& b);

// Texts in portable form, or the first problem: "<label>: <parse message>" or
// "<earlier label> and <later label> both use <chord>" (equal chords only: Primary is not Ctrl).
[[nodiscard]] std::expected<ShortcutPreferences, std::string> normalize_shortcut_preferences(
    const ShortcutPreferences& table);

// Stores a command's text as given (the Shortcut Mapper's drafts, the migrations).
void set_shortcut_text(ShortcutPreferences& table, ShortcutCommand command, std::string text);

// The chord in force: none for a blank text; the default chord when the text does not parse.
[[nodiscard]] std::optional<ShortcutChord> effective_shortcut(const ShortcutPreferences& table,
                                                              ShortcutCommand command);

// The Shortcut Mapper's row index as a command, limited to the last id.
[[nodiscard]] ShortcutCommand selected_shortcut_command(std::size_t row);
// The assignment line of the Shortcut Mapper for the selected row of the drafts.
[[nodiscard]] std::string shortcut_status_text(const ShortcutPreferences& drafts, std::size_t row);
// "Ctrl+Shift+" and the letter: the reserved macro recording and playback chords.
[[nodiscard]] std::string reserved_macro_chord_text(char letter);

}  // namespace quillmark
