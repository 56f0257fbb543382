// From file text to the record in use: the version check, both migrations and every
// normalisation rule at and beyond its limits, each case one settings text.
#include "quillmark/settings/settings_load.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {
namespace {

// Parses the text and hands back the settings. On an error it records a failure that quotes the
// text and the error message, then returns a value-initialised Settings, so the calling test goes
// on to its next case instead of stopping.
Settings load_ok(std::string_view text) {
    auto settings = parse_settings_json(text);
    EXPECT_TRUE(settings.has_value()) << text << " gave: " << (settings ? "" : settings_error_text(settings.error()));
    return settings ? *settings : Settings{};
}

// The count is in pieces, not bytes. "é" takes two bytes in UTF-8, so repeat("é", 300) is 600
// bytes long but 300 characters, which lets a case tell a limit in characters from a limit in
// bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Pins the exact message for each error kind used here. Version 67 is the first one refused,
// because 66 is the version in use.
TEST(SettingsLoad, ErrorTexts) {
    const auto newer = parse_settings_json(R"({"version": 67})");
    ASSERT_FALSE(newer.has_value());
    EXPECT_EQ(settings_error_text(newer.error()), "settings version 67 is newer than this Quillmark build supports");
    const auto broken = parse_settings_json("{");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(settings_error_text(broken.error()),
              "settings contain invalid JSON: EOF while parsing an object at line 1 column 1");
    EXPECT_EQ(settings_error_text(SettingsError{SettingsError::Kind::io, "denied"}),
              "could not read or write settings: denied");
    // None of these is exactly one JSON value: nothing at all, blanks alone, a byte order mark in
    // front of an object, and two objects in a row. Each has to come back as a json error, not as
    // defaults.
    for (const std::string_view text : {"", "  \n", "\xEF\xBB\xBF{}", "{} {}"}) {
        const auto result = parse_settings_json(text);
        // This has to be the stopping form of the check, since error() may not be read from a
        // result that holds a value.
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().kind, SettingsError::Kind::json) << text;
    }
    // A file that holds nothing but the current version gives the full defaults, so a missing
    // section is not an error.
    EXPECT_EQ(load_ok(R"({"version": 66})"), default_settings());
    // The returned record carries the current version rather than the one in the file: 3 goes in,
    // 66 comes out.
    EXPECT_EQ(load_ok(R"({"version": 3})").version, 66u);
}

// Each row gives a file version on one side of a migration's limit and the values expected after
// loading. The indentation step is probed at 41 and 42, the Save As step at 30 and 31.
TEST(SettingsLoad, Migrations) {
    struct Case {
        std::string_view text;
        AutoIndentMode mode;
        bool auto_indent;
        std::string_view save_as;
        // Says whether mode and auto_indent are compared for this row. In the shortcut rows it is
        // false, and the two values there are fillers that say nothing about what loading gives.
        bool defaults_elsewhere;
    };
    const Case cases[] = {
        // ≤ 41: the mode comes from the editor flag, whatever the file's indentation says.
        {R"({"version": 41, "editor": {"auto_indent": false}, "indentation": {"auto_indent_mode": "basic"}})",
         AutoIndentMode::none, false, "Primary+Alt+S", true},
        {R"({"version": 41, "editor": {"auto_indent": true}, "indentation": {"auto_indent_mode": "none"}})",
         AutoIndentMode::advanced, true, "Primary+Alt+S", true},
        // 42 keeps the stored mode; the flag follows it.
        {R"({"version": 42, "editor": {"auto_indent": false}, "indentation": {"auto_indent_mode": "basic"}})",
         AutoIndentMode::basic, true, "Primary+Alt+S", true},
        {R"({"version": 42, "editor": {"auto_indent": true}, "indentation": {"auto_indent_mode": "none"}})",
         AutoIndentMode::none, false, "Primary+Alt+S", true},
        // No version: read as 66, no migration.
        {R"({"editor": {"auto_indent": false}})", AutoIndentMode::advanced, true, "Primary+Alt+S", true},
        // ≤ 30: the old Save As chord moves away from Save All.
        {R"({"version": 30, "shortcuts": {"save_document_as": "Primary+Shift+S"}})", AutoIndentMode::none, false,
         "Primary+Alt+S", false},
        // 31: it stays and collides with Save All's default, so the whole table is the defaults again.
        {R"({"version": 31, "shortcuts": {"save_document_as": "Primary+Shift+S"}})", AutoIndentMode::none, false,
         "Primary+Alt+S", false},
        // Only the exact text migrates.
        {R"({"version": 30, "shortcuts": {"save_document_as": "primary+shift+s", "save_all_documents": ""}})",
         AutoIndentMode::none, false, "Primary+Shift+S", false},
    };
    for (const auto& c : cases) {
        const Settings settings = load_ok(c.text);
        EXPECT_EQ(settings.version, 66u) << c.text;
        // The mode and the flag are checked together because they must agree after loading: none
        // goes with false, and basic or advanced with true.
        if (c.defaults_elsewhere) {
            EXPECT_EQ(settings.indentation.auto_indent_mode, c.mode) << c.text;
            EXPECT_EQ(settings.editor.auto_indent, c.auto_indent) << c.text;
        }
        // Compared for every row. In the last one the lower-case chord escapes the migration but
        // is still rewritten in canonical form, giving "Primary+Shift+S". Its empty
        // save_all_documents frees that chord; without it the two commands would collide and the
        // table would fall back to the defaults.
        EXPECT_EQ(settings.shortcuts[ShortcutCommand::save_document_as], c.save_as) << c.text;
    }
}

