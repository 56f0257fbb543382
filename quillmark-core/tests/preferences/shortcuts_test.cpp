// Chord syntax, its two text forms, the stored table and its validation.
#include "quillmark/preferences/shortcuts.hpp"

#include "quillmark/commands/shortcut_conflict.hpp"
#include "quillmark/settings/settings.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Each text is parsed and, if accepted, written back in portable form, so one table covers both
// the tolerated spellings and the single canonical one.
TEST(Shortcuts, ParsesAndFormatsChords) {
    struct Case {
        std::string_view text;
        // Doubles as the switch between the two outcomes in the loop below, so an accepted case
        // must name its portable text.
        std::string_view portable;  // empty when the text is refused
        std::string_view error;
    };
    // Case, spaces and empty pieces between plus signs are ignored, so "Ctrl++S" is Ctrl+S.
    // Modifiers come out in the order Ctrl, Alt, Shift, Meta whatever was typed, and f05 loses its
    // zero. The key is examined before the modifiers: "Foo+Bar" complains about Bar, and only
    // "Foo+B", whose key is valid, complains about Foo. Function keys may stand alone, up to F24,
    // while letters and Enter need a modifier, for which Shift is enough.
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
            // A failed ASSERT leaves the whole test, so error() and the dereference below are
            // reached only in the matching state.
            ASSERT_FALSE(chord.has_value()) << c.text;
            EXPECT_EQ(shortcut_parse_error_text(chord.error()), c.error) << c.text;
        } else {
            ASSERT_TRUE(chord.has_value()) << c.text;
            EXPECT_EQ(shortcut_to_string(*chord), c.portable) << c.text;
        }
    }
    // Primary is a modifier of its own in the portable text and is shown as Ctrl on Windows.
    EXPECT_EQ(shortcut_to_windows_text(parse_shortcut("Primary+Shift+S").value()), "Ctrl+Shift+S");
}

