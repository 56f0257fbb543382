#include "quillmark/panels/side_panel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quillmark/panels/panel_empty_state.hpp"
#include "quillmark/panels/tool_windows.hpp"

namespace quillmark {
namespace {

using T = SidePanelTab;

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
    EXPECT_EQ(next_visible_side_tab(flags({}), std::nullopt), std::nullopt);
    EXPECT_EQ(next_visible_side_tab(flags({T::map, T::chars}), std::nullopt), T::map);
}

TEST(SidePanelTexts, LabelsAndSwitchTexts) {
    EXPECT_EQ(side_panel_tab_label(T::functions), "Functions");
    EXPECT_EQ(side_panel_tab_tooltip(T::clipboard), "Show Clipboard History");
    EXPECT_EQ(panel_switch_text(side_panel_tab_label(T::chars)), "Chars panel");
    EXPECT_EQ(bottom_panel_tab_label(BottomPanelTab::results), "Results");
    EXPECT_EQ(bottom_panel_tab_tooltip(BottomPanelTab::output), "Show captured command output");
}

TEST(FormatThousands, Separators) {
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

TEST(PanelEmptyState, TableRows) {
    EXPECT_EQ(panel_empty_state(EmptyStatePanel::function_list, 0), std::nullopt);
    const auto no_match = panel_empty_state(EmptyStatePanel::function_list, 3);
    ASSERT_TRUE(no_match);
    EXPECT_EQ(no_match->glyph, "{ }");
    EXPECT_EQ(no_match->button, "Clear filter");
    const auto paused = panel_empty_state(EmptyStatePanel::clipboard_history, 2);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->glyph, "");
    EXPECT_EQ(paused->title, "Clipboard capture is paused");
    const auto indexing = panel_empty_state(EmptyStatePanel::folder_as_workspace, 2);
    ASSERT_TRUE(indexing);
    EXPECT_EQ(indexing->button, std::nullopt);
    EXPECT_EQ(panel_empty_state(EmptyStatePanel::document_map, 3), std::nullopt);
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
        Restore restore = Restore::yes;
    };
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
    ASSERT_EQ(std::size(rows), tool_window_count);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(static_cast<std::size_t>(row.window), i);
        const ToolWindowShape& shape = tool_window_shape(row.window);
        EXPECT_EQ(shape.title, row.title) << i;
        EXPECT_EQ(shape.width, row.width) << row.title;
        EXPECT_EQ(shape.height, row.height) << row.title;
        EXPECT_EQ(shape.resizable, row.resizable) << row.title;
        EXPECT_EQ(shape.restore, row.restore) << row.title;
    }
}

}  // namespace
}  // namespace quillmark
