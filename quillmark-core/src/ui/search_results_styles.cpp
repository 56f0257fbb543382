/*
 * Turns a row's state flags into a background and a text colour taken from the palette, keeping no
 * state between calls. Where a row is both selected and hovered, the hover fill replaces the
 * selection fill, and the text colour is then chosen against the fill that won.
 */
#include "quillmark/ui/search_results_styles.hpp"

#include <utility>

namespace quillmark {

SearchResultRowColours search_result_row_colours(const UiPalette& palette, SearchResultRowLook look) {
    SearchResultRowColours colours;
    if (look.selected) {
        colours.background = at_percent(palette.accent, look.focused ? 55 : 42);
    } else {
        colours = {look.stripe ? palette.stripe : palette.surface_alt, palette.text};
    }
    if (look.hovered) colours.background = at_percent(palette.accent, look.focused ? 32 : 26);
    // Has to follow the hover step: a focused, selected row under the pointer ends at 32 percent
    // accent instead of 55, and its text must suit that weaker fill.
    if (look.selected) colours.text = text_on_accent_fill(palette, colours.background);
    return colours;
}

SearchResultRowColours search_result_file_row_colours(const UiPalette& palette, bool selected, bool hovered) {
    SearchResultRowColours colours = selected ? SearchResultRowColours{palette.accent, palette.on_accent}
                                              : SearchResultRowColours{palette.surface, palette.text};
    if (hovered) colours.background = at_percent(palette.accent, 24);
    if (selected) colours.text = text_on_accent_fill(palette, colours.background);
    return colours;
}

Rgba search_result_file_row_border(const UiPalette& palette) { return at_percent(palette.text, 13); }

}  // namespace quillmark
