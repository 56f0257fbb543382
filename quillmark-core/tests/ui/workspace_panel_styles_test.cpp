// The left dock's styles: which page body and switch button show for each combination of shown
// panels and page, the accent look of the shown page's button, the row colours of the Project
// Panels' tree and of Folder as Workspace in both themes, and the views hidden while a panel has
// nothing to show.
#include "quillmark/ui/workspace_panel_styles.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quillmark/workspace/workspace_state.hpp"
#include "style_notation.hpp"

namespace quillmark {
namespace {

// The palette-dependent tests loop over both themes and compare with fields of the palette they
// have just built, so a failure means a style took the wrong palette role, not that a theme
// changed a colour.
constexpr Theme themes[] = {Theme::light, Theme::dark};

// Every style of the workspace and project panels, each of its variants, in both themes.
TEST(WorkspacePanelStyles, TheWholeTable) {
    // Shared text for both looks of the switch button. The first placeholder is the border colour
    // and the second the background; everything else, the hover part included, must be the same
    // whether the button is lit or not.
    constexpr std::string_view toggle =
        "height 24, min width 24, padding x 7, padding y 2, border 1, border colour {}, radius 3, background {}, "
        "text colour text, font size 11; hover: background accent at 34 %, border colour accent at 50 %; no focus "
        "ring";
    // The arguments fill the placeholders by position, so border comes before background: 72 %
    // goes to the border and 54 % to the fill. Swapping them would still format without an error
    // and only show up as a mismatch in the rows below. fmt::runtime moves the check of the format
    // string to run time, where a placeholder with no argument throws.
    const std::string lit = fmt::format(fmt::runtime(toggle), "accent at 72 %", "accent at 54 %");
    const std::string plain = fmt::format(fmt::runtime(toggle), "transparent", "transparent");
    // Both sets have every panel shown and differ only in the page, so a "display none" in the
    // body rows that use them can come from the page alone.
    const LeftDockPanels workspace_page{true, true, LeftDockPage::workspace};
    const LeftDockPanels projects_page{true, true, LeftDockPage::projects};
    using L = LeftDockPage;
    // Each row holds a label, a function that builds the style from a palette, and the style
    // written out as text. Colours are written as palette roles such as surface_alt or accent at
    // 50 %, so the same text holds for both themes. An empty text means the style sets nothing, as
    // for a name section that is not hidden. Words in brackets in a label tell variants of one
    // style apart.
    testing::expect_style_rows({
        {"style_field_210", [](const UiPalette& p) { return style_project_name_field(p); },
         "width 210, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_full_width_bold_pad_x_8", [](const UiPalette&) { return style_project_empty_title(); },
         "full width, bold, padding x 8"},
        {"style_font_10_pad_x_8", [](const UiPalette&) { return style_project_empty_line(); },
         "font size 10, padding x 8"},
        {"style_themed_centered_justify_center_font_16_bold_border",
         [](const UiPalette& p) { return style_project_badge(p); },
         "width 38, height 38, items centre, justify centre, font size 16, bold, border 1, border colour accent at "
         "50 %, radius 8, background accent at 13 %, text colour text at 80 %"},
        {"style_full_width_centered_gap_3_pad_6", [](const UiPalette&) { return style_project_tab_row(); },
         "full width, items centre, gap 3, padding 6"},
        {"style_full_width_gap_5_pad_x_7", [](const UiPalette&) { return style_project_menu_row(); },
         "full width, gap 5, padding x 7"},
        {"style_full_width_centered_gap_4_pad_7", [](const UiPalette&) { return style_project_name_row(); },
         "full width, items centre, gap 4, padding 7"},
        {"style_hidden_v2 (loaded)", [](const UiPalette&) { return style_project_name_section(false); }, ""},
        {"style_hidden_v2 (empty)", [](const UiPalette&) { return style_project_name_section(true); }, "display none"},
        {"style_full_width_height_min_height_0_gap_4_pad_bottom (Projects)",
         [projects_page](const UiPalette& p) { return style_projects_body(p, projects_page); },
         "full width, full height, min height 0, gap 4, padding bottom 6, background surface_alt"},
        {"style_full_width_height_min_height_0_gap_4_pad_bottom (Workspace page)",
         [workspace_page](const UiPalette& p) { return style_projects_body(p, workspace_page); },
         "full width, full height, min height 0, gap 4, padding bottom 6, background surface_alt, display none"},
        {"style_centered_gap_4", [](const UiPalette&) { return style_project_empty_actions(); }, "items centre, gap 4"},
        {"style_page_column_24", [](const UiPalette&) { return style_page_column_24(); },
         "full size, items start, justify start, gap 7, padding x 14, padding top 24"},
        {"style_compact_toggle_button_page (its page)",
         [](const UiPalette& p) { return style_compact_toggle_button_page(p, L::projects, L::projects); }, lit},
        {"style_compact_toggle_button_page (other page)",
         [](const UiPalette& p) { return style_compact_toggle_button_page(p, L::projects, L::workspace); }, plain},
        {"style_project_tree_row (selected)", [](const UiPalette& p) { return style_project_tree_row(p, 1, 1, true); },
         "full width, justify start, padding x 8, padding y 4, border 0, radius 0, text colour text, background "
         "window_alt"},
        {"style_project_tree_row (other panel)",
         [](const UiPalette& p) { return style_project_tree_row(p, 0, 1, true); },
         "full width, justify start, padding x 8, padding y 4, border 0, radius 0, text colour text, background "
         "surface_alt"},
        {"style_pad_x_8_pad_y_4", [](const UiPalette&) { return style_project_caption(); }, "padding x 8, padding y 4"},
        {"style_project_panel_choice (selected)",
         [](const UiPalette& p) { return style_project_panel_choice(p, 2, 2); },
         "display flex, padding x 7, padding y 4, bold, background window_alt"},
        {"style_project_panel_choice", [](const UiPalette& p) { return style_project_panel_choice(p, 0, 2); },
         "display flex, padding x 7, padding y 4, bold"},
        {"style_full_size_hidden_when_no_project",
         [](const UiPalette&) { return style_full_size_hidden_when_no_project(true); },
         "full size, min height 0, display none"},
        {"style_shown_with_side_panel (projects)",
         [](const UiPalette&) {
             // No project panel is shown, so the Projects button goes away.
             return style_shown_with_side_panel(L::projects, {true, false, L::workspace});
         },
         "display none"},
        {"style_shown_with_side_panel (workspace)",
         [](const UiPalette&) {
             // The same panels as in the row above, asked for the other button: the workspace
             // panel is shown, so nothing is set and the button stays.
             return style_shown_with_side_panel(L::workspace, {true, false, L::workspace});
         },
         ""},
        {"style_field_280", [](const UiPalette& p) { return style_workspace_filter_field(p); },
         "width 280, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_full_width_pad_x_8_pad_y_5_font_11", [](const UiPalette&) { return style_workspace_status_line(); },
         "full width, padding x 8, padding y 5, font size 11"},
        {"style_full_width_pad_x_8_pad_y_5_font_10_border_top_themed",
         [](const UiPalette& p) { return style_workspace_hint(p); },
         "full width, padding x 8, padding y 5, font size 10, border top 1, border colour text at 12 %"},
        {"style_full_width_centered_themed_bg", [](const UiPalette& p) { return style_workspace_filter_row(p); },
         "full width, items centre, background surface_alt"},
        {"style_full_width_centered_gap_5_pad_7", [](const UiPalette&) { return style_panel_header_row(); },
         "full width, items centre, gap 5, padding 7"},
        {"style_full_width_height_min_height_0_gap_4_pad_bottom_v2",
         [workspace_page](const UiPalette& p) { return style_workspace_body(p, workspace_page); },
         "full width, full height, min height 0, gap 4, padding bottom 6, background surface_alt"},
        {"style_selectable_row_flex_bold (selected)",
         [](const UiPalette& p) { return style_selectable_row_flex_bold(p, true); },
         "display flex, justify start, padding x 8, padding y 4, border 0, radius 0, bold, text colour on_accent, "
         "background accent"},
        {"style_selectable_row_full_width",
         [](const UiPalette& p) { return style_selectable_row_full_width(p, false); },
         "full width, justify start, padding x 8, padding y 4, border 0, radius 0, text colour text, background "
         "surface_alt"},
        {"style_full_size_hidden_unless_tree", [](const UiPalette&) { return style_full_size_hidden_unless_tree(2); },
         "full size, min height 0, display none"},
        {"style_hidden_without_action_label", [](const UiPalette&) { return style_hidden_without_action_label(""); },
         "display none"},
    });
}

// A body needs two things, its panel shown and the dock on its page, while a switch button needs
// only its panel shown. With both panels shown on the workspace page, for instance, one body but
// both buttons are visible, which is what lets the user switch to the other page.
TEST(WorkspacePanelStyles, BodiesAndSwitchButtonsFollowShownPanelsAndPage) {
    using enum LeftDockPage;
    struct Case {
        // Filled by position in the table: workspace panel shown, a project panel shown, current
        // page.
        LeftDockPanels panels;
        // These say what is visible, so the checks below negate hidden(). Bodies come before
        // buttons, and workspace before projects in each pair; the rows are filled by position, so
        // reordering these flags would silently change their meaning.
        bool workspace_body, projects_body, workspace_button, projects_button;
    };
    // The last two rows are the mismatched ones: the page belongs to a panel that is not shown.
    // Both bodies are then hidden, yet the button of the shown panel stays, so the dock can still
    // be moved to a page with content.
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
            // The stream operator returns a reference to the temporary message, and auto copies
            // it, so the text can be reused by every check of this case. It prints the theme, the
            // two shown flags and the page, with the enums cast to int to make them printable.
            const auto where = ::testing::Message() << static_cast<int>(theme) << c.panels.workspace_shown
                                                    << c.panels.any_project_shown << static_cast<int>(c.panels.page);
            EXPECT_EQ(!workspace_body.hidden(), c.workspace_body) << where;
            EXPECT_EQ(!projects_body.hidden(), c.projects_body) << where;
            EXPECT_EQ(!style_shown_with_side_panel(workspace, c.panels).hidden(), c.workspace_button) << where;
            EXPECT_EQ(!style_shown_with_side_panel(projects, c.panels).hidden(), c.projects_button) << where;
            // Hidden bodies are checked too: hiding changes only whether the body is displayed,
            // and its size, spacing and background stay as they are.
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

// Of the four pairs of button and shown page, the two where they match must be lit. Shown panels
// play no part here; whether the button is visible at all is decided by
// style_shown_with_side_panel.
TEST(WorkspacePanelStyles, SwitchButtonTakesTheAccentLookOnlyForTheShownPage) {
    using enum LeftDockPage;
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const LeftDockPage button : {workspace, projects}) {
            for (const LeftDockPage shown : {workspace, projects}) {
                const Style style = style_compact_toggle_button_page(p, button, shown);
                const bool lit = button == shown;
                // Ties the page button to the general compact toggle as a whole. The single values
                // below are still needed, since a change to the shared toggle would alter both
                // sides of this comparison and pass it.
                EXPECT_EQ(style, style_compact_toggle_button(p, lit ? Active::yes : Active::no));
                // An unlit button has an explicit transparent fill and border rather than unset
                // ones.
                EXPECT_EQ(style.background, lit ? at_percent(p.accent, 54) : transparent);
                EXPECT_EQ(style.border_colour, lit ? at_percent(p.accent, 72) : transparent);
                EXPECT_EQ(style.text_colour, p.text);
                EXPECT_EQ(style.font_size, 11.0f);
                EXPECT_EQ(style.height, px(24));
                // state() gives a pointer that is null when the style has no such state. ASSERT
                // leaves the test at that point, so the next line never dereferences null.
                ASSERT_NE(style.state(StyleState::hover), nullptr);
                // The hover fill is the same for lit and unlit buttons, so a lit button goes from
                // 54 % to 34 % accent under the pointer.
                EXPECT_EQ(style.state(StyleState::hover)->background, at_percent(p.accent, 34));
                // No focus ring: focus keeps the hover look and shows no outline.
                const Style* focus = style.state(StyleState::focus);
                ASSERT_NE(focus, nullptr);
                EXPECT_EQ(focus->outline, 0.0f);
                // The hover state is looked up inside the focus style, so a focused button still
                // reacts to the pointer.
                ASSERT_NE(focus->state(StyleState::hover), nullptr);
                ASSERT_NE(style.state(StyleState::focus_visible), nullptr);
                EXPECT_EQ(style.state(StyleState::focus_visible)->outline, 0.0f);
            }
        }
    }
}

// A tree row is lit only if its item is selected and its panel is the selected one. Item selection
// alone is not enough: row panel 1 with selected panel 0 and a selected item stays on surface_alt.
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
            // Text colour is the same on lit and unlit rows, so it has to stay readable on both
            // window_alt and surface_alt, in each theme.
            EXPECT_GE(contrast_ratio(*row.text_colour, *row.background), 4.5);
            EXPECT_EQ(row.padding.left, 8.0f);
            EXPECT_EQ(row.padding.top, 4.0f);
            EXPECT_EQ(row.radius, 0.0f);
        }
        // Panel 1 is the selected one, so panels 0 and 2 cover the choices on either side of it.
        for (std::size_t panel = 0; panel < 3; ++panel) {
            const Style tab = style_project_panel_choice(p, panel, 1);
            // An unselected choice leaves its background unset, which is not the same as
            // transparent. Wrapping the colour in std::optional gives both branches of the
            // conditional a common type.
            EXPECT_EQ(tab.background, panel == 1 ? std::optional(p.window_alt) : std::nullopt) << panel;
            // Every choice is bold, so weight does not mark the selection; only the background
            // does.
            EXPECT_EQ(tab.bold, true);
            EXPECT_EQ(tab.padding.left, 7.0f);
        }
        EXPECT_EQ(style_project_name_field(p).width, px(210));
        EXPECT_EQ(style_project_name_field(p).background, p.field);
        EXPECT_EQ(style_project_badge(p).background, at_percent(p.accent, 13));
        EXPECT_EQ(style_project_badge(p).font_size, 16.0f);
    }
}