// The whole table of the 52 commands, in id order: the stored member name, the label, the
// category, the default chord and how that chord reads on Windows; the defaults pass unchanged.
TEST(Shortcuts, TheCommandTableInFull) {
    // One command's expected properties. The last two texts differ where the default uses Primary,
    // and both are empty for a command without a default chord.
    struct Row {
        ShortcutCommand command;
        std::string_view field, label, category, default_chord, windows_text;
    };
    // The order matters: the loop below takes the index of a row as the id of its command. A new
    // command needs a row at the position of its id.
    const Row rows[] = {
        {ShortcutCommand::new_document, "new_document", "New document", "File", "Primary+N", "Ctrl+N"},
        {ShortcutCommand::open_document, "open_document", "Open document", "File", "Primary+O", "Ctrl+O"},
        {ShortcutCommand::save_document, "save_document", "Save document", "File", "Primary+S", "Ctrl+S"},
        {ShortcutCommand::save_all_documents, "save_all_documents", "Save all documents", "File", "Primary+Shift+S",
         "Ctrl+Shift+S"},
        {ShortcutCommand::save_document_as, "save_document_as", "Save document as", "File", "Primary+Alt+S",
         "Ctrl+Alt+S"},
        {ShortcutCommand::close_document, "close_document", "Close document", "File", "Primary+W", "Ctrl+W"},
        {ShortcutCommand::restore_closed_document, "restore_closed_document", "Restore last closed document", "File",
         "Primary+Shift+T", "Ctrl+Shift+T"},
        {ShortcutCommand::close_all_documents, "close_all_documents", "Close all documents", "File", "Primary+Shift+W",
         "Ctrl+Shift+W"},
        {ShortcutCommand::undo, "undo", "Undo", "Edit", "Primary+Z", "Ctrl+Z"},
        {ShortcutCommand::redo, "redo", "Redo", "Edit", "Primary+Y", "Ctrl+Y"},
        {ShortcutCommand::cut, "cut", "Cut", "Edit", "Primary+X", "Ctrl+X"},
        {ShortcutCommand::copy, "copy", "Copy", "Edit", "Primary+C", "Ctrl+C"},
        {ShortcutCommand::paste, "paste", "Paste", "Edit", "Primary+V", "Ctrl+V"},
        {ShortcutCommand::select_all, "select_all", "Select all", "Edit", "Primary+A", "Ctrl+A"},
        {ShortcutCommand::toggle_find, "toggle_find", "Show or hide Find", "Search", "Primary+F", "Ctrl+F"},
        {ShortcutCommand::find_next, "find_next", "Find next", "Search", "F3", "F3"},
        {ShortcutCommand::find_previous, "find_previous", "Find previous", "Search", "Shift+F3", "Shift+F3"},
        {ShortcutCommand::duplicate_line, "duplicate_line", "Duplicate current line", "Edit", "Primary+D", "Ctrl+D"},
        {ShortcutCommand::delete_line, "delete_line", "Delete current line", "Edit", "Primary+Shift+L", "Ctrl+Shift+L"},
        {ShortcutCommand::move_line_up, "move_line_up", "Move line up", "Edit", "Alt+ArrowUp", "Alt+ArrowUp"},
        {ShortcutCommand::move_line_down, "move_line_down", "Move line down", "Edit", "Alt+ArrowDown", "Alt+ArrowDown"},
        {ShortcutCommand::toggle_full_screen, "toggle_full_screen", "Toggle full screen mode", "View", "F11", "F11"},
        {ShortcutCommand::toggle_post_it, "toggle_post_it", "Toggle Post-It mode", "View", "F12", "F12"},
        {ShortcutCommand::toggle_distraction_free, "toggle_distraction_free", "Toggle distraction free mode", "View",
         "", ""},
        {ShortcutCommand::open_about, "open_about", "Open About Quillmark", "Help", "F1", "F1"},
        {ShortcutCommand::focus_other_view, "focus_other_view", "Focus on another view", "View", "F8", "F8"},
        {ShortcutCommand::hide_lines, "hide_lines", "Hide selected lines", "View", "Alt+H", "Alt+H"},
        {ShortcutCommand::toggle_fold, "toggle_fold", "Toggle fold at caret", "View", "Alt+F", "Alt+F"},
        {ShortcutCommand::collapse_all_folds, "collapse_all_folds", "Collapse all folds", "View", "Alt+0", "Alt+0"},
        {ShortcutCommand::expand_all_folds, "expand_all_folds", "Expand all folds", "View", "Alt+Shift+0",
         "Alt+Shift+0"},
        {ShortcutCommand::toggle_bookmark, "toggle_bookmark", "Toggle bookmark", "View", "Primary+F2", "Ctrl+F2"},
        {ShortcutCommand::previous_bookmark, "previous_bookmark", "Previous bookmark", "View", "Shift+F2", "Shift+F2"},
        {ShortcutCommand::next_bookmark, "next_bookmark", "Next bookmark", "View", "F2", "F2"},
        {ShortcutCommand::open_external_commands, "open_external_commands", "Manage external commands", "Run", "F5",
         "F5"},
        {ShortcutCommand::complete_word, "complete_word", "Complete word", "Completion", "Ctrl+Enter", "Ctrl+Enter"},
        {ShortcutCommand::complete_function, "complete_function", "Complete function", "Completion", "Ctrl+Space",
         "Ctrl+Space"},
        {ShortcutCommand::show_function_parameters, "show_function_parameters", "Show function parameters",
         "Completion", "Ctrl+Shift+Space", "Ctrl+Shift+Space"},
        {ShortcutCommand::complete_path, "complete_path", "Complete path", "Completion", "Ctrl+Alt+Space",
         "Ctrl+Alt+Space"},
        {ShortcutCommand::uppercase, "uppercase", "Convert selection to UPPERCASE", "Edit", "Ctrl+Shift+U",
         "Ctrl+Shift+U"},
        {ShortcutCommand::lowercase, "lowercase", "Convert selection to lowercase", "Edit", "Ctrl+U", "Ctrl+U"},
        {ShortcutCommand::proper_case, "proper_case", "Convert selection to Proper Case", "Edit", "Alt+U", "Alt+U"},
        {ShortcutCommand::proper_case_blend, "proper_case_blend", "Convert selection to Proper Case (blend)", "Edit",
         "Alt+Shift+U", "Alt+Shift+U"},
        {ShortcutCommand::sentence_case, "sentence_case", "Convert selection to Sentence case", "Edit", "Ctrl+Alt+U",
         "Ctrl+Alt+U"},
        {ShortcutCommand::sentence_case_blend, "sentence_case_blend", "Convert selection to Sentence case (blend)",
         "Edit", "Ctrl+Alt+Shift+U", "Ctrl+Alt+Shift+U"},
        {ShortcutCommand::split_lines, "split_lines", "Split lines at editor width", "Edit", "Ctrl+I", "Ctrl+I"},
        {ShortcutCommand::join_lines, "join_lines", "Join selected lines", "Edit", "Ctrl+J", "Ctrl+J"},
        {ShortcutCommand::insert_blank_line_above, "insert_blank_line_above", "Insert blank line above current", "Edit",
         "Ctrl+Alt+Enter", "Ctrl+Alt+Enter"},
        {ShortcutCommand::insert_blank_line_below, "insert_blank_line_below", "Insert blank line below current", "Edit",
         "Ctrl+Alt+Shift+Enter", "Ctrl+Alt+Shift+Enter"},
        {ShortcutCommand::insert_date_time_short, "insert_date_time_short", "Insert short date/time", "Date/Time", "",
         ""},
        {ShortcutCommand::insert_date_time_long, "insert_date_time_long", "Insert long date/time", "Date/Time", "", ""},
        {ShortcutCommand::insert_date_time_iso8601, "insert_date_time_iso8601", "Insert ISO 8601 date/time",
         "Date/Time", "", ""},
        {ShortcutCommand::insert_date_time_custom, "insert_date_time_custom", "Insert custom date/time", "Date/Time",
         "", ""},
    };
    // Has to come before the loop, which indexes `rows` up to the command count and would
    // otherwise read past the end of a short table.
    ASSERT_EQ(std::size(rows), shortcut_command_count);
    const ShortcutPreferences defaults = default_shortcuts();
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const Row& row = rows[id];
        // Adds the stored name of the command to each failure message in this pass, since the
        // checks themselves only show values.
        SCOPED_TRACE(row.field);
        // The enum value has to equal the position, because the command table is indexed by id.
        EXPECT_EQ(static_cast<std::size_t>(row.command), id);
        EXPECT_EQ(shortcut_commands[id].field, row.field);
        EXPECT_EQ(shortcut_command_description(row.command), row.label);
        EXPECT_EQ(shortcut_command_category(row.command), row.category);
        EXPECT_EQ(defaults[row.command], row.default_chord);
        // No chord comes back for the five commands whose default is empty, so an empty Windows
        // text stands for "unassigned" in the comparison.
        const auto chord = effective_shortcut(defaults, row.command);
        EXPECT_EQ(chord ? shortcut_to_windows_text(*chord) : std::string(), row.windows_text);
        // Ids 34 to 47 keep "Ctrl" in their stored text, the others "Primary".
        if (chord && (chord->primary || chord->ctrl)) EXPECT_EQ(chord->ctrl, id >= 34 && id <= 47);
    }
    // The defaults must already be canonical and free of duplicates, or the normalised table would
    // differ from them or be refused.
    const auto table = normalize_shortcut_preferences(defaults);
    // The message is built only when the check fails, so error() is not called on a table that was
    // accepted.
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(*table, defaults);
}

