/*
 * Pins the rules and fixed tables behind the side panel, the bottom panel tabs, the empty states
 * of panels and the tool windows. The selection tests work on one flag per page and check which
 * page is selected after one is shown or hidden. The table tests walk a local copy of each table
 * and compare it field by field with what the lookup functions return, so a changed label, size or
 * state must be changed here as well. Size checks guard the side page and tool window tables
 * against added entries that have no row.
 */
#include "quillmark/panels/side_panel.hpp"

#include <gtest/gtest.h>

#include <map>

#include <vector>

#include "quillmark/panels/panel_empty_state.hpp"
#include "quillmark/panels/tool_windows.hpp"

namespace quillmark {
namespace {

using T = SidePanelTab;

// Turns a list of pages into the flag array, using the enum value as the index. All flags start
// false, and naming a page twice has no further effect.
SidePanelFlags flags(std::initializer_list<T> shown) {
    SidePanelFlags result{};
    for (const T tab : shown) result[static_cast<std::size_t>(tab)] = true;
    return result;
}

TEST(SidePanelLayout, SelectionAfterAPageChange) {
    struct Case {
        SidePanelFlags shown;  // after the change
        T selected;
        T tab;
        bool visible;
        T expected;
    };
    // Showing a page selects it. Hiding the selected page moves on to the next shown page,
    // wrapping at the end; hiding another page changes nothing. In the first case the search from
    // Map reaches Clipboard before it would wrap round to Functions, although Functions is shown
    // too.
    const std::vector<Case> cases = {
        {flags({T::functions, T::clipboard}), T::map, T::map, false, T::clipboard},  // search starts after Map
        {flags({T::documents, T::functions}), T::clipboard, T::clipboard, false, T::documents},  // wraps
        {flags({T::functions}), T::documents, T::map, false, T::documents},         // not selected: unchanged
        {flags({}), T::map, T::map, false, T::map},                                 // none left: keeps the page
        {flags({T::map, T::functions}), T::map, T::functions, true, T::functions},  // shown: selected
    };
    for (const Case& c : cases) {
        EXPECT_EQ(side_panel_selection_after(c.shown, c.selected, c.tab, c.visible), c.expected)
            << int(c.tab) << " " << c.visible;
    }
    // With no start page the search begins at the first one. It returns nothing when no page is
    // shown, whereas side_panel_selection_after keeps the old page in that case.
    EXPECT_EQ(next_visible_side_tab(flags({}), std::nullopt), std::nullopt);
    EXPECT_EQ(next_visible_side_tab(flags({T::map, T::chars}), std::nullopt), T::map);
}

// Every page and both bottom panels: label, tooltip and what a click posts.
TEST(SidePanelTexts, LabelsAndSwitchTexts) {
    struct Row {
        T tab;
        const char* label;
        const char* tooltip;
    };
    const Row rows[] = {
        {T::documents, "Documents", "Show Document List"},
        {T::functions, "Functions", "Show Function List"},
        {T::map, "Map", "Show Document Map"},
        {T::preview, "Preview", "Show Markdown Preview"},
        {T::chars, "Chars", "Show Character Panel"},
        {T::clipboard, "Clipboard", "Show Clipboard History"},
    };
    // Stops the build when a page is added without a row here. It compares only the counts, so it
    // does not notice a page listed twice.
    static_assert(std::size(rows) == side_panel_tab_count);
    for (const Row& row : rows) {
        EXPECT_EQ(side_panel_tab_label(row.tab), row.label);
        EXPECT_EQ(side_panel_tab_tooltip(row.tab), row.tooltip);
        // The switch text is derived from the label, so a renamed page changes both.
        EXPECT_EQ(panel_switch_text(side_panel_tab_label(row.tab)), std::string(row.label) + " panel");
    }
    EXPECT_EQ(bottom_panel_tab_label(BottomPanelTab::results), "Results");
    EXPECT_EQ(bottom_panel_tab_tooltip(BottomPanelTab::results), "Show Search Results");
    EXPECT_EQ(bottom_panel_tab_label(BottomPanelTab::output), "Output");
    EXPECT_EQ(bottom_panel_tab_tooltip(BottomPanelTab::output), "Show captured command output");
}

TEST(FormatThousands, Separators) {
    // The values sit at the edges of the grouping: 999 needs no separator, 1000 is the first that
    // does, and the largest 64-bit value has 20 digits and so six separators.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(format_thousands(value), text);
}

TEST(FoldRegionHoldsCaret, StartLineIsOutsideEndLineInside) {
    const std::vector<FoldRegion> folds = {{0, 0, 4, 9}, {0, 0, 4, 5}, {0, 0, 20, 30}};
    EXPECT_EQ(fold_region_holds_caret(folds, 4, 4), (FoldCaretTest{false, 4}));  // on the start line
    EXPECT_EQ(fold_region_holds_caret(folds, 9, 4), (FoldCaretTest{true, 4}));   // end line; first match counts
    EXPECT_EQ(fold_region_holds_caret(folds, 10, 4), (FoldCaretTest{false, 4}));
    EXPECT_EQ(fold_region_holds_caret(folds, 25, 7), (FoldCaretTest{false, 7}));  // no region there
}

// Every empty state of every panel, every field; state 0 and states past the last have none.
TEST(PanelEmptyState, TableRows) {
    using P = EmptyStatePanel;
    struct Row {
        P panel;
        std::uint8_t state;
        std::string_view glyph, title, body;
        std::optional<std::string_view> button;
    };
    // Rows of one panel must stand in ascending order of state, because the loop below takes the
    // last one seen as the panel's highest. An empty button field means that the state offers no
    // action.
    const Row rows[] = {
        {P::function_list, 1, "{ }", "No active document", "Open or select a document to browse symbols.", {}},
        {P::function_list,
         2,
         "{ }",
         "No symbols in this document",
         "Add declarations or choose a supported language.",
         {}},
        {P::function_list, 3, "{ }", "No matching symbols", "Clear the filter to show every symbol.", "Clear filter"},
        {P::document_map, 1, "≡", "Document map is empty", "Start typing to build a navigable overview.", {}},
        {P::document_map, 2, "≡", "No active document", "Open or select a document to preview its map.", {}},
        {P::markdown_preview, 1, "#", "Nothing to preview", "Start writing Markdown to render a live preview.", {}},
        {P::markdown_preview, 2, "#", "No active document", "Open or select a document to preview Markdown.", {}},
        {P::clipboard_history,
         1,
         "",
         "Clipboard History is empty",
         "Copy, cut, or paste text to add a session entry.",
         {}},
        {P::clipboard_history, 2, "", "Clipboard capture is paused", "Resume capture after copying private text.", {}},
        {P::command_output, 1, "…", "Command is running", "Captured stdout and stderr will appear here.", "Open Run…"},
        {P::command_output, 2, ">_", "No command output", "Run a saved command to capture stdout and stderr here.",
         "Open Run…"},
        {P::search_results, 1, "⌕", "No search results yet", "Run Find All to collect navigable matches here.",
         "Open Find…"},
        {P::search_results, 2, "⌕", "No matches found", "Adjust the search text or options, then try again.",
         "Edit search…"},
        {P::search_results, 3, "⌕", "Search operation complete",
         "Review the summary above or adjust the search options.", "Open Replace…"},
        {P::folder_as_workspace, 1, "▱", "No folder open", "Add a folder to browse and quick-open files.",
         "Add folder…"},
        {P::folder_as_workspace, 2, "…", "Indexing workspace", "Files will appear as indexing completes.", {}},
        {P::folder_as_workspace, 3, "⌕", "No matching files", "Try a shorter name or clear the quick-open filter.",
         "Clear filter"},
        {P::folder_as_workspace, 4, "▱", "Workspace is unavailable", "Refresh the workspace or choose another folder.",
         "Refresh"},
        {P::plugin_admin,
         1,
         "◇",
         "No plugins installed",
         "Open the plugins folder to add a manifest and WebAssembly module, then reload discovery.",
         {}},
        {P::plugin_admin,
         2,
         "↖",
         "Select a plugin",
         "Choose an installed plugin to review its commands, capabilities, and location.",
         {}},
    };
    std::map<P, std::uint8_t> last_state;
    for (const Row& row : rows) {
        const auto shown = panel_empty_state(row.panel, row.state);
        // Must be fatal, since the lines after it dereference the result.
        ASSERT_TRUE(shown) << row.title;
        EXPECT_EQ(shown->glyph, row.glyph) << row.title;
        EXPECT_EQ(shown->title, row.title);
        EXPECT_EQ(shown->body, row.body) << row.title;
        EXPECT_EQ(shown->button, row.button) << row.title;
        // Overwritten by each row of the panel, so after the loop it holds the state of the
        // panel's last row, 4 for folder_as_workspace.
        last_state[row.panel] = row.state;
    }
    // Proves that every one of the eight panels has at least one row; a panel left out would
    // otherwise escape the range checks below.
    ASSERT_EQ(last_state.size(), 8u);
    for (const auto& [panel, last] : last_state) {
        EXPECT_EQ(panel_empty_state(panel, 0), std::nullopt);
        // One past the last state must have no entry, so a state added to the table without a row
        // here is caught. The sum is an int and has to be cast back to the state's type.
        EXPECT_EQ(panel_empty_state(panel, static_cast<std::uint8_t>(last + 1)), std::nullopt);
    }
    // The lookup by name uses the hyphenated form, and an unknown name gives an empty result.
    EXPECT_EQ(empty_state_panel_named("plugin-admin"), EmptyStatePanel::plugin_admin);
    EXPECT_EQ(empty_state_panel_named("nope"), std::nullopt);
}

// Every row of the table: title, inner size, resizable, and whether a second request restores the
// window from minimised (the two naming dialogs and Open Remote only show and focus it).
TEST(ToolWindows, TableRows) {
    using W = ToolWindow;
    struct Row {
        W window;
        std::string_view title;
        int width;
        int height;
        Resizable resizable;
        // Restoring is the default, so only the three windows that differ spell it out.
        Restore restore = Restore::yes;
    };
    // Rows must follow the order of the enum, because the loop below requires each window's value
    // to equal its row number.
    const Row rows[] = {
        {W::go_to, "Go To…", 460, 320, Resizable::no},
        {W::about, "About Quillmark", 620, 300, Resizable::no},
        {W::column_editor, "Column / Multi-Selection Editor", 600, 545, Resizable::no},
        {W::software_updates, "Quillmark Software Updates", 640, 470, Resizable::yes},
        {W::windows, "Windows", 1020, 590, Resizable::yes},
        {W::summary, "Summary", 720, 470, Resizable::no},
        {W::checkpoint_name, "Create named checkpoint", 460, 190, Resizable::no, Restore::no},
        {W::debug_info, "Debug Info", 680, 540, Resizable::yes},
        {W::page_setup, "Page Setup", 860, 650, Resizable::yes},
        {W::preferences, "Preferences", 920, 680, Resizable::no},
        {W::style_configurator, "Style Configurator", 960, 720, Resizable::no},
        {W::command_line_arguments, "Command Line Arguments", 760, 620, Resizable::yes},
        {W::plugin_admin, "Plugin Admin", 920, 620, Resizable::yes},
        {W::context_menu_editor, "Edit Popup ContextMenu", 760, 600, Resizable::no},
        {W::shortcut_mapper, "Shortcut Mapper", 960, 700, Resizable::no},
        {W::find, "", 810, 640, Resizable::no},  // titled by its current tab
        {W::untitled_name, "Rename untitled tab", 500, 220, Resizable::no, Restore::no},
        {W::run, "Run…", 900, 480, Resizable::no},
        {W::run_macro, "Run a Macro Multiple Times", 440, 330, Resizable::no},
        {W::save_macro, "Save Current Recorded Macro", 520, 310, Resizable::no},
        {W::modify_macro, "Modify Shortcut/Delete Macro", 540, 320, Resizable::no},
        {W::compare, "Compare and Diff", 1180, 780, Resizable::yes},
        {W::open_remote, "Open Remote (SFTP)…", 700, 610, Resizable::no, Restore::no},
    };
    // Must hold before the loop: together with the check of each row's position it shows that
    // every window has exactly one row.
    ASSERT_EQ(std::size(rows), tool_window_count);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(static_cast<std::size_t>(row.window), i);
        const ToolWindowShape& shape = tool_window_shape(row.window);
        // The row number serves as the failure message because the title itself is in question,
        // and for the find window it is empty.
        EXPECT_EQ(shape.title, row.title) << i;
        EXPECT_EQ(shape.width, row.width) << row.title;
        EXPECT_EQ(shape.height, row.height) << row.title;
        EXPECT_EQ(shape.resizable, row.resizable) << row.title;
        EXPECT_EQ(shape.restore, row.restore) << row.title;
    }
}

}  // namespace
}  // namespace quillmark