// One flag, true when the panel has no project, hides both the tree and the name editor, so the
// two appear and disappear together.
TEST(WorkspacePanelStyles, ATreeAndNameEditorOfAPanelWithoutProjectsAreHidden) {
    for (const bool empty : {false, true}) {
        const Style tree = style_full_size_hidden_when_no_project(empty);
        EXPECT_EQ(tree.hidden(), empty);
        // The minimum height is set in both cases; only the display changes with the flag.
        EXPECT_EQ(tree.min_height, 0.0f);
        EXPECT_EQ(style_project_name_section(empty).hidden(), empty);
    }
}

// Unlike project tree rows, which keep their text colour, these rows change background and text
// together: accent with on_accent when selected, surface_alt with text otherwise. Changing one
// without the other could leave the text hard to read.
TEST(WorkspacePanelStyles, WorkspaceRowsTurnAccentWhileSelected) {
    for (const Theme theme : themes) {
        const UiPalette p = make_ui_palette(theme);
        for (const bool selected : {false, true}) {
            const Style root = style_selectable_row_flex_bold(p, selected);
            const Style entry = style_selectable_row_full_width(p, selected);
            // The two row kinds share colours and padding, so they are checked in one loop; what
            // sets them apart, weight and width, follows after it.
            for (const Style& row : {root, entry}) {
                EXPECT_EQ(row.background, selected ? p.accent : p.surface_alt) << static_cast<int>(theme);
                EXPECT_EQ(row.text_colour, selected ? p.on_accent : p.text);
                EXPECT_EQ(row.padding.left, 8.0f);
                EXPECT_EQ(row.padding.bottom, 4.0f);
            }
            EXPECT_EQ(root.bold, true);
            // Unset rather than false: the entry style says nothing about weight.
            EXPECT_EQ(entry.bold, std::nullopt);
            EXPECT_EQ(entry.width, percent(100));
        }
        EXPECT_EQ(style_workspace_filter_field(p).width, px(280));
        EXPECT_EQ(style_workspace_filter_row(p).background, p.surface_alt);
        EXPECT_EQ(style_workspace_hint(p).border_colour, at_percent(p.text, 12));
        EXPECT_EQ(style_workspace_hint(p).border.top, 1.0f);
    }
}