// Each case loads one text and asks a predicate about the fields it touches. A failure prints the
// text, not the field, so a case is best kept to closely related settings.
TEST(SettingsLoad, NormalisationBoundaries) {
    struct Case {
        // An owning string, unlike the views in the other tables, because some texts are put
        // together at run time with repeat and a view would outlive the temporary it points to.
        std::string text;
        std::function<bool(const Settings&)> holds;
    };
    // Not every rule clamps to the nearest limit. Panel 3 becomes 0 although 2 is accepted, and an
    // excluded_folders text of 2048 characters is replaced by ".git" instead of being cut, while
    // an empty one stays empty.
    const Case cases[] = {
        {R"({"interface": {"max_tab_label_chars": 0, "left_dock_width": 100, "right_dock_width": 9999, "bottom_dock_height": 149}})",
         [](const Settings& s) {
             // With the next case this covers both ends of each range: labels 8 to 128, left dock
             // 240 to 520, right dock 260 to 600, bottom dock 150 to 520. Here 149 is one below
             // its limit and gives 150.
             return s.interface.max_tab_label_chars == 8 && s.interface.left_dock_width == 240 &&
                    s.interface.right_dock_width == 600 && s.interface.bottom_dock_height == 150;
         }},
        {R"({"interface": {"max_tab_label_chars": 129, "left_dock_width": 521, "right_dock_width": 259, "bottom_dock_height": 521}})",
         [](const Settings& s) {
             // Values one step outside come back to the limit itself: 129 gives 128, 521 gives 520
             // and 259 gives 260.
             return s.interface.max_tab_label_chars == 128 && s.interface.left_dock_width == 520 &&
                    s.interface.right_dock_width == 260 && s.interface.bottom_dock_height == 520;
         }},
        {R"({"editor": {"font_size": 9, "tab_width": 3}})",
         [](const Settings& s) { return s.editor.font_size == 10 && s.editor.tab_width == 4; }},
        {R"({"editor": {"font_size": 33, "tab_width": 8}})",
         [](const Settings& s) { return s.editor.font_size == 32 && s.editor.tab_width == 8; }},
        {R"({"recent_file_history": {"max_files": 31}, "recent_files": ["a"]})",
         [](const Settings& s) { return s.recent_file_history.max_files == 30 && s.recent_files.size() == 1; }},
        {R"({"recent_file_history": {"max_files": 0}, "recent_files": ["a", "b"]})",
         [](const Settings& s) { return s.recent_files.empty(); }},
        {R"({"recent_file_history": {"max_files": 2}, "pinned_recent_files": ["C:\\Work\\A.txt"], "recent_files": ["c:/work/a.TXT", "\\\\?\\C:\\work\\b.txt", "C:\\WORK\\B.txt", "d", "e"]})",
         [](const Settings& s) {
             return s.recent_files == std::vector<std::filesystem::path>{"\\\\?\\C:\\work\\b.txt", "d"};
         }},
        {R"({"language": {"disabled_languages": ["plain-text", "python", "user-defined"]}})",
         [](const Settings& s) { return s.language.disabled_languages == std::set{LanguageId::python}; }},
        {R"({"indentation": {"overrides": {"user-defined": {}, "markdown": {"tab_width": 3}}}})",
         [](const Settings& s) {
             // The user-defined entry is removed from the map, while the markdown one stays with
             // its tab width raised from 3 to 4.
             return s.indentation.overrides.size() == 1 &&
                    s.indentation.overrides.at(LanguageId::markdown).tab_width == 4;
         }},
        {R"({"searching": {"auto_check_in_selection_chars": 0, "max_fill_selection_chars": 5000}})",
         [](const Settings& s) {
             return s.searching.auto_check_in_selection_chars == 1 && s.searching.max_fill_selection_chars == 2047;
         }},
        {R"({"backup": {"snapshot_interval_seconds": 0, "custom_backup_directory": ""}})",
         [](const Settings& s) {
             // An empty directory text is turned into no directory at all, and an interval of 0 is
             // raised to 1.
             return s.backup.snapshot_interval_seconds == 1 && !s.backup.custom_backup_directory;
         }},
        {R"({"backup": {"snapshot_interval_seconds": 61, "custom_backup_directory": "  "}})",
         [](const Settings& s) {
             // Blanks are not trimmed here: a directory of two spaces counts as a path, unlike the
             // empty text in the case before.
             return s.backup.snapshot_interval_seconds == 60 &&
                    s.backup.custom_backup_directory == std::filesystem::path("  ");
         }},
        {R"({"new_document": {"language": "user-defined"}})",
         [](const Settings& s) { return s.new_document.language == LanguageId::plain_text; }},
        {R"({"default_directory": {"mode": "fixed", "directory": ""}})",
         [](const Settings& s) { return s.default_directory == DefaultDirectoryPreferences{}; }},
        {R"({"default_directory": {"mode": "remember_last_used", "directory": null}})",
         [](const Settings& s) { return s.default_directory.mode == DefaultDirectoryMode::remember_last_used; }},
        {R"({"automatic_completion": {"minimum_prefix_length": 0}})",
         [](const Settings& s) { return s.automatic_completion.minimum_prefix_length == 1; }},
        {R"({"automatic_completion": {"minimum_prefix_length": 12}})",
         [](const Settings& s) { return s.automatic_completion.minimum_prefix_length == 9; }},
        {R"({"auto_insert": {"custom_pairs": [{"open": "<", "close": null}, {"open": "«", "close": "»"}, {"open": "«", "close": "›"}]}})",
         [](const Settings& s) {
             // Pairs are reset in place, not removed, so the index of each one holds. The first
             // has no closing character and the third repeats the opening character of the second;
             // both become blank pairs.
             const auto& p = s.auto_insert.custom_pairs;
             return p[0] == CustomAutoInsertPair{} && p[1] == CustomAutoInsertPair{U'«', U'»'} &&
                    p[2] == CustomAutoInsertPair{};
         }},
        {R"({"print": {"margin_top_mm": 0, "margin_left_mm": 200, "font_size_pt": 30, "tab_width": 0, "footer": ")" +
             repeat("é", 300) + R"("}})",
         [](const Settings& s) {
             // The footer limit counts characters: of 300 "é", 256 stay, which is 512 bytes.
             // Cutting by bytes would leave 128.
             return s.print.margin_top_mm == 5 && s.print.margin_left_mm == 75 && s.print.font_size_pt == 24 &&
                    s.print.tab_width == 4 && s.print.footer == repeat("é", 256);
         }},
        {R"({"disabled_plugin_ids": ["good.id", "Bad", "", "good.id", "9x", "a-b_c"]})",
         [](const Settings& s) {
             // The upper-case id, the empty one, the one that starts with a digit and the second
             // "good.id" are dropped; the rest keep their order.
             return s.disabled_plugin_ids == std::vector<std::string>{"good.id", "a-b_c"};
         }},
        {R"({"url": {"custom_schemes": [" Jira:// ", "jira", "mailto", "1abc", "ob sidian", "x:y", "vscode", "FTP://"]}})",
         [](const Settings& s) {
             return s.url.custom_schemes == std::vector<std::string>{"jira:", "vscode:"};
         }},
        {R"({"date_time": {"short_format": "   ", "long_format": ")" + repeat("x", 200) +
             R"(", "custom_format": " %H:%M "}})",
         [](const Settings& s) {
             // A blank format goes back to its default, an overlong one is cut to 128 characters,
             // and one with some content keeps its outer blanks.
             return s.date_time.short_format == "%Y-%m-%d %H:%M" && s.date_time.long_format == repeat("x", 128) &&
                    s.date_time.custom_format == " %H:%M ";
         }},
        {R"({"delimiter": {"additional_word_characters": "_-_$\t", "open": "\u0007", "close": "]"}})",
         [](const Settings& s) {
             // The repeated underscore and the tab are removed from the word characters. The
             // delimiters are reset as a pair: "]" would do by itself, but the control character
             // given for open sends both back to the round brackets.
             return s.delimiter.additional_word_characters == "_-$" && s.delimiter.open == U'(' &&
                    s.delimiter.close == U')';
         }},
        {R"({"performance": {"large_file_size_mib": 0}})",
         [](const Settings& s) { return s.performance.large_file_size_mib == 1; }},
        {R"({"performance": {"large_file_size_mib": 4096}})",
         [](const Settings& s) { return s.performance.large_file_size_mib == 2046; }},
        {R"({"selection_actions": {"search_url_template": "HTTPS://x/?q={query}"}})",
         [](const Settings& s) { return s.selection_actions.search_url_template == default_search_url_template(); }},
        {R"({"selection_actions": {"search_url_template": " https://x/?q={query} "}})",
         [](const Settings& s) { return s.selection_actions.search_url_template == " https://x/?q={query} "; }},
        {R"({"search_transparency": {"alpha": 5}})",
         [](const Settings& s) { return s.search_transparency.alpha == 20; }},
        {R"({"search_transparency": {"alpha": 250}})",
         [](const Settings& s) { return s.search_transparency.alpha == 200; }},
        {R"({"search_history": {"find": ["a", "", "a", "b"], "replace": ["", "", "x"]}})",
         [](const Settings& s) {
             // The lists differ on empty text: it is dropped from find but kept once in replace,
             // where replacing with nothing is a meaningful entry.
             return s.search_history.find == std::vector<std::string>{"a", "b"} &&
                    s.search_history.replace == std::vector<std::string>{"", "x"};
         }},
        {R"({"file_search": {"excluded_folders": ")" + repeat("x", 2048) + R"("}})",
         [](const Settings& s) { return s.file_search.excluded_folders == ".git"; }},
        {R"({"file_search": {"excluded_folders": ""}})",
         [](const Settings& s) { return s.file_search.excluded_folders.empty(); }},
        {R"({"editor_context_menu": {"items": ["separator", "copy", "separator", "separator", "paste", "copy", "separator"]}})",
         [](const Settings& s) {
             using I = ContextMenuItemKind;
             // Separators at either end go, a run of them becomes one, and the second copy is
             // dropped. The separator that ends up last after that removal goes too.
             return s.editor_context_menu.items == std::vector<I>{I::copy, I::separator, I::paste};
         }},
        {R"({"styles": {"overrides": [{"language": "python", "category": "strings", "style": {"bold": true}}, {"language": "plain-text", "style": {"italic": false}}, {"language": "rust", "category": "types"}, {"language": "python", "category": "comments", "style": {"font_size": 14}}, {"language": "python", "category": "strings", "style": {"underline": true}, "font_family": "  Fira  "}]}})",
         [](const Settings& s) {
             const auto& o = s.styles.overrides;
             // Five entries become three. The rust one sets nothing and goes, while italic false
             // counts as a setting and stays. The later python strings entry replaces the earlier
             // one whole, so bold is unset instead of merged with underline. A font size inside
             // the style moves up to the entry, and the font family is trimmed.
             return o.size() == 3 && o[0].language == LanguageId::plain_text &&
                    o[1].category == SyntaxCategory::comments && o[1].font_size == 14 && !o[1].style.font_size &&
                    o[2].category == SyntaxCategory::strings && o[2].style.underline == true && !o[2].style.bold &&
                    o[2].font_family == "Fira";
         }},
        {R"({"remote_sftp_profiles": [{"name": " ", "host": "h", "port": 22, "username": "u", "root": "/", "authentication": "agent"}, {"name": "ok", "host": "h", "port": 22, "username": "u", "root": "/", "authentication": "password"}, {"name": "p0", "host": "h", "port": 0, "username": "u", "root": "/", "authentication": "agent"}]})",
         [](const Settings& s) {
             // One bad profile does not cost the others: the blank name and port 0 are dropped,
             // and the valid profile between them stays.
             return s.remote_sftp_profiles.size() == 1 && s.remote_sftp_profiles[0].name == "ok";
         }},
        {R"({"workspace_tree": {"roots": [{"root": "C:\\a", "expanded": ["src/b", "src/a", "src/a", "/abs", "x/../y", ""]}, {"root": "work"}, {"root": "C:\\a", "expanded": ["q"]}], "selected": {"root": "C:\\zzz", "relative_path": "a\\b"}}})",
         [](const Settings& s) {
             // The relative root "work" is dropped. When a root is listed twice, the later entry's
             // expanded list replaces the earlier one, so "q" stands alone. The selection names a
             // root that is not in the list and is cleared.
             return s.workspace_tree.roots.size() == 1 &&
                    s.workspace_tree.roots[0].expanded == std::vector<std::string>{"q"} && !s.workspace_tree.selected;
         }},
        {R"({"session_extensions": {"session": [".QMSession", "bak", "BAK"], "project_workspace": ["bak", "xml"]}})",
         [](const Settings& s) {
             // Extensions lose their leading dot and are lower-cased before comparison, so "bak"
             // and "BAK" are one. The session list has first claim: "bak" is taken out of the
             // workspace list, which then gets its missing "workspace" added.
             return s.session_extensions.session == std::vector<std::string>{"qmsession", "bak"} &&
                    s.session_extensions.project_workspace == std::vector<std::string>{"xml", "workspace"};
         }},
        {R"({"session_extensions": {"session": ["workspace"], "project_workspace": ["qmsession", "rs"]}})",
         [](const Settings& s) {
             // Each list's own extensions cannot be claimed by the other. With "workspace"
             // refused, the session list is empty and falls back to "qmsession"; "rs" stays, and
             // both missing workspace extensions are added after it.
             return s.session_extensions.session == std::vector<std::string>{"qmsession"} &&
                    s.session_extensions.project_workspace == std::vector<std::string>{"rs", "workspace", "xml"};
         }},
        {R"({"active_project_panel": 3})", [](const Settings& s) { return s.active_project_panel == 0; }},
        {R"({"active_project_panel": 2})", [](const Settings& s) { return s.active_project_panel == 2; }},
    };
    for (const auto& c : cases) {
        const Settings settings = load_ok(c.text);
        EXPECT_TRUE(c.holds(settings)) << c.text;
        // Normalising again changes nothing.
        Settings again = settings;
        // Works in place on a copy, with the loaded record kept for comparison. A rule whose
        // result another rule would change again shows up here.
        normalize_settings(again);
        EXPECT_EQ(first_settings_difference(again, settings), std::nullopt) << c.text;
    }
}