// Validation answers with a single message. These tables show which problem is named and how the
// two commands of a clash are ordered.
TEST(Shortcuts, ValidationNamesTheFirstProblem) {
    ShortcutPreferences table = default_shortcuts();
    // The two texts differ only in case. They clash because chords are compared after parsing, and
    // the message shows the canonical Alt+H.
    table[ShortcutCommand::hide_lines] = "alt+h";
    table[ShortcutCommand::toggle_fold] = "Alt+H";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(),
              "Hide selected lines and Toggle fold at caret both use Alt+H");
    table = default_shortcuts();
    // This text is valid, since the empty piece after the last plus sign is ignored. The message
    // therefore concerns the next command, Redo.
    table[ShortcutCommand::undo] = "Ctrl+Q+";
    table[ShortcutCommand::redo] = "Hyper+Q";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(), "Redo: unknown modifier 'Hyper'");
    table = default_shortcuts();
    // Clashes with the untouched default of Save document. That command is named first because its
    // id is lower, although Find next is the one that was changed.
    table[ShortcutCommand::find_next] = "primary+s";
    EXPECT_EQ(normalize_shortcut_preferences(table).error(), "Save document and Find next both use Primary+S");
}

// Only equal chords repeat one another; blank texts unassign and the rest become canonical.
TEST(Shortcuts, ValidationCanonicalisesAndComparesWholeChords) {
    // Ctrl+S and the Primary+S of Save document are accepted together: this check compares the
    // modifiers as stored, even though both read Ctrl+S on Windows. Likewise Shift+F11 does not
    // clash with the plain F11 of full screen mode.
    ShortcutPreferences table = default_shortcuts();
    table[ShortcutCommand::find_next] = "Ctrl+S";
    // Blanks alone become the empty text, which marks the command as unassigned and is not an
    // error.
    table[ShortcutCommand::undo] = "  ";
    table[ShortcutCommand::toggle_distraction_free] = "shift+f11";
    // Starts from the defaults again, so the comparison also proves that the other entries were
    // left alone.
    ShortcutPreferences expected = default_shortcuts();
    expected[ShortcutCommand::find_next] = "Ctrl+S";
    expected[ShortcutCommand::undo] = "";
    expected[ShortcutCommand::toggle_distraction_free] = "Shift+F11";
    const auto normalized = normalize_shortcut_preferences(table);
    ASSERT_TRUE(normalized.has_value()) << normalized.error();
    EXPECT_EQ(*normalized, expected);
}

