/*
 * Collects the box, text and layout styles used by the macro, run and update dialogs and by plain
 * forms. The functions keep no state: each builds a new Style, taking its colours from the palette
 * where it needs any. Boxes that should look alike go through surface_group, so a change there
 * reaches several dialogs at once.
 */
#include "quillmark/ui/dialog_form_styles.hpp"

#include <utility>

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {

namespace {

// The raised group on surface that the dialogs share; only the gap between children differs.
Style surface_group(const UiPalette& p, float gap) {
    return std::move(Style{}
                         .full_width()
                         .set_gap(gap)
                         .set_padding(12)
                         .set_background(p.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 16))
                         .set_radius(4));
}

}  // namespace

// Starts from a blank Style and leaves the whole look to style_text_field, so changes to text
// fields belong there.
Style style_field(const UiPalette& palette, float width) { return style_text_field(Style{}, palette, width); }

Style style_input_box(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_min_height(32)
                         .set_padding_x(10)
                         .set_padding_y(7)
                         .set_background(p.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 14))
                         .set_radius(4));
}

Style style_group_box(const UiPalette& palette) { return surface_group(palette, 9); }

// Sets a border width but no border colour, background or radius, unlike style_input_box, whose
// minimum height of 32 it shares.
Style style_macro_choice_box() { return std::move(Style{}.full_width().set_min_height(32).set_border(1)); }

// In flexbox terms, a basis of 0 shares out the space without regard to content, and a minimum
// width of 0 lets long content shrink instead of pushing its neighbours out.
Style style_grow_to_fill() { return std::move(Style{}.set_grow(1).set_basis(0).set_min_width(0)); }

Style style_repeat_mode_group(const UiPalette& palette) { return surface_group(palette, 6); }

Style style_saved_macro_group(const UiPalette& palette) { return surface_group(palette, 10); }

Style style_run_dialog_column() { return std::move(Style{}.full_width().set_gap(12)); }

Style style_run_dialog_group(const UiPalette& palette) { return surface_group(palette, 8); }

// Repeats the surface, border strength and radius of style_input_box; change both together if they
// are to keep matching.
Style style_run_dialog_command_row(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .items_centre()
                         .set_gap(7)
                         .set_padding_x(10)
                         .set_padding_y(8)
                         .set_background(p.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 14))
                         .set_radius(4));
}

Style style_run_dialog_field_column() { return std::move(Style{}.set_width(410).set_gap(5)); }

// The on_accent text colour goes with the accent background, so the two should be changed as a
// pair.
Style style_update_mark(const UiPalette& p) {
    return std::move(Style{}
                         .set_size(58, 58)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(28)
                         .set_bold()
                         .set_text_colour(p.on_accent)
                         .set_background(p.accent)
                         .set_radius(14));
}

Style style_update_badge(const UiPalette& p) {
    return std::move(Style{}.set_font_size(10).set_bold().set_text_colour(p.accent));
}

Style style_update_title() { return std::move(Style{}.set_font_size(24).set_bold()); }

Style style_update_text() { return std::move(Style{}.set_font_size(12).set_line_height(1.4F)); }

// Growing from a basis of 0 makes the titles take the room that their neighbours leave.
Style style_update_titles() { return std::move(Style{}.full_width().set_grow(1).set_basis(0)); }

Style style_update_title_gap() { return std::move(Style{}.set_gap(4)); }

// Uses the same font size and line height as style_update_text and adds the full width.
Style style_paragraph() { return std::move(Style{}.full_width().set_font_size(12).set_line_height(1.4F)); }

Style style_form_column() { return std::move(Style{}.full_width().set_gap(9)); }

Style style_form_row() { return std::move(Style{}.full_width().row().set_gap(6)); }

// The fixed width makes inputs in successive rows start at the same place, however long their
// labels are.
Style style_form_label() { return std::move(Style{}.set_width(132).set_font_size(11)); }

Style style_form_input() { return std::move(Style{}.full_width().set_min_height(36).set_font_size(10)); }

}  // namespace quillmark
