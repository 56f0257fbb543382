// The left dock's styles: which page body and switch button show for each combination of shown
// panels and page, the accent look of the shown page's button, the row colours of the Project
// Panels' tree and of Folder as Workspace in both themes, and the views hidden while a panel has
// nothing to show.
#include "quillmark/ui/workspace_panel_styles.hpp"

#include <gtest/gtest.h>

#include "quillmark/workspace/workspace_state.hpp"

namespace quillmark {
namespace {

constexpr Theme themes[] = {Theme::light, Theme::dark};

TEST(WorkspacePanelStyles, BodiesAndSwitchButtonsFollowShownPanelsAndPage) {
    using enum LeftDockPage;
    struct Case {
        LeftDockPanels panels;
        bool workspace_body, projects_body, workspace_button, projects_button;
    };
    const Case cases[] = {
        {{false, false, workspace}, false, false, false, false},
        {{true, false, workspace}, true, false, true, false},
        {{false, true, projects}, false, true, false, true},
        {{true, true, workspace}, true, false, true, true},
        {{true, true, projects}, false, true, true, true},
        // Folder as Workspace wanted, but the dock shows the Projects page.
        {{true, false, projects}, false, false, true, false},
        // A project panel shown while the dock is on the Workspace page.
        {{false, true, workspace}, false, false, false, true},
    };
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const Case& c : cases) {
            const Style workspace_body = style_workspace_body(p, c.panels);
            const Style projects_body = style_projects_body(p, c.panels);
            const auto where = ::testing::Message() << static_cast<int>(theme) << c.panels.workspace_shown
                                                    << c.panels.any_project_shown << static_cast<int>(c.panels.page);
            EXPECT_EQ(!workspace_body.hidden(), c.workspace_body) << where;
            EXPECT_EQ(!projects_body.hidden(), c.projects_body) << where;
            EXPECT_EQ(!style_shown_with_side_panel(workspace, c.panels).hidden(), c.workspace_button) << where;
            EXPECT_EQ(!style_shown_with_side_panel(projects, c.panels).hidden(), c.projects_button) << where;
            for (const Style& body : {workspace_body, projects_body}) {
                EXPECT_EQ(body.background, p.surface_alt) << where;
                EXPECT_EQ(body.padding.bottom, 6.0f);
                EXPECT_EQ(body.gap, 4.0f);
                EXPECT_EQ(body.min_height, 0.0f);
                EXPECT_EQ(body.width, percent(100));
                EXPECT_EQ(body.height, percent(100));
            }
        }
    }
}

TEST(WorkspacePanelStyles, SwitchButtonTakesTheAccentLookOnlyForTheShownPage) {
    using enum LeftDockPage;
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const LeftDockPage button : {workspace, projects}) {
            for (const LeftDockPage shown : {workspace, projects}) {
                const Style style = style_compact_toggle_button_page(p, button, shown);
                const bool lit = button == shown;
                EXPECT_EQ(style, style_compact_toggle_button(p, lit ? Active::yes : Active::no));
                EXPECT_EQ(style.background, lit ? at_percent(p.accent, 54) : transparent);
                EXPECT_EQ(style.border_colour, lit ? at_percent(p.accent, 72) : transparent);
                EXPECT_EQ(style.text_colour, p.text);
                EXPECT_EQ(style.font_size, 11.0f);
                EXPECT_EQ(style.height, px(24));
                ASSERT_NE(style.state(StyleState::hover), nullptr);
                EXPECT_EQ(style.state(StyleState::hover)->background, at_percent(p.accent, 34));
                // No focus ring: focus keeps the hover look and shows no outline.
                const Style* focus = style.state(StyleState::focus);
                ASSERT_NE(focus, nullptr);
                EXPECT_EQ(focus->outline, 0.0f);
                ASSERT_NE(focus->state(StyleState::hover), nullptr);
                ASSERT_NE(style.state(StyleState::focus_visible), nullptr);
                EXPECT_EQ(style.state(StyleState::focus_visible)->outline, 0.0f);
            }
        }
    }
}

