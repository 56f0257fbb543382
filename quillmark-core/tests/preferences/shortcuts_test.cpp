// Chord syntax, its two text forms, the stored table and its validation.
#include "quillmark/preferences/shortcuts.hpp"

#include "quillmark/commands/shortcut_conflict.hpp"
#include "quillmark/settings/settings.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(Shortcuts, ParsesAndFormatsChords) {
    struct Case {
        std::string_view text;
        std::string_view portable;  // empty when the text is refused
        std::string_view error;
    };
    const Case cases[] = {
        {"ctrl + shift + s", "Ctrl+Shift+S", ""},
        {"Ctrl++S", "Ctrl+S", ""},
        {"primary+alt+s", "Primary+Alt+S", ""},
        {"Shift+Alt+Meta+Ctrl+f05", "Ctrl+Alt+Shift+Meta+F5", ""},
        {"option+command+return", "Alt+Meta+Enter", ""},
        {"F24", "F24", ""},
        {"Shift+A", "Shift+A", ""},
        {"+", "", "the shortcut is empty"},
        {"  ", "", "the shortcut is empty"},
        {"Foo+Bar", "", "unknown key 'Bar'"},
        {"Foo+B", "", "unknown modifier 'Foo'"},
        {"Ctrl+Control+S", "", "modifier 'Control' appears more than once"},
        {"Primary+Ctrl+S", "", "Primary cannot be combined with Ctrl or Meta"},
        {"Primary+Meta+S", "", "Primary cannot be combined with Ctrl or Meta"},
        {"A", "", "printable and navigation keys require a modifier"},
        {"Enter", "", "printable and navigation keys require a modifier"},
        {"Ctrl+F25", "", "unknown key 'F25'"},
        {"Ctrl+NumLock", "", "unknown key 'NumLock'"},
    };
    for (const auto& c : cases) {
        const auto chord = parse_shortcut(c.text);
        if (c.portable.empty()) {
            ASSERT_FALSE(chord.has_value()) << c.text;
            EXPECT_EQ(shortcut_parse_error_text(chord.error()), c.error) << c.text;
        } else {
            ASSERT_TRUE(chord.has_value()) << c.text;
            EXPECT_EQ(shortcut_to_string(*chord), c.portable) << c.text;
        }
    }
    EXPECT_EQ(shortcut_to_windows_text(parse_shortcut("Primary+Shift+S").value()), "Ctrl+Shift+S");
}

// The whole stored table: every command's member name and default chord, in id order.
TEST(Shortcuts, DefaultTableInIdOrder) {
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"new_document", "Primary+N"},
        {"open_document", "Primary+O"},
        {"save_document", "Primary+S"},
        {"save_all_documents", "Primary+Shift+S"},
        {"save_document_as", "Primary+Alt+S"},
        {"close_document", "Primary+W"},
        {"restore_closed_document", "Primary+Shift+T"},
        {"close_all_documents", "Primary+Shift+W"},
        {"undo", "Primary+Z"},
        {"redo", "Primary+Y"},
        {"cut", "Primary+X"},
        {"copy", "Primary+C"},
        {"paste", "Primary+V"},
        {"select_all", "Primary+A"},
        {"toggle_find", "Primary+F"},
        {"find_next", "F3"},
        {"find_previous", "Shift+F3"},
        {"duplicate_line", "Primary+D"},
        {"delete_line", "Primary+Shift+L"},
        {"move_line_up", "Alt+ArrowUp"},
        {"move_line_down", "Alt+ArrowDown"},
        {"toggle_full_screen", "F11"},
        {"toggle_post_it", "F12"},
        {"toggle_distraction_free", ""},
        {"open_about", "F1"},
        {"focus_other_view", "F8"},
        {"hide_lines", "Alt+H"},
        {"toggle_fold", "Alt+F"},
        {"collapse_all_folds", "Alt+0"},
        {"expand_all_folds", "Alt+Shift+0"},
        {"toggle_bookmark", "Primary+F2"},
        {"previous_bookmark", "Shift+F2"},
        {"next_bookmark", "F2"},
        {"open_external_commands", "F5"},
        {"complete_word", "Ctrl+Enter"},
        {"complete_function", "Ctrl+Space"},
        {"show_function_parameters", "Ctrl+Shift+Space"},
        {"complete_path", "Ctrl+Alt+Space"},
        {"uppercase", "Ctrl+Shift+U"},
        {"lowercase", "Ctrl+U"},
        {"proper_case", "Alt+U"},
        {"proper_case_blend", "Alt+Shift+U"},
        {"sentence_case", "Ctrl+Alt+U"},
        {"sentence_case_blend", "Ctrl+Alt+Shift+U"},
        {"split_lines", "Ctrl+I"},
        {"join_lines", "Ctrl+J"},
        {"insert_blank_line_above", "Ctrl+Alt+Enter"},
        {"insert_blank_line_below", "Ctrl+Alt+Shift+Enter"},
        {"insert_date_time_short", ""},
        {"insert_date_time_long", ""},
        {"insert_date_time_iso8601", ""},
        {"insert_date_time_custom", ""},
    };
    ASSERT_EQ(std::size(expected), shortcut_command_count);
    const ShortcutPreferences defaults = default_shortcuts();
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        EXPECT_EQ(shortcut_commands[id].field, expected[id].first) << id;
        EXPECT_EQ(shortcut_commands[id].default_chord, expected[id].second) << id;
        EXPECT_EQ(defaults.texts[id], expected[id].second) << id;
    }
    const auto table = normalize_shortcut_preferences(defaults);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(*table, defaults);
}

