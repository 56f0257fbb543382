/*
 * Checks the small choices behind the side pages, the bottom panel, mouse selection and the
 * toolbar with plain values, so no window is built. Most cases pass literal arguments to a helper
 * and compare what it returns. The bottom panel case works on a set of signal cells instead: the
 * test sets the shown flags first, and update_bottom_panel_page then moves the page cell by what
 * they say.
 */
#include "window_core/state_helpers.hpp"

#include <gtest/gtest.h>

namespace quillmark::app {
namespace {

TEST(StateHelpers, SidePagesWrapAndSkipHiddenOnes) {
    struct Case {
        std::array<bool, 6> shown;
        std::uint8_t current;
        std::uint8_t expected;
    };
    // The search starts after the current page and wraps: with pages 0 and 2 shown, 0 leads to 2
    // and 2 back to 0. A page shown alone yields itself, and no_page as the start finds the first
    // shown one.
    const std::vector<Case> cases = {
        {{true, false, true, false, false, false}, 0, 2},
        {{true, false, true, false, false, false}, 2, 0},
        {{false, false, false, false, false, true}, 5, 5},
        {{false, false, false, false, false, false}, 1, no_page},
        {{false, true, false, false, false, false}, no_page, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(next_visible_side_page(c.shown, c.current), c.expected);
    EXPECT_EQ(prefer_shown_page(true, true, 1), 1);
    EXPECT_EQ(prefer_shown_page(true, false, 1), 0);
    EXPECT_EQ(prefer_shown_page(false, false, 0), 2);
}

TEST(StateHelpers, BottomDockPageFollowsWhatIsShown) {
    const Settings settings = default_settings();
    const LaunchOptions options;
    auto cells = make_app_signals(SignalStart{settings, options, std::nullopt});
    cells->search_results_shown.set(true);
    cells->command_output_shown.set(true);
    // The flag is set before the call, because the helper judges the page by the cells as they
    // stand.
    update_bottom_panel_page(*cells, BottomPanelTab::results, true);
    EXPECT_EQ(cells->bottom_panel_page.peek(), BottomPanelTab::results);
    // Hiding Search Results while the output shows switches to the output…
    cells->search_results_shown.set(false);
    update_bottom_panel_page(*cells, BottomPanelTab::results, false);
    EXPECT_EQ(cells->bottom_panel_page.peek(), BottomPanelTab::output);
    // …hiding the output while Search Results is hidden too leaves the page as it is.
    cells->command_output_shown.set(false);
    update_bottom_panel_page(*cells, BottomPanelTab::output, false);
    EXPECT_EQ(cells->bottom_panel_page.peek(), BottomPanelTab::output);
}

TEST(StateHelpers, ClicksAndToolbarStates) {
    EXPECT_EQ(click_selection_mode(Qt::ShiftModifier | Qt::ControlModifier), 2);
    EXPECT_EQ(click_selection_mode(Qt::ControlModifier), 1);
    // Meta beside Control cancels the mode instead of adding to it.
    EXPECT_EQ(click_selection_mode(Qt::ControlModifier | Qt::MetaModifier), 0);
    EXPECT_EQ(click_selection_mode(Qt::NoModifier), 0);

    const ActiveEditorFacts none;
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::save, none, 0));
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::copy, none, 0));
    const ActiveEditorFacts selected{true, true, true, true};
    EXPECT_TRUE(toolbar_command_enabled(ToolbarCommand::save, selected, 0));
    EXPECT_TRUE(toolbar_command_enabled(ToolbarCommand::copy, selected, 0));
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::cut, selected, 0));  // read-only
    // Zoom needs no open document; it stops at -10 and at 60.
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::zoom_out, none, -10));
    EXPECT_TRUE(toolbar_command_enabled(ToolbarCommand::zoom_in, none, -10));
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::zoom_in, none, 60));
    EXPECT_FALSE(toolbar_command_enabled(ToolbarCommand::restore_default_zoom, none, 0));
}

}  // namespace
}  // namespace quillmark::app
