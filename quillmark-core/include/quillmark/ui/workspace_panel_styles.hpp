// Style functions of the left dock: the switch between Folder as Workspace and the Project
// Panels, the two page bodies, the Project Panels' tabs, tree rows, name editor and empty state,
// and the Folder as Workspace filter, status line, rows, empty state and hint. The signals they
// depend on (which panels are shown, the dock's page, the selected panel and item, the state of
// the workspace list) are passed in as the plain values the caller's effect read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The page the left dock shows.
enum class LeftDockPage : std::uint8_t { workspace, projects };

// What the left dock's page bodies and switch buttons depend on.
struct LeftDockPanels {
    bool workspace_shown = false;    // Folder as Workspace is wanted
    bool any_project_shown = false;  // at least one of the three Project Panels is shown
    LeftDockPage page = LeftDockPage::workspace;
};

// The compact toggle: the accent look while on, a bare button while off; lit on hover either way.
[[nodiscard]] Style style_compact_toggle_button(const UiPalette& palette, Active on);
// A switch button of the left dock: the toggle's accent look while its page is the shown page.
[[nodiscard]] Style style_compact_toggle_button_page(const UiPalette& palette, LeftDockPage button_page,
                                                     LeftDockPage shown_page);
// Hides a switch button whose page has nothing to show: the Projects button while no Project
// Panel is shown, the Workspace button while Folder as Workspace is not.
[[nodiscard]] Style style_shown_with_side_panel(LeftDockPage button_page, const LeftDockPanels& panels);

// The page bodies: each shows only while its panel is on and the dock shows its page.
[[nodiscard]] Style style_workspace_body(const UiPalette& palette, const LeftDockPanels& panels);
[[nodiscard]] Style style_projects_body(const UiPalette& palette, const LeftDockPanels& panels);

// The column of an empty state, from the top left.
[[nodiscard]] Style style_page_column_24();

// Project Panels. `panel_empty` is whether the selected panel holds no project.
[[nodiscard]] Style style_project_tab_row();
// A panel's tab, filled while it is the selected panel.
[[nodiscard]] Style style_project_panel_choice(const UiPalette& palette, std::size_t panel, std::size_t selected_panel);
[[nodiscard]] Style style_project_menu_row();
[[nodiscard]] Style style_full_size_hidden_when_no_project(bool panel_empty);
// A tree row: window_alt on the selected item of the selected panel, surface_alt otherwise.
[[nodiscard]] Style style_project_tree_row(const UiPalette& palette, std::size_t row_panel, std::size_t selected_panel,
                                           bool item_selected);
// The caption and name field under the tree, hidden with it.
[[nodiscard]] Style style_project_name_section(bool panel_empty);
[[nodiscard]] Style style_project_caption();
[[nodiscard]] Style style_project_name_row();
[[nodiscard]] Style style_project_name_field(const UiPalette& palette);
// The empty state's badge, title, line and button row.
[[nodiscard]] Style style_project_badge(const UiPalette& palette);
[[nodiscard]] Style style_project_empty_title();
[[nodiscard]] Style style_project_empty_line();
[[nodiscard]] Style style_project_empty_actions();

// Folder as Workspace.
[[nodiscard]] Style style_panel_header_row();
[[nodiscard]] Style style_workspace_filter_row(const UiPalette& palette);
[[nodiscard]] Style style_workspace_filter_field(const UiPalette& palette);
[[nodiscard]] Style style_workspace_status_line();
[[nodiscard]] Style style_workspace_hint(const UiPalette& palette);
// The row list, shown only while the list state is 0 (rows): hidden with no roots (1), while
// indexing (2), when the filter matches nothing (3) and when the index holds no entry (4).
[[nodiscard]] Style style_full_size_hidden_unless_tree(std::uint8_t workspace_row_state);
// Rows: accent with on_accent text while the row's item is selected, else surface_alt with text.
// Root rows are bold.
[[nodiscard]] Style style_selectable_row_flex_bold(const UiPalette& palette, bool selected);
[[nodiscard]] Style style_selectable_row_full_width(const UiPalette& palette, bool selected);
// The empty state's action button, hidden while its state offers no action.
[[nodiscard]] Style style_hidden_without_action_label(std::string_view action_label);

}  // namespace quillmark
