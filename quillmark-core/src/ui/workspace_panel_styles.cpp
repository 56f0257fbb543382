/*
 * Builds the styles for the left dock, which switches between a projects page and a workspace
 * page. The page bodies and their toggle buttons take their visibility from the same
 * LeftDockPanels value, so they have to be built from one consistent copy of it. Rows, fields,
 * badges and hints then take their colours from the palette, and several styles hide themselves
 * when their content is empty. No state is kept here, so a change of page, selection or theme
 * shows once the styles are built again.
 */
#include "quillmark/ui/workspace_panel_styles.hpp"

#include "quillmark/ui/side_panel_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {

namespace {

// The body both pages share: a full-height column on surface_alt.
Style page_body(const UiPalette& p, bool shown) {
    Style style;
    // The fill is surface_alt, the same colour that unselected rows use, so those rows blend into
    // the page.
    style.full_width().full_height().set_min_height(0).set_gap(4).set_padding_bottom(6).set_background(p.surface_alt);
    // hide_when takes the opposite sense of shown, hence the negation here and in the other styles
    // that start from a shown flag.
    return std::move(style.hide_when(!shown));
}

// Selected rows of Folder as Workspace turn accent; the others sit on the panel's fill.
Style& selectable_row_colours(Style& style, const UiPalette& p, bool selected) {
    // Text and fill are set as a pair, since on_accent is meant to be read on accent and text on
    // surface_alt. The reference returned is the caller's own style, which must outlive its use.
    if (selected) return style.set_text_colour(p.on_accent).set_background(p.accent);
    return style.set_text_colour(p.text).set_background(p.surface_alt);
}

}  // namespace

// The same look as the side panel's tab buttons.
Style style_compact_toggle_button(const UiPalette& p, Active on) { return style_panel_tab_button(p, on); }

Style style_compact_toggle_button_page(const UiPalette& p, LeftDockPage button_page, LeftDockPage shown_page) {
    // A button looks active when the page it opens is the one now shown.
    return style_compact_toggle_button(p, button_page == shown_page ? Active::yes : Active::no);
}

Style style_shown_with_side_panel(LeftDockPage button_page, const LeftDockPanels& panels) {
    // Whether a button is visible depends on its panel being shown, not on the current page, so
    // both buttons can be visible at once. A button page other than projects follows
    // workspace_shown.
    const bool shown = button_page == LeftDockPage::projects ? panels.any_project_shown : panels.workspace_shown;
    return std::move(Style{}.hide_when(!shown));
}

Style style_workspace_body(const UiPalette& p, const LeftDockPanels& panels) {
    // Both conditions are needed: the panel can be shown while the dock is turned to the projects
    // page, and the body must then stay hidden.
    return page_body(p, panels.workspace_shown && panels.page == LeftDockPage::workspace);
}

Style style_projects_body(const UiPalette& p, const LeftDockPanels& panels) {
    // Testing for any page other than workspace makes this the counterpart of
    // style_workspace_body, so the two bodies are never visible together. Both can be hidden, as
    // when the page is workspace but workspace_shown is false.
    return page_body(p, panels.any_project_shown && panels.page != LeftDockPage::workspace);
}

Style style_page_column_24() {
    return std::move(
        Style{}.full_size().items_start().justify_start().set_gap(7).set_padding_x(14).set_padding_top(24));
}

Style style_project_tab_row() { return std::move(Style{}.full_width().items_centre().set_gap(3).set_padding(6)); }

Style style_project_panel_choice(const UiPalette& p, std::size_t panel, std::size_t selected_panel) {
    Style style;
    style.display_flex().set_padding_x(7).set_padding_y(4).set_bold();
    // Choices that are not selected get no background set here and keep the default of Style.
    if (panel == selected_panel) style.set_background(p.window_alt);
    return style;
}

Style style_project_menu_row() { return std::move(Style{}.full_width().set_gap(5).set_padding_x(7)); }

Style style_full_size_hidden_when_no_project(bool panel_empty) {
    // A full-size element with no minimum height can shrink inside its column; it is hidden when
    // the panel is empty.
    return std::move(Style{}.full_size().set_min_height(0).hide_when(panel_empty));
}

