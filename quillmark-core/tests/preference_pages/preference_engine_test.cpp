/*
 * Clicks controls on the numbered preference pages through a spy and checks what each click leaves
 * behind: the ordered steps, the settings, the writes, and the status or message text. A test sets
 * the spy's settings, drafts, picker answer or write outcome first, then clicks, then reads the
 * results. The spy's event list covers the latest click alone, while its writes pile up over the
 * whole test. Many controls compare before they store and report "already selected" when nothing
 * changed; others write on every use. The table of search engines is checked directly, without the
 * spy.
 */
#include "quillmark/preference_pages/preference_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preference_spy.hpp"
#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/preferences/editing_preferences.hpp"

namespace quillmark {
namespace {

using testing::Events;
using testing::Spy;

// One control per variant: the order of the steps it runs when it changes something, and when
// it does not.
TEST(PreferenceChangeSequence, VariantsRunTheirStepsInOrder) {
    struct Case {
        std::uint8_t page;
        const char* label;
        Events changed;
        Events unchanged;  // a second click of the same control
    };
    // The two lists depend on the default settings. "Restore tab bar defaults" finds the defaults
    // already in place, so even its first click only posts a status. "Show toolbar" is a toggle,
    // so its second click is a change too and runs the full sequence again.
    const std::vector<Case> cases = {
        // editor: theme and view options before the write; trigger; refocus in both cases
        {5,
         "Dark mode",
         {"theme", "view", "persist", "revision", "trigger", "status", "refocus"},
         {"status", "refocus"}},
        // interface: compares, trigger, no refocus
        {2, "Restore tab bar defaults", {"status"}, {"status"}},
        {1, "Show toolbar", {"persist", "revision", "trigger", "status"}, {"persist", "revision", "trigger", "status"}},
        // compared without trigger: new document, default directory
        {7, "Unix (LF)", {"persist", "revision", "status"}, {"status"}},
        {8, "Remember last used directory", {"persist", "revision", "status"}, {"status"}},
        // recent files: the lists are rebuilt after the write
        {9, "5", {"persist", "recent", "revision", "trigger", "status"}, {"status"}},
        // language: compares, trigger
        {11, "Flat language list", {"persist", "revision", "trigger", "status"}, {"status"}},
        // interface language: no comparison, no trigger, refocus
        {0, "Deutsch", {"persist", "revision", "status", "refocus"}, {"persist", "revision", "status", "refocus"}},
    };
    // A new spy for each case makes the first click start from the defaults; the second click has
    // to use the same spy to meet the value just stored.
    for (const auto& c : cases) {
        Spy spy;
        spy.click(c.page, c.label);
        EXPECT_EQ(spy.events, c.changed) << c.label;
        spy.click(c.page, c.label);
        EXPECT_EQ(spy.events, c.unchanged) << c.label << " again";
    }
}

// The eleven editor-option buttons: each in its group, of its kind, with its status text; a use
// that changes the options rethemes, reaches the documents, writes and reports, and a choice
// already stored only reports itself as already selected.
TEST(EditorOptionButtons, EveryButtonIsInItsGroupWithItsKindAndStatusText) {
    using Kind = PreferenceItemKind;
    struct Row {
        std::uint8_t page;
        const char* group;
        Kind kind;
        const char* label;
        const char* status;
    };
    const Row rows[] = {
        {6, "Line number margin", Kind::check, "Display line numbers", "Line number margin toggled"},
        {6, "Line number margin", Kind::option, "Automatic", "Automatic line-number width selected"},
        {6, "Line number margin", Kind::option, "Fixed (minimum 4 digits)", "Fixed line-number width selected"},
        {6, "Current line and guides", Kind::option, "None", "Current-line indicator disabled"},
        {6, "Current line and guides", Kind::option, "Background", "Current-line background selected"},
        {6, "Current line and guides", Kind::option, "Frame", "Framed current line selected"},
        {6, "Current line and guides", Kind::check, "Show indent guides", "Indent guides toggled"},
        {6, "Current line and guides", Kind::check, "Show wrap continuation symbols", "Wrap symbols toggled"},
        {4, "Default editor display", Kind::check, "Word wrap", "Word wrap toggled"},
        {4, "Default editor display", Kind::check, "Space and tab symbols", "Whitespace symbols toggled"},
        {4, "Default editor display", Kind::check, "End-of-line symbols", "End-of-line symbols toggled"},
    };
    const Events changed{"theme", "view", "persist", "revision", "trigger", "status", "refocus"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const PreferencePage* page = find_preference_page(row.page);
        ASSERT_NE(page, nullptr);
        // Points into the page definition, which is separate from the spy: marks and labels are
        // worked out from whatever settings are passed in, so the same item can be asked before
        // and after a click.
        const PreferenceItem* found = nullptr;
        for (const PreferenceGroup& group : page->groups) {
            for (const PreferenceRow& line : group.rows) {
                for (const PreferenceItem& item : line.items) {
                    // Only controls count, so plain text with the same wording is passed over. The
                    // group is checked inside the loop, so a second control with this label in
                    // another group of the page fails the test.
                    if (item.text == row.label && is_control(item)) {
                        EXPECT_EQ(group.title, row.group);
                        found = &item;
                    }
                }
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, row.kind);
        Spy spy;
        // Read before the click, because the default mark decides which of the two paths below
        // applies.
        const bool was_marked = found->marked(spy.settings);
        // Toggles are drawn with a box and choices with a circle; the mark and a space come before
        // the label.
        const std::string off_mark = row.kind == Kind::check ? "\u2610 " : "\u25CB ";
        const std::string on_mark = row.kind == Kind::check ? "\u2611 " : "\u25CF ";
        EXPECT_EQ(item_label(*found, spy.settings), (was_marked ? on_mark : off_mark) + row.label);
        spy.click(row.page, row.label);
        // A choice that the defaults already select has nothing to change on its first click, so
        // the checks for a change are skipped for it.
        if (row.kind == Kind::option && was_marked) {
            EXPECT_EQ(spy.status(), std::string(row.status) + " (already selected)");
            EXPECT_EQ(spy.events, (Events{"status", "refocus"}));
            continue;
        }
        EXPECT_EQ(spy.events, changed);
        EXPECT_EQ(spy.status(), row.status);
        // After a click a choice is marked whatever it was before, while a toggle holds the
        // opposite of its old mark.
        EXPECT_EQ(found->marked(spy.settings), row.kind == Kind::option || !was_marked);
        // Used again: a toggle flips back and writes again; a choice is already selected.
        spy.click(row.page, row.label);
        if (row.kind == Kind::check) {
            EXPECT_EQ(spy.events, changed);
            EXPECT_EQ(spy.status(), row.status);
            EXPECT_EQ(found->marked(spy.settings), was_marked);
        } else {
            EXPECT_EQ(spy.status(), std::string(row.status) + " (already selected)");
        }
    }
}

TEST(PreferenceChangeSequence, UnchangedReportsAlreadySelectedAndWritesNothing) {
    Spy spy;
    spy.click(3, "Use tabs");
    EXPECT_EQ(spy.status(), "New indentation set to tabs (already selected)");
    EXPECT_TRUE(spy.written.empty());
    // The status is already in the language just chosen, which is why German text is expected
    // here.
    spy.click(0, "Deutsch");
    EXPECT_EQ(spy.status(), "Bereit");
    spy.click(0, "Deutsch");  // no comparison: persists and reports again
    EXPECT_EQ(spy.written.size(), 2u);
}

// The write is refused or fails: the change stays for the run and has reached the views, but the
// control's sentence is never posted; the refusal stays in the status and on the message line.
TEST(PreferenceChangeSequence, RefusedOrFailedWriteIsNeverReportedAsSaved) {
    for (const auto kind : {PersistOutcome::Kind::refused, PersistOutcome::Kind::failed}) {
        Spy spy;
        spy.outcome = {kind, "Settings could not be saved: disk full"};
        // Dark mode differs from the default theme, so the click does reach the write; an
        // unchanged choice would stop before it and the outcome would not matter.
        spy.click(5, "Dark mode");
        EXPECT_EQ(spy.status(), "Settings could not be saved: disk full");
        EXPECT_EQ(spy.settings.editor.theme, Theme::dark);
        EXPECT_EQ(spy.themes, std::vector<Theme>{Theme::dark});
        EXPECT_EQ(spy.label(5, "Dark mode"), "● Dark mode");

        // Both lists are valid, so they pass the checks and only the write can stop them. The
        // parsed session list is still in the settings afterwards.
        spy.drafts.extension_session_text = "qmsession, notes";
        spy.drafts.extension_workspace_text = "workspace, xml";
        spy.click(10, "Apply extension lists");
        EXPECT_EQ(spy.status(), "Settings could not be saved: disk full");
        EXPECT_EQ(spy.drafts.extension_message, "Settings could not be saved: disk full");
        EXPECT_EQ(spy.settings.session_extensions.session, (std::vector<std::string>{"qmsession", "notes"}));

        // Restoring goes through the same write, so its message line shows the refusal and not
        // "Default extensions restored."
        spy.click(10, "Restore extension defaults");
        EXPECT_EQ(spy.drafts.extension_message, "Settings could not be saved: disk full");
        EXPECT_EQ(spy.status(), "Settings could not be saved: disk full");
    }
}

TEST(PreferenceChangeSequence, EditorVariantCarriesAutoIndentModeAndClampsTheDisplayedSize) {
    Spy spy;
    // Starts from basic so that the round trip shows the old mode is not remembered: switching off
    // stores none, and switching on again stores advanced, not basic.
    spy.settings.indentation.auto_indent_mode = AutoIndentMode::basic;
    spy.click(3, "Auto-indent on Enter");
    EXPECT_FALSE(spy.settings.editor.auto_indent);
    EXPECT_EQ(spy.settings.indentation.auto_indent_mode, AutoIndentMode::none);
    spy.click(3, "Auto-indent on Enter");
    EXPECT_EQ(spy.settings.indentation.auto_indent_mode, AutoIndentMode::advanced);
    EXPECT_EQ(spy.status(), "Automatic indentation toggled");

    // A reset with auto_indent already on keeps the mode.
    spy.settings.indentation.auto_indent_mode = AutoIndentMode::basic;
    // Gives the reset something to change besides the mode. Auto-indent is on at this point
    // because the two clicks above switched it off and on.
    spy.settings.editor.theme = Theme::dark;
    spy.click(0, "Reset editor preferences");
    EXPECT_EQ(spy.settings.indentation.auto_indent_mode, AutoIndentMode::basic);
    EXPECT_EQ(spy.themes.back(), Theme::light);

    // The font size and zoom to start from, the button to press, and the size expected to be
    // pushed to the editor.
    struct Zoom {
        std::uint8_t font;
        int zoom;
        const char* click;
        std::uint8_t pushed;
    };
    // The stored size steps first and the zoom is added afterwards. 11 goes down to 10, and 10 -
    // 10 = 0 is raised to 1. 31 goes up to 32, and 32 + 60 = 92, so the limit of 32 holds for the
    // stored size and not for the displayed one. With zoom 0 the result is simply 20 + 1 = 21.
    for (const auto& z : {Zoom{11, -10, "\u2212", 1}, Zoom{31, 60, "+", 92}, Zoom{20, 0, "+", 21}}) {
        spy.settings.editor.font_size = z.font;
        spy.zoom = z.zoom;
        spy.click(0, z.click);
        EXPECT_EQ(spy.pushed_sizes.back(), z.pushed) << int{z.font} << " " << z.zoom;
    }
}

TEST(PreferenceSteps, StepsStopAtTheirLimits) {
    struct Case {
        std::uint8_t page;
        const char* label;
        int start;
        std::vector<int> after;  // one value per click; the last repeats the limit
        const char* limit_status;
    };
    // The font size moves by 1 between 10 and 32, the tab label length by 4 between 8 and 128. A
    // step that would pass a limit lands on it: 126 + 4 = 130 becomes 128, and 10 - 4 = 6 becomes
    // 8. Landing on the limit still counts as a change; only the next click reports "already
    // selected".
    const std::vector<Case> cases = {
        {0, "\u2212", 12, {11, 10, 10}, "Editor font size decreased (already selected)"},
        {0, "+", 31, {32, 32}, "Editor font size increased (already selected)"},
        {2, "\u2212", 16, {12, 8, 8}, "Maximum tab label length decreased (already selected)"},
        {2, "+", 126, {128, 128}, "Maximum tab label length increased (already selected)"},
        // off the grid of 4 (an edited file): the step is taken from the stored value
        {2, "\u2212", 10, {8}, "Maximum tab label length decreased"},
        {2, "+", 10, {14}, "Maximum tab label length increased"},
    };
    for (const auto& c : cases) {
        Spy spy;
        // Reads the current value on each call, and widens both fields to int so that they compare
        // and print as plain numbers.
        auto value = [&] {
            return c.page == 0 ? int{spy.settings.editor.font_size} : int{spy.settings.interface.max_tab_label_chars};
        };
        // The start value is set directly in the settings, since the buttons could not reach a
        // value such as 10 for the label length from a multiple of 4.
        if (c.page == 0)
            spy.settings.editor.font_size = static_cast<std::uint8_t>(c.start);
        else
            spy.settings.interface.max_tab_label_chars = static_cast<std::uint16_t>(c.start);
        for (int expected : c.after) {
            spy.click(c.page, c.label);
            EXPECT_EQ(value(), expected) << c.label << " from " << c.start;
        }
        EXPECT_EQ(spy.status(), c.limit_status);
    }
}

TEST(PreferenceLabels, MarksFollowTheSettings) {
    Spy spy;
    EXPECT_EQ(spy.label(1, "Show toolbar"), "\u2611 Show toolbar");
    spy.click(1, "Show toolbar");
    EXPECT_EQ(spy.label(1, "Show toolbar"), "\u2610 Show toolbar");
    // Looks at the settings as they were handed to the write, not just at the ones in memory.
    EXPECT_FALSE(spy.written.back().interface.show_toolbar);
    EXPECT_EQ(spy.label(3, "4"), "● 4");
    // The two sizes exclude each other: choosing 8 takes the mark from 4 without a click on it.
    spy.click(3, "8");
    EXPECT_EQ(spy.label(3, "4"), "○ 4");
    EXPECT_EQ(spy.label(3, "8"), "● 8");
    EXPECT_EQ(spy.label(3, "Auto-indent on Enter"), "● Auto-indent on Enter");
    EXPECT_EQ(format_toggle_status(false, "Python"), "\u2610 Python");
    EXPECT_EQ(join_comma_separated(std::vector<std::string>{}), "");
    EXPECT_EQ(join_comma_separated(std::vector<std::string>{"workspace", "xml"}), "workspace, xml");
}

TEST(PreferencePages, LanguageSetIsOrderedAndRestoreClearsUnofferedLanguages) {
    Spy spy;
    // The set holds the languages that are switched off, so a click on a marked language inserts
    // it and its box becomes empty. Rust is clicked before C, but the set orders its members
    // itself and the click order leaves no trace.
    spy.click(11, "Rust");
    spy.click(11, "C");
    EXPECT_EQ(spy.settings.language.disabled_languages, (std::set<LanguageId>{LanguageId::c, LanguageId::rust}));
    EXPECT_EQ(spy.label(11, "Rust"), "\u2610 Rust");
    spy.click(11, "Rust");
    EXPECT_EQ(spy.label(11, "Rust"), "\u2611 Rust");
    EXPECT_EQ(spy.status(), "Language menu availability updated");
    // Put straight into the settings, not by a click. The restore has to empty the whole set: C,
    // still switched off from above, and this one as well.
    spy.settings.language.disabled_languages.insert(LanguageId::ada);
    spy.click(11, "Restore language defaults");
    EXPECT_TRUE(spy.settings.language.disabled_languages.empty());
    EXPECT_EQ(spy.status(), "Language preferences restored");
    // The set is already empty, so this restore finds nothing to change and says so.
    spy.click(11, "Restore language defaults");
    EXPECT_EQ(spy.status(), "Language preferences restored (already selected)");
}

TEST(PreferencePages, RecentFilesTrimKeepsPinsAndNeverMoreThanThirty) {
    Spy spy;
    for (int i = 0; i < 40; ++i) spy.settings.recent_files.emplace_back("/f" + std::to_string(i));
    spy.settings.pinned_recent_files = {"/p1", "/p2", "/p3"};
    spy.settings.recent_file_history.max_files = 200;  // an edited file
    // This click has nothing to do with the limit, yet the list is still trimmed. The stored limit
    // of 200 does not help: 40 entries come down to 30.
    spy.click(9, "Show file name only");
    EXPECT_EQ(spy.settings.recent_files.size(), 30u);
    // Entries are dropped from the back, so /f0 to /f4 remain. The pins are a list of their own
    // and do not use up any of the five places.
    spy.click(9, "5");
    EXPECT_EQ(spy.settings.recent_files.size(), 5u);
    EXPECT_EQ(spy.settings.recent_files.front(), "/f0");
    spy.click(9, "10");
    EXPECT_EQ(spy.settings.recent_files.size(), 5u);  // nothing comes back
    EXPECT_EQ(recent_files_counts_text(spy.settings), "3 pinned · 5 unpinned");
    // Disabling already trims the unpinned list to nothing, so the clear button after it finds no
    // entries and reports that instead of a removal.
    spy.click(9, "Disabled");
    spy.click(9, "Clear unpinned history");
    EXPECT_EQ(spy.status(), "Unpinned recent-file history is already empty; pins were kept");
    EXPECT_EQ(recent_files_counts_text(spy.settings), "3 pinned · 0 unpinned");
}

TEST(PreferencePages, DefaultDirectoryAsksForAFolderFirst) {
    Spy spy;
    // A cancelled picker ends the sequence: the pick is the only event, with no write and no
    // status, and the mode stays as it was.
    spy.click(8, "Always use this directory");  // no folder stored: the picker, cancelled
    EXPECT_EQ(spy.events, Events{"pick Select a default Open and Save directory"});
    EXPECT_EQ(spy.settings.default_directory.mode, DefaultDirectoryMode::follow_current_document);
    // The answer the picker gives from here on; choosing the same folder a second time then counts
    // as unchanged.
    spy.pick = "/srv/notes";
    spy.click(8, "Choose folder…");
    EXPECT_EQ(spy.status(), "Fixed file-dialog directory selected");
    EXPECT_EQ(spy.settings.default_directory.directory, std::filesystem::path("/srv/notes"));
    spy.click(8, "Choose folder…");
    EXPECT_EQ(spy.status(), "Fixed file-dialog directory selected (already selected)");
    // Changes the mode but keeps the folder. That is why the next click can switch the fixed
    // directory on without asking, and reports "enabled" where a picked folder reports "selected".
    spy.click(8, "Remember last used directory");
    EXPECT_EQ(spy.settings.default_directory.directory, std::filesystem::path("/srv/notes"));
    spy.click(8, "Always use this directory");
    EXPECT_EQ(spy.status(), "Fixed file-dialog directory enabled");
    spy.click(8, "Restore directory defaults");
    // The item is taken by its position, the fourth on the page, because its text follows the
    // settings; inserting an item before it would break this line.
    EXPECT_EQ(item_label(*page_items(*find_preference_page(8))[3], spy.settings), "No directory selected");
}

TEST(PreferencePages, ExtensionListsAreRefusedOnTheMessageLineOnly) {
    struct Case {
        std::string session, workspace, message;
    };
    // The limits are tested one step over: 1041 bytes against 1040, and the 17 letters a to q
    // against 16 entries. The long text is also a single entry of more than 64 characters, so the
    // length of the whole list must be checked before its entries. "a..b" is refused although each
    // of its characters is allowed, and entries are numbered from 1.
    const std::vector<Case> cases = {
        {"xml", "workspace, xml", "session and project-workspace extension lists must not overlap"},
        {"", "workspace", "the session extension list must contain at least one extension"},
        {"a..b", "workspace",
         "session extension 1 is invalid; use 1-64 ASCII letters, digits, '.', '-', '_', or '+' "
         "without path separators"},
        {"qmsession", "/etc",
         "project-workspace extension 1 is invalid; use 1-64 ASCII letters, digits, '.', '-', "
         "'_', or '+' without path separators"},
        {std::string(1041, 'a'), "workspace",
         "the session extension list is too long; at most 1040 bytes are accepted"},
        {"a b c d e f g h i j k l m n o p q", "workspace", "the session extension list is limited to 16 entries"},
    };
    for (const auto& c : cases) {
        Spy spy;
        spy.drafts.extension_session_text = c.session;
        spy.drafts.extension_workspace_text = c.workspace;
        spy.click(10, "Apply extension lists");
        EXPECT_EQ(spy.drafts.extension_message, c.message);
        EXPECT_TRUE(spy.written.empty());
        EXPECT_TRUE(spy.statuses.empty());
        EXPECT_EQ(spy.settings.session_extensions, SessionExtensionPreferences{});
    }
    Spy spy;
    // Commas and semicolons both separate, empty entries are dropped, a leading dot is removed and
    // letters are lower-cased, which leaves three entries. The dot inside "backup.qmsession"
    // stays.
    spy.drafts.extension_session_text = "qmsession;;.BAK,,backup.qmsession";
    spy.drafts.extension_workspace_text = "workspace";
    spy.click(10, "Apply extension lists");
    // Applying writes the cleaned lists back to the drafts. The workspace list also gains "xml",
    // which was not typed.
    EXPECT_EQ(spy.drafts.extension_session_text, "qmsession, bak, backup.qmsession");
    EXPECT_EQ(spy.drafts.extension_workspace_text, "workspace, xml");
    EXPECT_EQ(spy.drafts.extension_message, "Session and Project Panel workspace extensions saved.");
    EXPECT_EQ(spy.status(), "Session and Project Panel workspace extensions saved");
    // The stored entries have no leading dot; the summary puts one before each for display.
    EXPECT_EQ(runtime_extensions_summary(spy.settings.session_extensions),
              "Runtime sessions: .qmsession, .bak, .backup.qmsession · Project Panel workspaces: .workspace, .xml");
    EXPECT_EQ(format_extension_list({}), "");
    spy.click(10, "Restore extension defaults");
    EXPECT_EQ(spy.drafts.extension_session_text, "qmsession");
    EXPECT_EQ(spy.drafts.extension_message, "Default extensions restored.");
    spy.click(10, "Restore extension defaults");  // always stores
    // One write from Apply and one from each of the two restores, the second of which changed
    // nothing.
    EXPECT_EQ(spy.written.size(), 3u);

    // Opening the settings fails here, and the spy records the error as title and text joined by a
    // bar. The status is left as the restore before it set it.
    spy.click(10, "Open Windows Default Apps…");
    EXPECT_EQ(spy.errors, std::vector<std::string>{"Could not open application settings|Open the operating system's "
                                                   "default-app settings manually.\n\nno handler"});
    EXPECT_EQ(spy.status(), "Default session extensions restored");
    EXPECT_TRUE(supported_extensions_text().starts_with(".txt  .md  .markdown"));
}

// The four built-in engines in their order: each an HTTPS template with its path and query key;
// Google's is the default, and only an exact template counts as built in.
TEST(SearchEngines, TheBuiltInTableInFull) {
    const struct {
        std::string_view label, path, key;
    } table[] = {{"DuckDuckGo", "/", "q"},
                 {"Google", "/search", "q"},
                 {"Yahoo!", "/search", "p"},
                 {"Stack Overflow", "/search", "q"}};
    const auto presets = search_engine_presets();
    // Asserted and not just expected, because the loop uses the same index for both tables and
    // would read past the shorter one.
    ASSERT_EQ(presets.size(), std::size(table));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const std::string_view url = presets[i].url_template;
        SCOPED_TRACE(url);
        EXPECT_EQ(presets[i].label, table[i].label);
        ASSERT_TRUE(url.starts_with("https://"));
        const std::string_view rest = url.substr(url.find('/', 8));
        EXPECT_EQ(rest, std::string(table[i].path) + "?" + std::string(table[i].key) + "={query}");
        EXPECT_TRUE(is_search_engine_preset(url));
        // One trailing space is enough to make a template count as the user's own, so the
        // comparison does not trim.
        EXPECT_FALSE(is_search_engine_preset(std::string(url) + " "));
    }
    // Index 1 is Google's row in the table above; changing the order of the presets means changing
    // this index too.
    EXPECT_EQ(default_search_url_template(), presets[1].url_template);
}

}  // namespace
}  // namespace quillmark
