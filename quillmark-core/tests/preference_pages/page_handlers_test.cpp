// The handlers of pages 12 to 23 through the page tables and a recording engine: the steps each
// variant runs, indentation profiles, the typed fields and their refusals, and writes that were
// refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "preference_spy.hpp"
#include "quillmark/settings/settings_json.hpp"

namespace quillmark {
namespace {

using testing::Events;
using testing::Spy;

// The page table, the lookup by index and the title list have to agree on count and order.
TEST(LaterPreferencePages, EveryPageIsBuiltWithItsTitle) {
    // This stops the test on a mismatch, since the loop below uses the count as the bound for both
    // lookups.
    ASSERT_EQ(preference_pages().size(), preference_page_count);
    for (std::uint8_t index = 0; index < preference_page_count; ++index) {
        // The lookup returns a pointer that can be null; the check after it has to be fatal,
        // because the title is read through that pointer on the next line.
        const PreferencePage* page = find_preference_page(index);
        ASSERT_NE(page, nullptr) << int{index};
        EXPECT_EQ(page->title, preference_page_titles()[index]);
    }
}

// Every page shows its fixed labels and notes, each on the page it belongs to.
TEST(LaterPreferencePages, EveryPageShowsItsFixedTexts) {
    // Each pair is a page index and the exact text of a note. The same text can stand on two
    // pages, as "Tab width:" does on 3 and 14, so the page is part of what is checked.
    const std::vector<std::pair<std::uint8_t, const char*>> texts = {
        {3, "Tab width:"},
        {6, "Line-number width"},
        {6, "Fixed width prevents jitter in small documents and still expands beyond 9,999 lines."},
        {6, "Current-line indicator"},
        {6, "Background and frame colors follow the active light or dark theme."},
        {2,
         "Truncation changes only the tab presentation; hover a tab for its full title, path, and untitled "
         "creation time."},
        {11, "Available items (clear a language to hide it from the menu):"},
        {11, "Hidden languages are still detected when files open; this setting only declutters the Language menu."},
        {12, "Choose a language; language profiles inherit Default until changed:"},
        {12, "Indent using:"},
        {12, "Indent size:"},
        {13,
         "Selecting text highlights its other matches in the active document. The selected occurrence keeps the "
         "normal selection color."},
        {14, "Paper:"},
        {14, "Orientation:"},
        {14, "Margins (all sides):"},
        {14, "Font size:"},
        {14, "Tab width:"},
        {15, "Maximum selection characters to fill:"},
        {15, "Minimum selection characters to auto-check In selection:"},
        {16, "Back up edited text every:"},
        {16, "Recovery snapshots are removed after a clean exit and restored after an interrupted session."},
        {16, "Simple replaces <filename>.bak. Verbose keeps timestamped backup copies."},
        {17, "From:"},
        {17, "Suggest after:"},
        {18,
         "Launch-mode changes take effect after restarting Quillmark. File launches in mono-instance mode are "
         "routed to the existing window."},
        {18, "Carry the open/closed state of supported panels into newly launched windows:"},
        {19, "(don't choose it unless you know what you're doing)"},
        {19, "Double-clicking joins letters, numbers, underscore, and the characters entered above."},
        {20, "Define Large File Size:"},
        {20, "Restrictions are evaluated from UTF-8 document bytes."},
        {20, "Reopen an already loaded large file to change its syntax-highlighting policy."},
        {7, "These choices apply to the next untitled document."},
        {10,
         "Runtime extension preferences control Quillmark dialogs and routing. Installer associations are a "
         "separate, static operating-system contract."},
        {10, "Documents: registered as files Quillmark can open"},
        {10, "Session extensions (first is preferred when saving)"},
        {10, "Project Panel workspace XML extensions (not folders opened with --workspace)"},
        {10,
         "Use comma, semicolon, or whitespace separators. Leading dots are optional; multi-dot extensions are "
         "supported."},
        {10,
         "The MSI registers .qmsession per user. Custom extensions can be chosen manually in Windows Default "
         "Apps."},
        {21, "A custom profile becomes active after restart. Offline fallback settings are read-only."},
        {23,
         "Silent updates never overwrite a document that has unsaved editor changes. Monitoring reloads always "
         "reset volatile history."},
        {23, "Explicit Exit always runs unsaved-document protection and ignores close-to-tray."},
    };
    // For each text the items of its page are searched for one that is a note with exactly this
    // wording. A control with the same label would not count.
    for (const auto& [index, text] : texts) {
        const PreferencePage* page = find_preference_page(index);
        ASSERT_NE(page, nullptr);
        // It starts false for each text and stays true once a note matches, so the place of the
        // note on the page does not matter.
        bool shown = false;
        for (const PreferenceItem* item : page_items(*page))
            shown = shown || (item->kind == PreferenceItemKind::note && item->text == text);
        EXPECT_TRUE(shown) << int{index} << ": " << text;
    }
}

// Every control of every page, clicked once from the default settings, posts its own status text,
// with " (already selected)" where its compared group stays as it was.
TEST(PreferenceTables, EveryControlPostsItsStatusText) {
    // `label` is how the control is found on its page, and `status` is the whole text expected in
    // the status bar after one click.
    struct Row {
        std::uint8_t page;
        const char* label;
        const char* status;
    };
    // Where a group is compared with the stored value, clicking the default adds the suffix;
    // groups that are not compared post the plain text even for a default. On page 15 the labels
    // 256 and 1024 stand in two groups, and the expected text shows that the click reaches the
    // fill limit. "Deutsch" answers "Bereit", in the language just chosen.
    const std::vector<Row> rows = {
        {0, "English", "Ready"},
        {0, "Deutsch", "Bereit"},
        {0, "\u2212", "Editor font size decreased"},
        {0, "+", "Editor font size increased"},
        {0, "Reset editor preferences", "Editor preferences reset (already selected)"},
        {1, "Show toolbar", "Toolbar visibility toggled"},
        {1, "Show status bar", "Status bar visibility toggled"},
        {1, "Restore toolbar defaults", "Toolbar defaults restored (already selected)"},
        {2, "Show tab bar", "Tab bar visibility toggled"},
        {2, "Show close button on each tab", "Tab close buttons toggled"},
        {2, "Reduce tab bar height", "Reduced tab bar toggled"},
        {2, "Close document on double-click", "Double-click tab closing toggled"},
        {2, "Use first line for untitled tab names", "Untitled tab naming toggled"},
        {2, "\u2212", "Maximum tab label length decreased"},
        {2, "+", "Maximum tab label length increased"},
        {2, "Restore tab bar defaults", "Tab bar defaults restored (already selected)"},
        {3, "Auto-indent on Enter", "Automatic indentation toggled"},
        {3, "Use tabs", "New indentation set to tabs (already selected)"},
        {3, "Use spaces", "New indentation set to spaces"},
        {3, "2", "Tab width set to 2"},
        {3, "4", "Tab width set to 4 (already selected)"},
        {3, "8", "Tab width set to 8"},
        {4, "Word wrap", "Word wrap toggled"},
        {4, "Space and tab symbols", "Whitespace symbols toggled"},
        {4, "End-of-line symbols", "End-of-line symbols toggled"},
        {4, "Restore Editing 2 defaults", "Editing 2 defaults restored (already selected)"},
        {5, "Light mode", "Light theme enabled (already selected)"},
        {5, "Dark mode", "Dark theme enabled"},
        {5, "Restore light mode", "Default color mode restored (already selected)"},
        {6, "Display line numbers", "Line number margin toggled"},
        {6, "Automatic", "Automatic line-number width selected (already selected)"},
        {6, "Fixed (minimum 4 digits)", "Fixed line-number width selected"},
        {6, "None", "Current-line indicator disabled"},
        {6, "Background", "Current-line background selected (already selected)"},
        {6, "Frame", "Framed current line selected"},
        {6, "Show indent guides", "Indent guides toggled"},
        {6, "Show wrap continuation symbols", "Wrap symbols toggled"},
        {6, "Restore margin and guide defaults", "Margin and guide defaults restored (already selected)"},
        {7, "Windows (CRLF)", "New documents will use Windows line endings (already selected)"},
        {7, "Unix (LF)", "New documents will use Unix line endings"},
        {7, "Classic Mac (CR)", "New documents will use classic Mac line endings"},
        {7, "UTF-8", "New document encoding set to UTF-8 (already selected)"},
        {7, "UTF-8 BOM", "New document encoding set to UTF-8 BOM"},
        {7, "UTF-16 LE", "New document encoding set to UTF-16 LE"},
        {7, "UTF-16 BE", "New document encoding set to UTF-16 BE"},
        {7, "Windows-1252", "New document encoding set to Windows-1252"},
        {7, "Plain text", "New document language set to plain text (already selected)"},
        {7, "C", "New document language set to C"},
        {7, "C#", "New document language set to C#"},
        {7, "C++", "New document language set to C++"},
        {7, "CSS", "New document language set to CSS"},
        {7, "Go", "New document language set to Go"},
        {7, "HTML", "New document language set to HTML"},
        {7, "Java", "New document language set to Java"},
        {7, "JavaScript", "New document language set to JavaScript"},
        {7, "JSON", "New document language set to JSON"},
        {7, "Python", "New document language set to Python"},
        {7, "Rust", "New document language set to Rust"},
        {7, "TOML", "New document language set to TOML"},
        {7, "TypeScript", "New document language set to TypeScript"},
        {7, "TSX", "New document language set to TSX"},
        {7, "Bash", "New document language set to Bash"},
        {7, "PHP", "New document language set to PHP"},
        {7, "PowerShell", "New document language set to PowerShell"},
        {7, "SQL", "New document language set to SQL"},
        {7, "XML", "New document language set to XML"},
        {7, "YAML", "New document language set to YAML"},
        {7, "Restore new-document defaults", "New-document defaults restored (already selected)"},
        {8, "Follow current document", "File dialogs will follow the current document (already selected)"},
        {8, "Remember last used directory", "File dialogs will remember the operating-system location"},
        {8, "Restore directory defaults", "Default-directory settings restored (already selected)"},
        {9, "Disabled", "Recent-file history disabled"},
        {9, "5", "Recent-file history limited to 5 entries"},
        {9, "10", "Recent-file history limited to 10 entries (already selected)"},
        {9, "20", "Recent-file history limited to 20 entries"},
        {9, "30", "Recent-file history limited to 30 entries"},
        {9, "Show full path", "Recent files show full paths (already selected)"},
        {9, "Show file name only", "Recent files show file names"},
        {9, "Clear unpinned history", "Unpinned recent-file history is already empty; pins were kept"},
        {9, "Restore recent-file defaults", "Recent-file defaults restored (already selected)"},
        {11, "Compact alphabetic submenus", "Compact Language menu enabled (already selected)"},
        {11, "Flat language list", "Flat Language menu enabled"},
        {11, "C", "Language menu availability updated"},
        {11, "C#", "Language menu availability updated"},
        {11, "C++", "Language menu availability updated"},
        {11, "CSS", "Language menu availability updated"},
        {11, "HTML", "Language menu availability updated"},
        {11, "Go", "Language menu availability updated"},
        {11, "Java", "Language menu availability updated"},
        {11, "JavaScript", "Language menu availability updated"},
        {11, "JSON", "Language menu availability updated"},
        {11, "Python", "Language menu availability updated"},
        {11, "Rust", "Language menu availability updated"},
        {11, "TOML", "Language menu availability updated"},
        {11, "TSX", "Language menu availability updated"},
        {11, "TypeScript", "Language menu availability updated"},
        {11, "Bash", "Language menu availability updated"},
        {11, "PHP", "Language menu availability updated"},
        {11, "PowerShell", "Language menu availability updated"},
        {11, "SQL", "Language menu availability updated"},
        {11, "XML", "Language menu availability updated"},
        {11, "YAML", "Language menu availability updated"},
        {11, "Restore language defaults", "Language preferences restored (already selected)"},
        {12, "Tab character", "Indentation set to tab characters (already selected)"},
        {12, "Space character(s)", "Indentation set to spaces"},
        {12, "2", "Indent size set to 2"},
        {12, "4", "Indent size set to 4 (already selected)"},
        {12, "8", "Indent size set to 8"},
        {12, "None", "No auto-indent selected"},
        {12, "Basic", "Basic auto-indent selected"},
        {12, "Advanced", "Advanced auto-indent already selected"},
        {12, "Restore all indentation defaults", "Indentation defaults already selected"},
        {13, "Enable", "Smart highlighting toggled"},
        {13, "Match case", "Smart highlight case matching toggled"},
        {13, "Match whole word only", "Smart highlight whole-word matching toggled"},
        {13, "Restore highlighting defaults", "Highlighting preferences restored"},
        {14, "Print line number", "Print line numbers toggled"},
        {14, "Wrap long lines", "Print line wrapping toggled"},
        {14, "Letter", "Print paper set to Letter"},
        {14, "A4", "Print paper set to A4"},
        {14, "Portrait", "Print orientation set to portrait"},
        {14, "Landscape", "Print orientation set to landscape"},
        {14, "8 mm", "Print margins set to 8 mm"},
        {14, "18 mm", "Print margins set to 18 mm"},
        {14, "25 mm", "Print margins set to 25 mm"},
        {14, "8 pt", "Print font size set to 8 pt"},
        {14, "10 pt", "Print font size set to 10 pt"},
        {14, "12 pt", "Print font size set to 12 pt"},
        {14, "2", "Print tab width set to 2"},
        {14, "4", "Print tab width set to 4"},
        {14, "8", "Print tab width set to 8"},
        {14, "File name + page count", "Standard print header and footer selected"},
        {14, "Full path + page", "Path print header selected"},
        {14, "None", "Print header and footer cleared"},
        {14, "Restore print defaults", "Print preferences restored"},
        {15, "Fill Find field with selected text", "Find selection fill toggled"},
        {15, "Select word under caret when nothing is selected", "Find caret word selection toggled"},
        {15, "256", "Find fill limit set to 256 characters"},
        {15, "1024", "Find fill limit set to 1024 characters"},
        {15, "2047", "Find fill limit set to 2047 characters"},
        {15, "Fill Find in Files directory from active document", "Find in Files directory behavior toggled"},
        {15, "Confirm Replace All in All Opened Documents", "Replace All confirmation toggled"},
        {15, "Search Result window: show only one entry per found line", "Search result line grouping toggled"},
        {15, "Restore searching defaults", "Searching preferences restored"},
        {16, "Enable session snapshot and periodic backup", "Session recovery snapshots toggled"},
        {16, "1 sec", "Recovery interval set to 1 seconds"},
        {16, "7 sec", "Recovery interval set to 7 seconds"},
        {16, "15 sec", "Recovery interval set to 15 seconds"},
        {16, "30 sec", "Recovery interval set to 30 seconds"},
        {16, "60 sec", "Recovery interval set to 60 seconds"},
        {16, "None", "None file backups selected"},
        {16, "Simple backup", "Simple backup file backups selected"},
        {16, "Verbose backup", "Verbose backup file backups selected"},
        {16, "Use document folder", "Backups will be stored beside each document"},
        {17, "Enable auto-completion on each input", "Automatic completion toggled"},
        {17, "Words", "Automatic completion uses document words"},
        {17, "Functions", "Automatic completion uses API functions"},
        {17, "Both", "Automatic completion combines words and API functions"},
        {17, "2 characters", "Automatic completion starts after 2 characters"},
        {17, "3 characters", "Automatic completion starts after 3 characters"},
        {17, "4 characters", "Automatic completion starts after 4 characters"},
        {17, "Parentheses ( )", "Automatic parentheses toggled"},
        {17, "Brackets [ ]", "Automatic brackets toggled"},
        {17, "Braces { }", "Automatic braces toggled"},
        {17, "Single and double quotes", "Automatic quotes toggled"},
        {17, "HTML/XML close tags", "Automatic HTML/XML close tags toggled"},
        {18, "Default (mono-instance)", "Multi-instance mode saved; it takes effect on the next launch"},
        {18, "Always in multi-instance mode", "Multi-instance mode saved; it takes effect on the next launch"},
        {18, "Open session in a new instance (and save session automatically on exit)",
         "Multi-instance mode saved; it takes effect on the next launch"},
        {18, "Reverse short and long commands in the Insert Date/Time menu", "Date/time menu order updated"},
        {18, "Apply", "Date/time insertion formats saved"},
        {18, "Document List", "Panel carryover preference updated"},
        {18, "Folder as Workspace", "Panel carryover preference updated"},
        {18, "Project Panels", "Panel carryover preference updated"},
        {18, "Document Map", "Panel carryover preference updated"},
        {18, "Function List", "Panel carryover preference updated"},
        {19, "Use default word character list as it is", "Delimiter selection preferences saved"},
        {19, "Allow on several lines", "Multiline delimiter selection toggled"},
        {19, "Apply", "Delimiter selection preferences saved"},
        {20, "Enable Large File Restriction (no syntax highlighting)", "Large-file performance preference updated"},
        {20, "Apply", "Large-file threshold saved"},
        {20, "Deactivate Word Wrap globally", "Large-file performance preference updated"},
        {20, "Allow Auto-Completion", "Large-file performance preference updated"},
        {20, "Allow Smart Highlighting", "Large-file performance preference updated"},
        {20, "Allow Brace Match", "Large-file performance preference updated"},
        {20, "Allow URL Clickable Link", "Large-file performance preference updated"},
        {22, "DuckDuckGo", "On Selection search engine saved"},
        {22, "Google", "On Selection search engine saved"},
        {22, "Yahoo!", "On Selection search engine saved"},
        {22, "Stack Overflow", "On Selection search engine saved"},
        {22, "Apply", "On Selection search engine saved"},
        {23, "Disable", "File status auto-detection preference updated"},
        {23, "Enable for current file", "File status auto-detection preference updated"},
        {23, "Enable for all open files", "File status auto-detection preference updated"},
        {23, "Update silently", "Silent external-file updates preference updated"},
        {23, "Scroll to the last line after update", "External-update scrolling preference updated"},
        {23, "Keep reloads in undo history", "Reload history preference updated"},
        {23, "Enable", "Document Switcher preference updated"},
        {23, "Enable MRU behaviour", "Document Switcher ordering preference updated"},
        {23, "Peek on tab", "Tab document peeking preference updated"},
        {23, "Peek on document map", "Document Map peeking preference updated"},
        {23, "Show only filename in title bar", "Title-bar display preference updated"},
        {23, "Enable Save All confirm dialog", "Save All confirmation preference updated"},
        {23, "Minimize to system tray", "Minimize-to-tray preference updated"},
        {23, "Close to system tray", "Close-to-tray preference updated"},
    };
    // A new `Spy` per row keeps the rows independent: clicking "Dark mode" in one row must not
    // change what "Restore light mode" finds in the next.
    for (const Row& row : rows) {
        Spy spy;
        // The typed fields hold the stored values, as when the window opens.
        load_preference_drafts(spy.settings, spy.drafts);
        // The drafts have to be loaded before this click, because the Apply buttons check them:
        // page 20, for one, refuses an empty size field and posts no status at all.
        spy.click(row.page, row.label);
        EXPECT_EQ(spy.status(), row.status) << int{row.page} << ": " << row.label;
        // Only the suffix in parentheses counts here. The page 12 sentences "Advanced auto-indent
        // already selected" and "Indentation defaults already selected" have their own wording, so
        // for those two rows only the text is checked.
        const bool unchanged = std::string_view(row.status).ends_with(" (already selected)");
        // A click that changes nothing must not cause a write either, so the spy's list of written
        // settings has to be empty.
        if (unchanged) EXPECT_TRUE(spy.written.empty()) << int{row.page} << ": " << row.label;
    }
}

// The recording engine logs the name of each step, and whole lists are compared, so a step that is
// missing, extra or out of place fails the test.
TEST(LaterPreferencePages, VariantsRunTheirStepsInOrder) {
    struct Case {
        // `changed` is the log of a first click from the defaults and `again` that of a second
        // click on the same control. `status` belongs to the first click.
        std::uint8_t page;
        const char* label;
        Events changed;
        Events again;
        const char* status;
    };
    // The two lists tell the variants apart. A compared option, such as "No underline", drops to
    // its status, with or without a refocus, when clicked again. Toggles and options that are not
    // compared, such as "A4", run the same steps twice. The place of "highlight" or "recovery"
    // after "persist" is part of the expectation.
    const std::vector<Case> cases = {
        // the Default indentation is the editor variant
        {12,
         "Space character(s)",
         {"theme", "view", "persist", "revision", "trigger", "status", "refocus"},
         {"status", "refocus"},
         "Indentation set to spaces"},
        // auto-indent tells the open editors too; its own "already" sentence
        {12,
         "None",
         {"theme", "view", "persist", "revision", "trigger", "status"},
         {"status"},
         "No auto-indent selected"},
        {13,
         "Match case",
         {"persist", "highlight", "revision", "status"},
         {"persist", "highlight", "revision", "status"},
         "Smart highlight case matching toggled"},
        {14,
         "A4",
         {"persist", "revision", "status", "refocus"},
         {"persist", "revision", "status", "refocus"},
         "Print paper set to A4"},
        {15,
         "2047",
         {"persist", "revision", "status"},
         {"persist", "revision", "status"},
         "Find fill limit set to 2047 characters"},
        {16,
         "60 sec",
         {"persist", "recovery", "revision", "status"},
         {"persist", "recovery", "revision", "status"},
         "Recovery interval set to 60 seconds"},
        {16,
         "Simple backup",
         {"persist", "recovery", "revision", "status"},
         {"persist", "recovery", "revision", "status"},
         "Simple backup file backups selected"},
        {17,
         "Words",
         {"persist", "close popup", "revision", "status", "refocus"},
         {"persist", "close popup", "revision", "status", "refocus"},
         "Automatic completion uses document words"},
        {17,
         "Braces { }",
         {"persist", "revision", "status", "refocus"},
         {"persist", "revision", "status", "refocus"},
         "Automatic braces toggled"},
        {18,
         "Default (mono-instance)",
         {"persist", "revision", "status"},
         {"persist", "revision", "status"},
         "Multi-instance mode saved; it takes effect on the next launch"},
        {18,
         "Function List",
         {"persist", "revision", "status"},
         {"persist", "revision", "status"},
         "Panel carryover preference updated"},
        {19,
         "Allow on several lines",
         {"persist", "revision", "status"},
         {"persist", "revision", "status"},
         "Multiline delimiter selection toggled"},
        {20,
         "Allow Brace Match",
         {"persist", "highlight", "revision", "trigger", "status"},
         {"persist", "highlight", "revision", "trigger", "status"},
         "Large-file performance preference updated"},
        {21,
         "No underline",
         {"links", "persist", "revision", "trigger", "status", "refocus"},
         {"status", "refocus"},
         "Clickable links use a background highlight"},
        {23,
         "Enable for current file",
         {"persist", "revision", "trigger", "status"},
         {"persist", "revision", "trigger", "status"},
         "File status auto-detection preference updated"},
    };
    for (const auto& c : cases) {
        Spy spy;
        spy.click(c.page, c.label);
        // The log holds the steps of the latest click only; otherwise the shorter `again` lists
        // could not match after the second click.
        EXPECT_EQ(spy.events, c.changed) << c.label;
        // The text is checked before the second click, since a compared option answers that one
        // with a different sentence.
        EXPECT_EQ(spy.status(), c.status) << c.label;
        spy.click(c.page, c.label);
        EXPECT_EQ(spy.events, c.again) << c.label << " again";
    }
}

// The steps run on one `Spy`, so each expected map includes what earlier clicks left behind.
// Clicking a language only selects whose profile the next clicks change.
TEST(IndentationPage, LanguageProfilesExistOnlyWhileTheyDifferFromTheDefaults) {
    Spy spy;  // defaults: tab characters, width 4
    // `overrides` is the complete map expected after the click, not just the entry that the click
    // touched.
    struct Step {
        const char* click;
        const char* status;  // empty: the click reports nothing
        std::map<LanguageId, IndentationProfile> overrides;
    };
    // Python gets {2, false} when its width leaves the default 4. Spaces for C store {4, true},
    // with the width taken from the defaults. Going back to tabs makes C equal to the defaults
    // again, so its entry goes. When the default width becomes 8, Python keeps 2, while C has no
    // entry that would hold it at 4.
    const std::vector<Step> steps = {
        {"Python", "", {}},
        {"4", "Indent size set to 4 (already selected)", {}},
        {"2", "Indent size set to 2", {{LanguageId::python, {2, false}}}},
        {"C", "", {{LanguageId::python, {2, false}}}},
        {"Space character(s)",
         "Indentation set to spaces",
         {{LanguageId::c, {4, true}}, {LanguageId::python, {2, false}}}},
        {"Tab character", "Indentation set to tab characters", {{LanguageId::python, {2, false}}}},
        {"Tab character", "Indentation set to tab characters (already selected)", {{LanguageId::python, {2, false}}}},
        // The defaults change; the override keeps both its values.
        {"Default", "", {{LanguageId::python, {2, false}}}},
        {"8", "Indent size set to 8", {{LanguageId::python, {2, false}}}},
    };
    for (const auto& step : steps) {
        // Clicks do not clear the posted texts. Without this line a language click, which posts
        // nothing, would still show the text of the step before.
        spy.statuses.clear();
        spy.click(12, step.click);
        EXPECT_EQ(spy.status(), step.status) << step.click;
        // Comparing the full map also catches an entry left for a language whose values match the
        // defaults.
        EXPECT_EQ(spy.settings.indentation.overrides, step.overrides) << step.click;
    }
    // The width chosen under "Default" is stored as the editor's own tab width, not as one more
    // entry in the map.
    EXPECT_EQ(spy.settings.editor.tab_width, 8);
    // Selecting Python again has to show its own width 2 and leave the new default 8 unmarked.
    spy.click(12, "Python");
    EXPECT_EQ(spy.label(12, "2"), "● 2");
    EXPECT_EQ(spy.label(12, "8"), "○ 8");
    auto json = settings_to_json(spy.settings);
    ASSERT_TRUE(json.has_value());
    // Spaces and line breaks are dropped so that the search below does not depend on how the JSON
    // is laid out.
    std::erase_if(*json, [](char c) { return c == ' ' || c == '\n'; });
    // The pattern includes the brace that closes `overrides`, so it matches only if Python is the
    // single entry. Both fields are stored, even though only the width was ever changed for
    // Python.
    EXPECT_NE(json->find(R"("overrides":{"python":{"tab_width":2,"indent_with_spaces":false}})"), std::string::npos)
        << *json;
}

// The three-way mode is kept beside a plain on/off flag in the editor settings: None clears the
// flag, Basic and Advanced set it.
TEST(IndentationPage, AutoIndentAndRestoreHaveTheirOwnSentencesAndReachTheEditors) {
    Spy spy;
    // A language with its own width comes first, so that the restore below has an override to
    // remove as well as a mode to reset.
    spy.click(12, "Python");
    spy.click(12, "2");
    spy.click(12, "Basic");
    EXPECT_EQ(spy.status(), "Basic auto-indent selected");
    EXPECT_TRUE(spy.settings.editor.auto_indent);
    spy.click(12, "None");
    EXPECT_FALSE(spy.settings.editor.auto_indent);
    // The three clicks that changed a value are "2", "Basic" and "None"; selecting Python pushed
    // nothing.
    EXPECT_EQ(spy.pushed_sizes.size(), 3u);  // the profile and both modes reached the open editors
    // Restore has to undo three things at once: the overrides, the mode and the editor flag that
    // follows the mode.
    spy.click(12, "Restore all indentation defaults");
    EXPECT_EQ(spy.status(), "Indentation preferences restored");
    EXPECT_EQ(spy.events, (Events{"theme", "view", "persist", "revision", "trigger", "status"}));
    EXPECT_TRUE(spy.settings.indentation.overrides.empty());
    EXPECT_EQ(spy.settings.indentation.auto_indent_mode, AutoIndentMode::advanced);
    EXPECT_TRUE(spy.settings.editor.auto_indent);
    // With the defaults in place the second click posts a sentence and stops: no write, and
    // nothing sent to the editors.
    spy.click(12, "Restore all indentation defaults");
    EXPECT_EQ(spy.status(), "Indentation defaults already selected");
    EXPECT_EQ(spy.events, (Events{"status"}));
    // The selected language is a draft, not a setting, so a restore leaves Python selected.
    EXPECT_EQ(spy.drafts.indentation_language, static_cast<std::uint8_t>(LanguageId::python));
}

// The field is read as text, then checked against its range, and only then stored. A refusal
// speaks through the feedback line alone.
TEST(PerformancePage, TheSizeFieldIsCheckedBeforeAnythingIsStored) {
    // `stored` is the setting after the click; 200 is the default and marks the refused rows.
    // `field_after` is the text the field shows afterwards.
    struct Case {
        const char* typed;
        const char* feedback;
        std::uint16_t stored;
        const char* field_after;
    };
    // Text that cannot be read as a number gets this message; a number that can be read but lies
    // outside 1 to 2046 gets the other one.
    const std::string whole = "Enter a whole number from 1 to 2046.";
    const std::string range = "Large-file size must be 1\u20132046 MiB.";
    // Spaces around the number, a plus sign and leading zeros are accepted. 0 and 2047 sit just
    // outside the limits and get the range text. 70000, above the 65535 that 16 bits can hold,
    // gets the whole-number text instead. The rows keep pointers into `whole` and `range`, so both
    // strings have to outlive the loop.
    const std::vector<Case> cases = {
        {" 300 ", "Large-file threshold saved at 300 MiB.", 300, "300"},
        {"+5", "Large-file threshold saved at 5 MiB.", 5, "5"},
        {"+0300", "Large-file threshold saved at 300 MiB.", 300, "300"},
        {"2046", "Large-file threshold saved at 2046 MiB.", 2046, "2046"},
        {"0", range.c_str(), 200, "0"},
        {"2047", range.c_str(), 200, "2047"},
        {"70000", whole.c_str(), 200, "70000"},
        {"-1", whole.c_str(), 200, "-1"},
        {"12 MiB", whole.c_str(), 200, "12 MiB"},
        {"1.5", whole.c_str(), 200, "1.5"},
        {"", whole.c_str(), 200, ""},
        {"+", whole.c_str(), 200, "+"},
    };
    for (const auto& c : cases) {
        Spy spy;
        spy.drafts.large_file_size_text = c.typed;
        spy.click(20, "Apply");
        EXPECT_EQ(spy.drafts.large_file_size_feedback, c.feedback) << c.typed;
        EXPECT_EQ(spy.settings.performance.large_file_size_mib, c.stored) << c.typed;
        // After a save the field shows the plain number, so " 300 " becomes "300". After a refusal
        // it keeps what was typed, ready to be corrected.
        EXPECT_EQ(spy.drafts.large_file_size_text, c.field_after) << c.typed;
        // No accepted row stores 200, so comparing with 200 is enough to tell whether one write is
        // expected or none.
        EXPECT_EQ(spy.written.size(), c.stored != 200 ? 1u : 0u) << c.typed;
        // A refused value leaves the status bar alone; its reason stands next to the field.
        if (c.stored == 200) {
            EXPECT_TRUE(spy.statuses.empty()) << c.typed;
        }
    }
}

// The formats are checked as short, long, custom, and the first bad one is the one reported.
// Nothing is stored unless all three pass.
TEST(MultiInstanceDatePage, FormatsAreCheckedInOrderAndStoredAsTyped) {
    // The first three members are typed into the fields, and `message` is the line shown after
    // Apply.
    struct Case {
        const char* short_format;
        const char* long_format;
        const char* custom_format;
        const char* message;
    };
    // The second row has a bad short and a bad long format and has to name the short one. In the
    // first row the empty custom format would fail too, but the long one is reached first. The
    // last row starts with a space, which has to be stored, not trimmed.
    const std::vector<Case> cases = {
        {"%Y", "%", "", "Long format is invalid: The date/time format contains an invalid or incomplete directive."},
        {"%", "%Q", "", "Short format is invalid: The date/time format contains an invalid or incomplete directive."},
        {"%Y", "%B", "", "Custom format is invalid: The date/time format produced no text."},
        {" %Y", "%A", "%H:%M", "Date/time formats saved."},
    };
    for (const auto& c : cases) {
        Spy spy;
        // The menu order belongs to the same settings group as the formats. It is set here so that
        // the check at the end of the loop shows that Apply replaces the formats and nothing else
        // in the group.
        spy.settings.date_time.reverse_default_order = true;
        spy.drafts.date_time_short_text = c.short_format;
        spy.drafts.date_time_long_text = c.long_format;
        spy.drafts.date_time_custom_text = c.custom_format;
        spy.click(18, "Apply");
        EXPECT_EQ(spy.drafts.date_time_message, c.message);
        // The message decides what the other checks expect: one write and the new format, or no
        // write and the default.
        const bool saved = std::string_view(c.message) == "Date/time formats saved.";
        EXPECT_EQ(spy.written.size(), saved ? 1u : 0u) << c.message;
        // Rows one and three have a valid short format but fail on a later one. The stored short
        // format then has to be the default still, so a partial save would show up here.
        EXPECT_EQ(spy.settings.date_time.short_format, saved ? c.short_format : DateTimePreferences{}.short_format);
        EXPECT_TRUE(spy.settings.date_time.reverse_default_order);
    }
}

// A preview is worked out from the draft each time it is asked for, so it changes before anything
// is applied.
TEST(MultiInstanceDatePage, PreviewsFollowTheDraftsAndResetStoresNothing) {
    Spy spy;
    const PreferencePage& page = *find_preference_page(18);
    // Preview items have no label to search for, so they are collected by kind. Their order on the
    // page is short, long, custom.
    std::vector<const PreferenceItem*> previews;
    for (const PreferenceItem* item : page_items(page))
        if (item->kind == PreferenceItemKind::live_text) previews.push_back(item);
    // The count has to be right before the three are used by index.
    ASSERT_EQ(previews.size(), 3u);
    spy.drafts.date_time_short_text = "%Y";
    spy.drafts.date_time_long_text = "%A, %B %e %I:%M %p";
    spy.drafts.date_time_custom_text = "%Q";
    // The engine formats a fixed moment, the afternoon of 1 May 2024, so the texts can be compared
    // exactly. `%e` pads a one-digit day with a space, which gives the two spaces before the 1 in
    // the next line.
    EXPECT_EQ(previews[0]->live(spy.engine), "Preview: 2024");
    EXPECT_EQ(previews[1]->live(spy.engine), "Preview: Wednesday, May  1 02:03 PM");
    EXPECT_EQ(previews[2]->live(spy.engine),
              "Invalid: The date/time format contains an invalid or incomplete directive");
    // Reset only fills the fields and the message; the stored formats change with a later Apply,
    // so no write may be recorded.
    spy.click(18, "Reset defaults");
    EXPECT_EQ(spy.drafts.date_time_short_text, "%Y-%m-%d %H:%M");
    EXPECT_EQ(spy.drafts.date_time_message, "Default formats loaded; choose Apply to save them.");
    EXPECT_TRUE(spy.written.empty());
}

// The opening delimiter is checked first, then the closing one. The extra word characters are
// cleaned, not refused.
TEST(DelimiterPage, DelimitersAreOnePrintableCharacterAndWordCharactersAreCleaned) {
    // `custom` stands for the choice between the default word list and one's own characters; the
    // next three members are the typed fields.
    struct Case {
        bool custom;
        std::string characters;
        std::string open;
        std::string close;
        std::string message;
        std::string stored_characters;  // when saved
        std::string field_after;
    };
    std::string forty;
    // This gives 40 different characters, from 'A' to 'h'. As none repeats, only the limit of 32
    // can shorten the text, not the removal of duplicates.
    for (char c = 'A'; c < 'A' + 40; ++c) forty += c;
    // "<>" with an empty closing field reports the opening one, which shows the order. A space
    // counts as a printable delimiter and a tab does not. "-#-#" loses its repeats, "a\tb" loses
    // the tab, and the 40 characters are cut to 32. In the last row the default list is chosen, so
    // the typed characters are dropped.
    const std::vector<Case> cases = {
        {true, "x", "(", "", "Close delimiter is required.", "", "x"},
        {true, "x", "<>", "", "Open delimiter must be one printable character.", "", "x"},
        {true, "x", "\t", ")", "Open delimiter must be one printable character.", "", "x"},
        {true, "-#-#", " ", ")", "Delimiter preferences saved.", "-#", "-#"},
        {true, "a\tb", "[", "]", "Delimiter preferences saved.", "ab", "ab"},
        {true, forty, "(", ")", "Delimiter preferences saved.", forty.substr(0, 32), forty.substr(0, 32)},
        {false, "ignored", "(", ")", "Delimiter preferences saved.", "", ""},
    };
    for (const auto& c : cases) {
        Spy spy;
        spy.drafts.delimiter_custom_chars = c.custom;
        spy.drafts.delimiter_chars_text = c.characters;
        spy.drafts.delimiter_open_text = c.open;
        spy.drafts.delimiter_close_text = c.close;
        spy.click(19, "Apply");
        EXPECT_EQ(spy.drafts.delimiter_message, c.message) << c.characters;
        // On a save the field takes the cleaned text; on a refusal it stays as typed.
        EXPECT_EQ(spy.drafts.delimiter_chars_text, c.field_after) << c.characters;
        const bool saved = c.message == "Delimiter preferences saved.";
        EXPECT_EQ(spy.written.size(), saved ? 1u : 0u);
        // The stored characters are compared only after a save; on a refusal the write count above
        // already shows that nothing was stored.
        if (saved) {
            EXPECT_EQ(spy.settings.delimiter.additional_word_characters, c.stored_characters);
        }
    }
    // The default option empties the field and saves at once, or stops at a bad delimiter.
    Spy spy;
    // The draft starts on the custom option with a character in it, so that the click has both a
    // choice and a field to reset, while the empty opening delimiter makes the save fail.
    spy.drafts.delimiter_custom_chars = true;
    spy.drafts.delimiter_chars_text = "-";
    spy.drafts.delimiter_open_text = "";
    spy.click(19, "Use default word character list as it is");
    EXPECT_EQ(spy.drafts.delimiter_message, "Open delimiter is required.");
    EXPECT_EQ(spy.drafts.delimiter_chars_text, "");
    // The option stays marked after the refusal, because the choice is held in the drafts and not
    // taken from the stored settings.
    EXPECT_EQ(spy.label(19, "Use default word character list as it is"), "● Use default word character list as it is");
    EXPECT_TRUE(spy.written.empty());
}

// The text is split into pieces, each piece is put into the form `name:` in lower case, and one
// bad piece refuses the whole list.
TEST(CloudLinkPage, SchemesAreNormalisedOrRefusedByThePieceTyped) {
    // `stored` is the complete list of schemes in the settings after Apply.
    struct Case {
        std::string typed;
        std::string message;
        std::vector<std::string> stored;
    };
    // 33 letters use only allowed characters, so this piece can be refused only for its length.
    // The message is the same as for a bad character.
    const std::string too_long = std::string(33, 'a');
    const std::string refusal_tail = "'. Start with a letter and use only letters, digits, +, -, or .";
    // FTP and https leave no custom entry, and "Jira:" and "jira" become one "jira:", so the first
    // row counts 1. The order typed is the order stored. An empty field is valid and clears the
    // list. In "jira, 1abc" the good first piece is not saved, because the second starts with a
    // digit.
    const std::vector<Case> cases = {
        {"FTP://, Jira: jira", "Saved 1 custom scheme.", {"jira:"}},
        {"Jira:, obsidian://; vscode", "Saved 3 custom schemes.", {"jira:", "obsidian:", "vscode:"}},
        {"https, jira jira", "Saved 1 custom scheme.", {"jira:"}},
        // A no-break space and an ideographic space separate too.
        {"jira\u00a0vscode\u3000obsidian", "Saved 3 custom schemes.", {"jira:", "vscode:", "obsidian:"}},
        {"", "Saved 0 custom schemes.", {}},
        {"jira, 1abc", "Invalid scheme '1abc" + refusal_tail, {"old:"}},
        {too_long, "Invalid scheme '" + too_long + refusal_tail, {"old:"}},
    };
    for (const auto& c : cases) {
        Spy spy;
        // An older entry is in place first, so a refusal can be told from a save of nothing:
        // "old:" has to survive the one and vanish in the other.
        spy.settings.url.custom_schemes = {"old:"};
        spy.drafts.link_schemes_text = c.typed;
        spy.click(21, "Apply");
        EXPECT_EQ(spy.drafts.link_schemes_message, c.message) << c.typed;
        EXPECT_EQ(spy.settings.url.custom_schemes, c.stored) << c.typed;
        // The field keeps the typed text in both outcomes; the normalised names go only into the
        // settings.
        EXPECT_EQ(spy.drafts.link_schemes_text, c.typed);
    }
    Spy spy;
    spy.drafts.link_schemes_text = "jira";
    // The first Apply changes the list and pushes it to the open editors once. The second finds
    // the same list, so it adds the suffix to the status and pushes nothing, while the message by
    // the field reads as after any save.
    spy.click(21, "Apply");
    EXPECT_EQ(spy.pushed_links.size(), 1u);
    spy.click(21, "Apply");
    EXPECT_EQ(spy.status(), "Custom clickable-link schemes saved (already selected)");
    EXPECT_EQ(spy.drafts.link_schemes_message, "Saved 1 custom scheme.");
    EXPECT_EQ(spy.pushed_links.size(), 1u);
}

// Outer spaces are cut before the checks. The presets skip the field and save with one click.
TEST(SearchEnginePage, TemplatesAreTrimmedCheckedInOrderAndPresetsSaveAtOnce) {
    // `typed` goes into the search field, and `message` is the line shown after Apply.
    struct Case {
        std::string typed;
        std::string message;
    };
    const std::string long_template = "https://a/?q={query}" + std::string(2049 - 20, 'x');
    // The first row is too long, has an upper-case scheme and lacks {query}; only its length is
    // reported, so that check comes first. The second row shows that the scheme has to be in lower
    // case. The third fails only for want of {query}.
    const std::vector<Case> cases = {
        {"HTTP://" + std::string(2049, 'x'), "The search URL template is too long"},
        {"HTTPS://example.com/?q={query}", "The search URL template must start with http:// or https://"},
        {"https://example.com/?q=", "The search URL template must contain {query}"},
        {"  https://example.com/?q={query}  ", "Search engine template saved."},
    };
    ASSERT_EQ(long_template.size(), 2049u);
    for (const auto& c : cases) {
        Spy spy;
        // The choice has to be on the custom option for the typed text to be the one that Apply
        // checks.
        spy.drafts.search_engine_custom = true;
        spy.drafts.search_engine_text = c.typed;
        spy.click(22, "Apply");
        EXPECT_EQ(spy.drafts.search_engine_message, c.message);
        const bool saved = c.message == "Search engine template saved.";
        // The saved template has lost its outer spaces, while the field, checked below, keeps
        // them. After a refusal the default template is still stored.
        EXPECT_EQ(spy.settings.selection_actions.search_url_template,
                  saved ? "https://example.com/?q={query}" : default_search_url_template());
        EXPECT_EQ(spy.drafts.search_engine_text, c.typed);
    }
    Spy spy;
    // With the custom option chosen in the drafts, the preset Google shows no mark.
    spy.drafts.search_engine_custom = true;
    EXPECT_EQ(spy.label(22, "Google"), "○ Google");
    // A preset stores its template at once, without Apply, and moves the choice away from the
    // custom option, so the marks of both change.
    spy.click(22, "DuckDuckGo");
    EXPECT_EQ(spy.status(), "On Selection search engine saved");
    EXPECT_EQ(spy.settings.selection_actions.search_url_template, "https://duckduckgo.com/?q={query}");
    EXPECT_EQ(spy.label(22, "DuckDuckGo"), "● DuckDuckGo");
    EXPECT_EQ(spy.label(22, "Set your search engine here:"), "○ Set your search engine here:");
}

// A write that was refused or failed: the refusal stays on the message line and in the status
// bar; no "saved" sentence follows it.
TEST(LaterPreferencePages, RefusedWritesNeverReadAsSaved) {
    // `draft` and `message_draft` are names of draft fields, looked up at run time, so one loop
    // serves five pages with different fields.
    struct Case {
        std::uint8_t page;
        std::string draft;
        std::string value;
        std::string message_draft;
    };
    // The values are valid ones, so they get past the checks of their page and the click reaches
    // the write, which is the step that fails here.
    const std::vector<Case> cases = {
        {20, "large_file_size_text", "300", "large_file_size_feedback"},
        {18, "date_time_short_text", "%Y", "date_time_message"},
        {19, "delimiter_open_text", "[", "delimiter_message"},
        {21, "link_schemes_text", "jira", "link_schemes_message"},
        {22, "search_engine_text", "https://a/?q={query}", "search_engine_message"},
    };
    // A refused write and a failed one have to look the same to the user, so each page is run with
    // both kinds.
    for (const auto kind : {PersistOutcome::Kind::refused, PersistOutcome::Kind::failed}) {
        for (const auto& c : cases) {
            Spy spy;
            // The remaining fields of a page need valid values as well: on page 18 an empty custom
            // format would stop the click before the write.
            load_preference_drafts(spy.settings, spy.drafts);
            // This is the answer the spy gives to a write, in place of success; its text is the
            // one that has to appear in both places.
            spy.outcome = {kind, "A profile change is in progress; this change was not saved"};
            // Assigning reports whether it worked; a misspelt name or a bad value stops the test
            // here, not in a misleading comparison further down.
            ASSERT_TRUE(assign_draft(spy.drafts, c.draft, c.value));
            spy.click(c.page, "Apply");
            EXPECT_EQ(*find_draft(spy.drafts, c.message_draft), spy.outcome.text) << c.draft;
            // `status()` gives the latest text, so a "saved" sentence posted after the refusal
            // would be found here.
            EXPECT_EQ(spy.status(), spy.outcome.text) << c.draft;
        }
    }
}

// The labels are read without any click, because a click could normalise the stored value and hide
// the case.
TEST(LaterPreferencePages, StoredValuesOffTheOfferedGridsMarkNoOption) {
    // `store` puts the odd value straight into the settings, past the controls, and `unmarked`
    // lists the whole group that offers it.
    struct Case {
        std::uint8_t page;
        std::function<void(Settings&)> store;
        std::vector<const char*> unmarked;
    };
    // Each value lies between two offered ones or past the last: 20 seconds is between 15 and 30,
    // 14 pt is above 12. Neither case may be rounded to an option.
    const std::vector<Case> cases = {
        {16,
         [](Settings& s) { s.backup.snapshot_interval_seconds = 20; },
         {"1 sec", "7 sec", "15 sec", "30 sec", "60 sec"}},
        {14, [](Settings& s) { s.print.margin_left_mm = 10; }, {"8 mm", "18 mm", "25 mm"}},
        {14, [](Settings& s) { s.print.font_size_pt = 14; }, {"8 pt", "10 pt", "12 pt"}},
        {15, [](Settings& s) { s.searching.max_fill_selection_chars = 500; }, {"256", "1024", "2047"}},
        {17,
         [](Settings& s) { s.automatic_completion.minimum_prefix_length = 5; },
         {"2 characters", "3 characters", "4 characters"}},
    };
    for (const auto& c : cases) {
        Spy spy;
        c.store(spy.settings);
        // The open circle in front means that the option is drawn as not selected.
        for (const char* label : c.unmarked) EXPECT_EQ(spy.label(c.page, label), std::string("○ ") + label);
    }
}

// A click on this page writes even when its value is already stored, and each write puts the tab
// width back on its grid.
TEST(PrintPage, EveryClickNormalisesAndTheTemplatesShowNoneWhenEmpty) {
    Spy spy;
    // A margin of 10 and a tab width of 3 are both off their grids. The empty header has to read
    // as "(none)", while the footer shows its template as stored.
    spy.settings.print.margin_left_mm = 10;
    spy.settings.print.tab_width = 3;
    spy.settings.print.header.clear();
    spy.settings.print.footer = "Page $(PAGE)";
    const PreferencePage& page = *find_preference_page(14);
    std::string shown;
    // The header and footer line is found by its kind, as it is a value text and not a control
    // with a label.
    for (const PreferenceItem* item : page_items(page))
        if (item->kind == PreferenceItemKind::value_text) shown = item_label(*item, spy.settings);
    EXPECT_EQ(shown, "Header: (none)    Footer: Page $(PAGE)");
    // The click is about the orientation, yet the tab width goes from 3 to 4: the whole print
    // group is normalised, not only the value clicked.
    spy.click(14, "Landscape");
    EXPECT_EQ(spy.settings.print.tab_width, 4);
    spy.click(14, "18 mm");
    EXPECT_EQ(spy.label(14, "18 mm"), "● 18 mm");
    spy.click(14, "Full path + page");
    EXPECT_EQ(spy.status(), "Path print header selected");
    // A4 is clicked twice to show that a repeat is written again and posts the plain text without
    // a suffix.
    spy.click(14, "A4");
    spy.click(14, "A4");
    // The five writes are Landscape, 18 mm, the header choice and A4 twice.
    EXPECT_EQ(spy.written.size(), 5u);
    EXPECT_EQ(spy.status(), "Print paper set to A4");
}

// The steps share one `Spy`: a cancelled pick first, then a chosen folder, then its removal.
TEST(BackupPage, TheFolderIsPickedOrClearedAndNormalisedAfterEveryChange) {
    Spy spy;
    spy.settings.backup.snapshot_interval_seconds = 600;  // as if edited by hand
    // The spy's picker has no folder to give yet, which stands for a cancel. Only the request for
    // a folder is logged: no write and no status.
    spy.click(16, "Choose…");
    EXPECT_EQ(spy.events, (Events{"pick Select a backup directory"}));
    spy.pick = std::filesystem::path("/backups/here");
    spy.click(16, "Choose…");
    EXPECT_EQ(spy.status(), "Custom backup directory selected");
    EXPECT_EQ(spy.settings.backup.custom_backup_directory, spy.pick);
    // 600 seconds becomes 60, the largest interval offered, through a click that only concerned
    // the folder. The cancelled pick before it had no such effect to show, since it wrote nothing.
    EXPECT_EQ(spy.settings.backup.snapshot_interval_seconds, 60);
    spy.click(16, "Use document folder");
    EXPECT_EQ(spy.status(), "Backups will be stored beside each document");
    // The document folder is stored as no folder at all, not as a path.
    EXPECT_FALSE(spy.settings.backup.custom_backup_directory.has_value());
    // Snapshots are on by default, so one click clears the box.
    spy.click(16, "Enable session snapshot and periodic backup");
    EXPECT_EQ(spy.label(16, "Enable session snapshot and periodic backup"),
              "☐ Enable session snapshot and periodic backup");
}

// Two stored flags sit behind one control, so the mixed state, with one flag set, needs a rule of
// its own.
TEST(AutoCompletionPage, OneControlTurnsBothQuotesAndCustomPairsNeedTheirEditor) {
    Spy spy;
    // Only double quotes are on, and the control reads as off: it is marked only when both flags
    // are set.
    spy.settings.auto_insert.double_quotes = true;
    EXPECT_EQ(spy.label(17, "Single and double quotes"), "○ Single and double quotes");
    spy.click(17, "Single and double quotes");
    // From the mixed state the click turns both on. Flipping each flag by itself would have left
    // them different again.
    EXPECT_TRUE(spy.settings.auto_insert.single_quotes && spy.settings.auto_insert.double_quotes);
    spy.click(17, "Single and double quotes");
    EXPECT_FALSE(spy.settings.auto_insert.single_quotes || spy.settings.auto_insert.double_quotes);
    const PreferenceItem* pairs = find_control(*find_preference_page(17), "Configure custom pairs…");
    ASSERT_NE(pairs, nullptr);
    // The spy's ports have no way to open the pairs editor, so the button is not offered.
    EXPECT_FALSE(is_offered(*pairs, spy.engine.ports()));
    PreferencePorts with_editor;
    // An empty function is enough, because the button depends on the port being set and not on
    // what it does.
    with_editor.open_custom_pairs = [] {};
    EXPECT_TRUE(is_offered(*pairs, with_editor));
}

// The functions take the packed value, store the changed settings and return the new packed value,
// so both the result and the settings are checked.
TEST(SearchTransparency, AlphaIsKeptWithinRangeAndOnlyARefusalIsReported) {
    Spy spy;
    // The alpha of 10 is below the range on purpose; after the mode change it has to be 20, in the
    // returned value and in the settings alike.
    const std::uint32_t low_alpha = pack_search_transparency({true, SearchTransparencyMode::on_losing_focus, 10});
    const std::uint32_t always = set_search_transparency_mode(spy.engine, low_alpha, SearchTransparencyMode::always);
    const SearchTransparencyPreferences expected{true, SearchTransparencyMode::always, 20};
    EXPECT_EQ(unpack_search_transparency(always), expected);
    EXPECT_EQ(spy.settings.search_transparency, expected);
    // A change of mode that succeeds is written and nothing more: no status and no revision step.
    EXPECT_EQ(spy.events, (Events{"persist"}));
    // The other end of the range: 250 comes back as 200, and the toggle turns the enabled flag off
    // in the same call.
    const std::uint32_t off = toggle_search_transparency(spy.engine, pack_search_transparency({true, {}, 250}));
    EXPECT_EQ(unpack_search_transparency(off), (SearchTransparencyPreferences{false, {}, 200}));
    spy.outcome = {PersistOutcome::Kind::refused, "refused"};
    (void)toggle_search_transparency(spy.engine, off);
    // The list holds one entry, so the two successful calls before it posted nothing.
    EXPECT_EQ(spy.statuses, std::vector<std::string>{"refused"});
}

// `change_in_progress` is set when a switch starts and has to be clear again after a failed result
// or a failed start; otherwise later switches would be turned away.
TEST(ProfileSwitches, RefusalsAndAThreadThatCannotStartLeaveNoSwitchRunning) {
    Spy spy;
    ProfileState profile;
    // A local folder marks a normal launch. It is taken away near the end to stand for a launch
    // override.
    profile.local_folder = std::filesystem::path("/profiles/local");
    // Requests that reach the start port are collected here, so the count tells which clicks were
    // stopped before it.
    std::vector<ProfileSwitchRequest> started;
    // Empty means that the start succeeds. The port below captures it by reference, so a text set
    // later in the test applies from the next click on.
    std::optional<std::string> start_error;
    // The ports are copied from the spy, so the picker and the status texts still go through it;
    // only the profile state and the start function are replaced.
    PreferencePorts ports = spy.engine.ports();
    ports.profile = &profile;
    ports.start_profile_switch = [&](ProfileSwitchRequest request) {
        started.push_back(std::move(request));
        return start_error;
    };
    PreferenceEngine engine(spy.settings, spy.drafts, ports);
    const PreferencePage& page = *find_preference_page(21);
    // The clicks go through the engine built here and not through `spy.click`, which would use the
    // spy's own ports without the profile.
    const auto click = [&](std::string_view label) { find_control(page, label)->click(engine); };

    click("Select custom profile…");  // cancelled picker
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(profile.change_in_progress);
    // Now the picker returns a folder, and the same button starts a switch with it.
    spy.pick = std::filesystem::path("/synced");
    click("Select custom profile…");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].custom);
    EXPECT_EQ(started[0].chosen, std::filesystem::path("/synced"));
    EXPECT_EQ(spy.status(), "Validating the selected custom profile…");
    // The start returned without an error, but the check itself is still open, so the flag stays
    // set until the result is handed in.
    EXPECT_TRUE(profile.change_in_progress);
    click("Use local profile");
    EXPECT_EQ(spy.status(), "A profile change is already in progress");
    // The result of the check is handed in directly, so no thread is needed. A failure reports its
    // reason and frees the flag.
    finish_profile_switch(profile, CustomProfileResult{std::unexpected(std::string("no access"))}, ports.set_status);
    EXPECT_EQ(spy.status(), "Custom profile was not enabled: no access");
    EXPECT_FALSE(profile.change_in_progress);