TEST(Shortcuts, ValidationNamesTheFirstProblem) {
    ShortcutPreferences table = default_shortcuts();
    table[ShortcutCommand::hide_lines] = "alt+h";
    table[ShortcutCommand::toggle_fold] = "Alt+H";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(),
              "Hide selected lines and Toggle fold at caret both use Alt+H");
    table = default_shortcuts();
    table[ShortcutCommand::undo] = "Ctrl+Q+";
    table[ShortcutCommand::redo] = "Hyper+Q";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(), "Redo: unknown modifier 'Hyper'");
    table = default_shortcuts();
    table[ShortcutCommand::find_next] = "primary+s";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(), "Save document and Find next both use Primary+S");
}

// Only equal chords repeat one another; blank texts unassign and the rest become canonical.
TEST(Shortcuts, ValidationCanonicalisesAndComparesWholeChords) {
    ShortcutPreferences table = default_shortcuts();
    table[ShortcutCommand::find_next] = "Ctrl+S";
    table[ShortcutCommand::undo] = "  ";
    table[ShortcutCommand::toggle_distraction_free] = "shift+f11";
    ShortcutPreferences expected = default_shortcuts();
    expected[ShortcutCommand::find_next] = "Ctrl+S";
    expected[ShortcutCommand::undo] = "";
    expected[ShortcutCommand::toggle_distraction_free] = "Shift+F11";
    const auto normalized = normalize_shortcut_preferences(table);
    ASSERT_TRUE(normalized.has_value()) << normalized.error();
    EXPECT_EQ(*normalized, expected);
}

TEST(Shortcuts, EffectiveChordAndMapperLine) {
    ShortcutPreferences table = default_shortcuts();
    table[ShortcutCommand::undo] = "Ctrl+Nope";
    table[ShortcutCommand::redo] = " ";
    table[ShortcutCommand::cut] = "alt+x";
    table[ShortcutCommand::copy] = "ALT+X";
    EXPECT_EQ(shortcut_to_string(effective_shortcut(table, ShortcutCommand::undo).value()), "Primary+Z");
    EXPECT_FALSE(effective_shortcut(table, ShortcutCommand::redo).has_value());
    EXPECT_EQ(shortcut_status_text(table, 9), "This command is currently unassigned.");
    EXPECT_EQ(shortcut_status_text(table, 10), "Conflicts with: Copy");
    EXPECT_EQ(shortcut_status_text(table, 999), "This command is currently unassigned.");  // the last id
    EXPECT_EQ(shortcut_status_text(table, 0), "No shortcut conflicts for this item.  Current binding: Primary+N");
    EXPECT_EQ(reserved_macro_chord_text('R'), "Ctrl+Shift+R");
}

TEST(Shortcuts, ConflictCheckForMacrosAndCommands) {
    Settings settings = default_settings();
    settings.saved_macros = {NamedMacro{"Build", "Primary+Alt+B", {}}};
    settings.external_commands = {ExternalCommand{"Run", "Ctrl+F9"}};
    struct Case {
        std::string_view text;
        std::optional<std::string_view> skip_macro;
        std::optional<std::size_t> skip_command;
        std::string_view stored;  // empty: refused with `message`
        std::string_view message;
    };
    const Case cases[] = {
        {"  ", {}, {}, "", ""},
        {"Ctrl+Q", {}, {}, "Ctrl+Q", ""},
        {"Hyper+Q", {}, {}, "", "Invalid shortcut: unknown modifier 'Hyper'"},
        {"ctrl+s", {}, {}, "", "Shortcut is already assigned to Save document"},
        {"Primary+Shift+P", {}, {}, "", "Shortcut is reserved for macro recording or playback"},
        {"Ctrl+Alt+B", {}, {}, "", "Shortcut is already assigned to saved macro Build"},
        {"Ctrl+Alt+B", "build", {}, "Ctrl+Alt+B", ""},
        {"Primary+F9", {}, {}, "", "Shortcut is already assigned to saved command Run"},
        {"Primary+F9", {}, 0, "Primary+F9", ""},
    };
    for (const auto& c : cases) {
        const auto result = check_shortcut_conflict(chord_bindings(settings), c.text, c.skip_macro, c.skip_command);
        if (c.message.empty()) {
            ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error();
            EXPECT_EQ(*result, c.stored);
        } else {
            ASSERT_FALSE(result.has_value()) << c.text;
            EXPECT_EQ(result.error(), c.message);
        }
    }
}

}  // namespace
}  // namespace quillmark