// The shortcut table is canonicalised on load; one chord that does not parse, or that an earlier
// command holds already, makes every command take its default chord again.
TEST(SettingsLoad, ShortcutTableIsCanonicalOrWhollyDefault) {
    using C = ShortcutCommand;
    struct Case {
        std::string_view text;
        std::vector<std::pair<ShortcutCommand, std::string_view>> expected;  // beyond the defaults
    };
    // Several rows set redo to "Alt+R" next to a bad chord and expect nothing beyond the defaults,
    // which shows that valid changes are lost too. In the version 30 row it survives, since the
    // migration moves Save As off Save All's chord before collisions are looked for. A blank chord
    // is valid and leaves the command without one. In the array form, chords go to commands by
    // position.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"shortcuts": {"undo": "Alt+Shift+Z"}})", {{C::undo, "Alt+Shift+Z"}}},
        {R"({"shortcuts": {"undo": "  ", "redo": "alt+shift+y"}})", {{C::undo, ""}, {C::redo, "Alt+Shift+Y"}}},
        // Primary and Ctrl are different chords in the table.
        {R"({"shortcuts": {"find_next": "Ctrl+S"}})", {{C::find_next, "Ctrl+S"}}},
        {R"({"shortcuts": {"new_document": "Primary+N", "open_document": "Primary+N", "redo": "Alt+R"}})", {}},
        {R"({"shortcuts": {"redo": "Alt+R", "undo": "Ctrl+Nope"}})", {}},
        {R"({"shortcuts": {"insert_date_time_short": "Primary+N", "redo": "Alt+R"}})", {}},
        {R"({"version": 30, "shortcuts": {"save_document_as": "Primary+Shift+S", "redo": "Alt+R"}})",
         {{C::redo, "Alt+R"}}},
        {R"({"shortcuts": ["Alt+N", "", "Primary+S"]})", {{C::new_document, "Alt+N"}, {C::open_document, ""}}},
    };
    for (const auto& c : cases) {
        // The expected table is the defaults with the row's changes laid over it, and the whole
        // table is compared, so an unexpected change to another command fails as well.
        ShortcutPreferences expected = default_shortcuts();
        for (const auto& [command, text] : c.expected) expected[command] = text;
        EXPECT_EQ(load_ok(c.text).shortcuts, expected) << c.text;
    }
}

