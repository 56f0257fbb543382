#include "quillmark/ui/side_panel_styles.hpp"

namespace quillmark {

DocumentMapColours document_map_colours(const UiPalette& palette) {
    return {palette.field, at_percent(palette.text, 46), Rgba{65, 132, 224, 46}, Rgba{56, 112, 190, 217}};
}

FunctionListRowColours function_list_row_colours(const UiPalette& palette, Active highlighted) {
    if (highlighted == Active::yes) {
        return {palette.highlight, palette.text, at_percent(palette.accent, 26), palette.text};
    }
    return {transparent, palette.text, at_percent(palette.accent, 13), palette.accent};
}

}  // namespace quillmark