// Covers tables that did not pass validation: an unreadable chord, a blank one and a clash have to
// give a usable answer here instead of an error.
TEST(Shortcuts, EffectiveChordAndMapperLine) {
    ShortcutPreferences table = default_shortcuts();
    // Unreadable text falls back to the command's default, hence Primary+Z below, whereas the
    // blank text of redo is respected as a deliberate "no shortcut".
    table[ShortcutCommand::undo] = "Ctrl+Nope";
    table[ShortcutCommand::redo] = " ";
    table[ShortcutCommand::cut] = "alt+x";
    table[ShortcutCommand::copy] = "ALT+X";
    EXPECT_EQ(shortcut_to_string(effective_shortcut(table, ShortcutCommand::undo).value()), "Primary+Z");
    EXPECT_FALSE(effective_shortcut(table, ShortcutCommand::redo).has_value());
    // The number is a command id: 9 is redo, which was blanked above.
    EXPECT_EQ(shortcut_status_text(table, 9), "This command is currently unassigned.");
    // Id 10 is cut. Its "alt+x" and the "ALT+X" of copy are the same chord once parsed, and only
    // the other command is named.
    EXPECT_EQ(shortcut_status_text(table, 10), "Conflicts with: Copy");
    // An id past the end is taken as the last one, 51, which has no default chord and therefore
    // reads as unassigned.
    EXPECT_EQ(shortcut_status_text(table, 999), "This command is currently unassigned.");  // the last id
    EXPECT_EQ(shortcut_status_text(table, 0), "No shortcut conflicts for this item.  Current binding: Primary+N");
    // The caller passes only the letter; the modifiers are fixed.
    EXPECT_EQ(reserved_macro_chord_text('R'), "Ctrl+Shift+R");
}

// Checks a chord typed for a macro or an external command against the built-in commands, the
// reserved macro chords, the saved macros and the saved commands.
TEST(Shortcuts, ConflictCheckForMacrosAndCommands) {
    Settings settings = default_settings();
    // One macro stored with Primary and one command stored with Ctrl, so that the cases can type
    // the opposite modifier for each.
    settings.saved_macros = {NamedMacro{"Build", "Primary+Alt+B", {}}};
    settings.external_commands = {ExternalCommand{"Run", "Ctrl+F9"}};
    struct Case {
        std::string_view text;
        // Leaves one macro out of the comparison, so that a macro being edited may keep its own
        // chord. The name is matched without regard to case: "build" finds Build.
        std::optional<std::string_view> skip_macro;
        // The same exemption for an external command, given by its index; 0 is the first command,
        // which is different from giving no index.
        std::optional<std::size_t> skip_command;
        std::string_view stored;  // empty: refused with `message`
        std::string_view message;
    };
    // Unlike the validation of the command table, this check treats Primary and Ctrl as equal:
    // "ctrl+s" meets the Primary+S of Save document, and "Primary+F9" meets the stored Ctrl+F9. An
    // accepted chord still keeps the modifier that was typed, so Ctrl+Q is not rewritten to
    // Primary+Q.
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
        // The bindings are gathered from the settings for each case, and the check returns either
        // the canonical text to store or the message to show.
        const auto result = check_shortcut_conflict(chord_bindings(settings), c.text, c.skip_macro, c.skip_command);
        // The message decides the expected outcome, not `stored`: the blank text of the first case
        // is accepted and stored as an empty string.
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