// Builds lists longer than their limits and loads them in one text, so that cutting one list is
// checked beside the others.
TEST(SettingsLoad, ListsOfOtherSubsystemsAreBounded) {
    std::string macros;
    // The doubled braces come out of fmt as single ones, and the comma goes before each element
    // but the first, as JSON allows none at the end.
    for (int i = 0; i < 200; ++i)
        macros +=
            fmt::format(R"({}{{"name": "m{}", "steps": [{{"kind": "key", "value": "text:a"}}]}})", i ? "," : "", i);
    std::string commands;
    for (int i = 0; i < 40; ++i) commands += fmt::format(R"({}{{"name": "c{}", "program": "p"}})", i ? "," : "", i);
    std::string profiles;
    // Profiles are written here as arrays, with values matched to fields by position; the null
    // holds the place of a field left unset.
    for (int i = 0; i < 40; ++i)
        profiles += fmt::format(R"({}["s{}", "h", 22, "u", "/", null, "agent"])", i ? "," : "", i);
    std::string steps;
    // Step 0 is the blank key step and the 10000 after it are valid commands. The order of the two
    // rules therefore shows in the count: cutting first leaves 9999 valid steps, while removing
    // the blank one first would leave 10000.
    for (int i = 0; i < 10001; ++i)
        steps += i ? R"(,{"kind": "command", "command": "undo"})" : R"({"kind": "key", "value": "  "})";
    const Settings s = load_ok(fmt::format(
        R"({{"saved_macros": [{}], "external_commands": [{}], "remote_sftp_profiles": [{}], "last_macro": {{"steps": [{}]}}}})",
        macros, commands, profiles, steps));
    EXPECT_EQ(s.saved_macros.size(), 128u);
    EXPECT_EQ(s.external_commands.size(), 32u);
    EXPECT_EQ(s.remote_sftp_profiles.size(), 32u);
    // The limit keeps the front of the list: of s0 to s39, the last one left is s31.
    EXPECT_EQ(s.remote_sftp_profiles.back().name, "s31");
    EXPECT_EQ(s.last_macro.steps.size(), 9999u);  // cut to 10000, then the blank key step removed
}

}  // namespace
}  // namespace quillmark