    // Here the start itself fails. No result will follow, so the click handler has to clear the
    // flag before it returns.
    start_error = "Resource temporarily unavailable";
    click("Use local profile");
    EXPECT_EQ(spy.status(),
              "Profile redirection was not disabled: could not start the profile check: Resource temporarily "
              "unavailable");
    EXPECT_FALSE(profile.change_in_progress);

    // Without a local folder there is nothing to return to, and the click ends with a sentence
    // before anything is started.
    profile.local_folder.reset();  // a launch override
    click("Use local profile");
    EXPECT_EQ(spy.status(), "Persistent profile redirection is unavailable during a launch override");
    // The two requests are the custom folder and the start that failed. The click during a running
    // switch and the one under the launch override never reached the port.
    EXPECT_EQ(started.size(), 2u);
}

// Loading turns stored values into field texts and choices, and resets messages, but leaves the
// selected language alone.
TEST(PreferenceDraftsLoad, TextsAndChoicesComeFromTheStoredValues) {
    Settings settings = default_settings();
    settings.url.custom_schemes = {"jira:", "obsidian:"};
    settings.delimiter.additional_word_characters = "-#";
    settings.selection_actions.search_url_template = "https://example.com/?q={query}";
    PreferenceDrafts drafts;
    // The language and the old message are set before loading, to show that the first is kept and
    // the second is cleared.
    drafts.indentation_language = static_cast<std::uint8_t>(LanguageId::rust);
    drafts.delimiter_message = "old";
    load_preference_drafts(settings, drafts);
    // The stored names lose their colon and are joined with a comma and a space, a form that Apply
    // on page 21 can read back.
    EXPECT_EQ(drafts.link_schemes_text, "jira, obsidian");
    // Stored extra characters are what puts the choice on the custom option; likewise, a template
    // of one's own does so for the search engine below.
    EXPECT_TRUE(drafts.delimiter_custom_chars);
    EXPECT_EQ(drafts.delimiter_open_text, "(");
    EXPECT_TRUE(drafts.search_engine_custom);
    EXPECT_EQ(drafts.large_file_size_text, "200");
    EXPECT_EQ(drafts.delimiter_message, "");
    EXPECT_EQ(drafts.indentation_language, static_cast<std::uint8_t>(LanguageId::rust));
    // Draft values arrive as text. A yes-or-no draft takes "false" but refuses "yes", and tells
    // the caller so by its result.
    EXPECT_FALSE(assign_draft(drafts, "search_engine_custom", "yes"));
    EXPECT_TRUE(assign_draft(drafts, "search_engine_custom", "false"));
    EXPECT_FALSE(drafts.search_engine_custom);
}

}  // namespace
}  // namespace quillmark
