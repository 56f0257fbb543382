// The looks of the macro dialogs, the Run dialog, the Software Updates dialog and the SFTP profile
// form: their input boxes, group boxes and fields, the Run dialog's command row, the updates
// mark, badge and titles, and the form's rows. Pure functions of the interface palette.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// Widths the views pass to `style_field`: the repeat count, the Run dialog's and Page Setup's
// narrow fields, and the Run dialog's command line in its two layouts.
inline constexpr float run_count_field_width = 76;
inline constexpr float narrow_field_width = 400;
inline constexpr float run_command_field_width = 770;
inline constexpr float wide_run_command_field_width = 820;

// A single-line text field of the given width.
[[nodiscard]] Style style_field(const UiPalette& palette, float width);
// A text input of the dialogs: at least 32 high, padding 10 x 7, on surface.
[[nodiscard]] Style style_input_box(const UiPalette& palette);
// A dialog's group of fields on surface, its children 9 apart.
[[nodiscard]] Style style_group_box(const UiPalette& palette);
// The macro choice: full width, at least 32 high, framed.
[[nodiscard]] Style style_macro_choice_box();
// A row part that takes the room left over and may shrink to nothing.
[[nodiscard]] Style style_grow_to_fill();
// The repeat-mode group of Run a Macro Multiple Times.
[[nodiscard]] Style style_repeat_mode_group(const UiPalette& palette);
// The shortcut group of Manage Saved Macros.
[[nodiscard]] Style style_saved_macro_group(const UiPalette& palette);

// The Run dialog: its column, its groups, the command row and the column of a labelled field.
[[nodiscard]] Style style_run_dialog_column();
[[nodiscard]] Style style_run_dialog_group(const UiPalette& palette);
[[nodiscard]] Style style_run_dialog_command_row(const UiPalette& palette);
[[nodiscard]] Style style_run_dialog_field_column();

// Software Updates: the 58 x 58 mark on the accent, the state badge, the title, the paragraph
// lines, the column of the titles and the gap between them.
[[nodiscard]] Style style_update_mark(const UiPalette& palette);
[[nodiscard]] Style style_update_badge(const UiPalette& palette);
[[nodiscard]] Style style_update_title();
[[nodiscard]] Style style_update_text();
[[nodiscard]] Style style_update_titles();
[[nodiscard]] Style style_update_title_gap();
// A full-width paragraph (Software Updates, the empty Plugin Admin list).
[[nodiscard]] Style style_paragraph();

// The SFTP profile form: its column, a row of label and input, the label and the input.
[[nodiscard]] Style style_form_column();
[[nodiscard]] Style style_form_row();
[[nodiscard]] Style style_form_label();
[[nodiscard]] Style style_form_input();

}  // namespace quillmark