TEST(WorkspacePanelStyles, ProjectRowsAndTabsMarkTheSelectedItemOfTheSelectedPanel) {
    struct Case {
        std::size_t row_panel, selected_panel;
        bool item_selected, lit;
    };
    const Case cases[] = {
        {0, 0, true, true},   {2, 2, true, true},
        {0, 0, false, false}, {1, 0, true, false},  // the same item in another panel is not the selection
        {2, 1, false, false},
    };
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const Case& c : cases) {
            const Style row = style_project_tree_row(p, c.row_panel, c.selected_panel, c.item_selected);
            EXPECT_EQ(row.background, c.lit ? p.window_alt : p.surface_alt)
                << static_cast<int>(theme) << c.row_panel << c.selected_panel << c.item_selected;
            EXPECT_EQ(row.text_colour, p.text);
            EXPECT_GE(contrast_ratio(*row.text_colour, *row.background), 4.5);
            EXPECT_EQ(row.padding.left, 8.0f);
            EXPECT_EQ(row.padding.top, 4.0f);
            EXPECT_EQ(row.radius, 0.0f);
        }
        for (std::size_t panel = 0; panel < 3; ++panel) {
            const Style tab = style_project_panel_choice(p, panel, 1);
            EXPECT_EQ(tab.background, panel == 1 ? std::optional(p.window_alt) : std::nullopt) << panel;
            EXPECT_EQ(tab.bold, true);
            EXPECT_EQ(tab.padding.left, 7.0f);
        }
        EXPECT_EQ(style_project_name_field(p).width, px(210));
        EXPECT_EQ(style_project_name_field(p).background, p.field);
        EXPECT_EQ(style_project_badge(p).background, at_percent(p.accent, 13));
        EXPECT_EQ(style_project_badge(p).font_size, 16.0f);
    }
}

TEST(WorkspacePanelStyles, ATreeAndNameEditorOfAPanelWithoutProjectsAreHidden) {
    for (const bool empty : {false, true}) {
        const Style tree = style_full_size_hidden_when_no_project(empty);
        EXPECT_EQ(tree.hidden(), empty);
        EXPECT_EQ(tree.min_height, 0.0f);
        EXPECT_EQ(style_project_name_section(empty).hidden(), empty);
    }
}

TEST(WorkspacePanelStyles, WorkspaceRowsTurnAccentWhileSelected) {
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const bool selected : {false, true}) {
            const Style root = style_selectable_row_flex_bold(p, selected);
            const Style entry = style_selectable_row_full_width(p, selected);
            for (const Style& row : {root, entry}) {
                EXPECT_EQ(row.background, selected ? p.accent : p.surface_alt) << static_cast<int>(theme);
                EXPECT_EQ(row.text_colour, selected ? p.on_accent : p.text);
                EXPECT_EQ(row.padding.left, 8.0f);
                EXPECT_EQ(row.padding.bottom, 4.0f);
            }
            EXPECT_EQ(root.bold, true);
            EXPECT_EQ(entry.bold, std::nullopt);
            EXPECT_EQ(entry.width, percent(100));
        }
        EXPECT_EQ(style_workspace_filter_field(p).width, px(280));
        EXPECT_EQ(style_workspace_filter_row(p).background, p.surface_alt);
        EXPECT_EQ(style_workspace_hint(p).border_colour, at_percent(p.text, 12));
        EXPECT_EQ(style_workspace_hint(p).border.top, 1.0f);
    }
}

TEST(WorkspacePanelStyles, TreeShowsOnlyInTheNormalStateAndTheActionOnlyWithALabel) {
    struct Case {
        WorkspaceListState state;
        bool tree_shown;
        std::string_view label;
    };
    const Case cases[] = {
        {WorkspaceListState::rows, true, ""},
        {WorkspaceListState::no_folder, false, "Add folder…"},
        {WorkspaceListState::indexing, false, ""},
        {WorkspaceListState::no_matches, false, "Clear filter"},
        {WorkspaceListState::unavailable, false, "Refresh"},
    };
    for (const Case& c : cases) {
        const auto state = static_cast<std::uint8_t>(c.state);
        EXPECT_EQ(!style_full_size_hidden_unless_tree(state).hidden(), c.tree_shown) << int{state};
        EXPECT_EQ(workspace_panel_action_label(c.state), c.label) << int{state};
        EXPECT_EQ(style_hidden_without_action_label(workspace_panel_action_label(c.state)).hidden(), c.label.empty())
            << int{state};
    }
}

}  // namespace
}  // namespace quillmark
