// Chord syntax, its two text forms, and the validation and load-time repair of the table.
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

TEST(Shortcuts, DefaultTablePassesValidationUnchanged) {
    const auto table = normalize_shortcut_preferences(default_shortcuts());
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(*table, default_shortcuts());
    EXPECT_EQ(repair_shortcut_preferences(default_shortcuts()), default_shortcuts());
    EXPECT_EQ(default_shortcuts()[ShortcutCommand::toggle_distraction_free], "");
    EXPECT_EQ(default_shortcuts()[ShortcutCommand::complete_word], "Ctrl+Enter");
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
    // Primary and Ctrl fire on the same keys here, so they are one binding.
    table = default_shortcuts();
    table[ShortcutCommand::find_next] = "Ctrl+S";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(), "Save document and Find next both use Ctrl+S");
}

TEST(Shortcuts, RepairResetsOnlyTheOffendingEntries) {
    struct Case {
        std::vector<std::pair<ShortcutCommand, std::string_view>> stored;
        std::vector<std::pair<ShortcutCommand, std::string_view>> expected;  // beyond the defaults
    };
    using C = ShortcutCommand;
    const Case cases[] = {
        // Blank texts unassign; lower-case texts become canonical.
        {{{C::undo, "  "}, {C::lowercase, "ctrl+u"}, {C::toggle_distraction_free, "shift+f11"}},
         {{C::undo, ""}, {C::toggle_distraction_free, "Shift+F11"}}},
        // An unparsable text returns to its default; the user's other bindings stay.
        {{{C::undo, "Ctrl+Nope"}, {C::redo, "Alt+R"}}, {{C::redo, "Alt+R"}}},
        // A later repeat of the same keys loses its chord and gets its default back when free.
        {{{C::new_document, "Alt+N"}, {C::open_document, "Alt+N"}}, {{C::new_document, "Alt+N"}}},
        // Primary and Ctrl are the same keys: the later entry yields.
        {{{C::find_next, "Ctrl+S"}}, {}},
        // When the default is taken by another binding the entry is left unassigned.
        {{{C::hide_lines, "Alt+F"}, {C::toggle_fold, "Alt+F"}, {C::collapse_all_folds, "Alt+H"}},
         {{C::hide_lines, "Alt+F"}, {C::toggle_fold, ""}, {C::collapse_all_folds, "Alt+H"}}},
        // An unassigned-by-default command that collides stays unassigned.
        {{{C::insert_date_time_short, "Primary+N"}}, {}},
    };
    for (const auto& c : cases) {
        ShortcutPreferences stored = default_shortcuts();
        for (const auto& [command, text] : c.stored) stored[command] = text;
        ShortcutPreferences expected = default_shortcuts();
        for (const auto& [command, text] : c.expected) expected[command] = text;
        const ShortcutPreferences repaired = repair_shortcut_preferences(stored);
        EXPECT_EQ(repaired, expected);
        EXPECT_TRUE(normalize_shortcut_preferences(repaired).has_value());
    }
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