// The tree and the action are decided separately: the tree by the state, the action by whether the
// state's label is empty. While indexing, neither is shown.
TEST(WorkspacePanelStyles, TreeShowsOnlyInTheNormalStateAndTheActionOnlyWithALabel) {
    struct Case {
        WorkspaceListState state;
        bool tree_shown;
        // An empty label means the state offers no action.
        std::string_view label;
    };
    // Each state other than rows hides the tree; of those, indexing is the one without a label. A
    // state added to the enum needs a row here to be covered.
    const Case cases[] = {
        {WorkspaceListState::rows, true, ""},
        {WorkspaceListState::no_folder, false, "Add folder…"},
        {WorkspaceListState::indexing, false, ""},
        {WorkspaceListState::no_matches, false, "Clear filter"},
        {WorkspaceListState::unavailable, false, "Refresh"},
    };
    for (const Case& c : cases) {
        // The style function takes the state as a plain number, so the enum is cast first. The
        // failure messages widen it to int because a std::uint8_t would be printed as a character.
        const auto state = static_cast<std::uint8_t>(c.state);
        EXPECT_EQ(!style_full_size_hidden_unless_tree(state).hidden(), c.tree_shown) << int{state};
        EXPECT_EQ(workspace_panel_action_label(c.state), c.label) << int{state};
        // Passes the real label straight into the style, so the two functions are checked as a
        // pair: no_matches gives "Clear filter" and a visible action, rows gives an empty label
        // and a hidden one.
        EXPECT_EQ(style_hidden_without_action_label(workspace_panel_action_label(c.state)).hidden(), c.label.empty())
            << int{state};
    }
}

}  // namespace
}  // namespace quillmark