Style style_project_tree_row(const UiPalette& p, std::size_t row_panel, std::size_t selected_panel,
                             bool item_selected) {
    // item_selected counts just within the selected panel. With panel 0 selected, a row of panel 1
    // keeps the plain fill even if its item_selected is true, so two panels do not show a
    // highlight at once.
    const bool selected = row_panel == selected_panel && item_selected;
    return std::move(Style{}
                         .full_width()
                         .justify_start()
                         .set_padding_x(8)
                         .set_padding_y(4)
                         .set_border(0)
                         .set_radius(0)
                         .set_text_colour(p.text)
                         .set_background(selected ? p.window_alt : p.surface_alt));
}

// Goes by the same kind of flag as style_full_size_hidden_when_no_project, so passing both the
// same value hides the name section and the tree together.
Style style_project_name_section(bool panel_empty) { return std::move(Style{}.hide_when(panel_empty)); }

Style style_project_caption() { return std::move(Style{}.set_padding_x(8).set_padding_y(4)); }

Style style_project_name_row() { return std::move(Style{}.full_width().items_centre().set_gap(4).set_padding(7)); }

Style style_project_name_field(const UiPalette& p) { return style_text_field(Style{}, p, 210); }

Style style_project_badge(const UiPalette& p) {
    // Border, fill and letter are see-through versions of palette colours. With opaque colours the
    // alphas are 128 for the border (127.5 rounded up), 33 for the fill and 204 for the text.
    return std::move(Style{}
                         .set_width(38)
                         .set_height(38)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(16)
                         .set_bold()
                         .set_border(1)
                         .set_border_colour(at_percent(p.accent, 50))
                         .set_radius(8)
                         .set_background(at_percent(p.accent, 13))
                         .set_text_colour(at_percent(p.text, 80)));
}

Style style_project_empty_title() { return std::move(Style{}.full_width().set_bold().set_padding_x(8)); }

Style style_project_empty_line() { return std::move(Style{}.set_font_size(10).set_padding_x(8)); }

Style style_project_empty_actions() { return std::move(Style{}.items_centre().set_gap(4)); }

Style style_panel_header_row() { return std::move(Style{}.full_width().items_centre().set_gap(5).set_padding(7)); }

Style style_workspace_filter_row(const UiPalette& p) {
    // Uses the fill of the page body, so the row does not stand out as a separate band.
    return std::move(Style{}.full_width().items_centre().set_background(p.surface_alt));
}

Style style_workspace_filter_field(const UiPalette& p) { return style_text_field(Style{}, p, 280); }

Style style_workspace_status_line() {
    return std::move(Style{}.full_width().set_padding_x(8).set_padding_y(5).set_font_size(11));
}

Style style_workspace_hint(const UiPalette& p) {
    // The thin line on top separates the hint from what is above it; at 12 percent of an opaque
    // text colour its alpha is 31.
    return std::move(
        Style{}.full_width().set_padding_x(8).set_padding_y(5).set_font_size(10).set_border_top(1).set_border_colour(
            at_percent(p.text, 12)));
}

Style style_full_size_hidden_unless_tree(std::uint8_t workspace_row_state) {
    // State 0 is the one value that shows the element; 1 or any other value hides it.
    return std::move(Style{}.full_size().set_min_height(0).hide_when(workspace_row_state != 0));
}

Style style_selectable_row_flex_bold(const UiPalette& p, bool selected) {
    Style style;
    // Shares its padding, border and colours with style_selectable_row_full_width; the differences
    // are the flex display, the bold text and the absence of full width. A change to the row
    // spacing belongs in both.
    style.display_flex().justify_start().set_padding_x(8).set_padding_y(4).set_border(0).set_radius(0).set_bold();
    return std::move(selectable_row_colours(style, p, selected));
}

Style style_selectable_row_full_width(const UiPalette& p, bool selected) {
    Style style;
    style.full_width().justify_start().set_padding_x(8).set_padding_y(4).set_border(0).set_radius(0);
    return std::move(selectable_row_colours(style, p, selected));
}

Style style_hidden_without_action_label(std::string_view action_label) {
    // An empty label hides the element, so no blank button or gap is left.
    return std::move(Style{}.hide_when(action_label.empty()));
}

}  // namespace quillmark
