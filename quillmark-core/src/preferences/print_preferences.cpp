/*
 * Supplies print defaults and pulls out-of-range print settings back within limits without
 * reporting it.
 */
#include "quillmark/preferences/print_preferences.hpp"

#include <algorithm>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

PrintPreferences default_print_preferences() { return PrintPreferences{}; }

void normalize_print_preferences(PrintPreferences& preferences) {
    // Margins are held between 5 and 75 mm, so 0 becomes 5 and 90 becomes 75.
    for (std::uint16_t* margin : {&preferences.margin_left_mm, &preferences.margin_right_mm, &preferences.margin_top_mm,
                                  &preferences.margin_bottom_mm}) {
        *margin = std::clamp<std::uint16_t>(*margin, 5, 75);
    }
    preferences.font_size_pt = std::clamp<std::uint8_t>(preferences.font_size_pt, 6, 24);
    // Other widths are not rounded to the nearest choice: 7 becomes 4, not 8.
    if (preferences.tab_width != 2 && preferences.tab_width != 4 && preferences.tab_width != 8)
        preferences.tab_width = 4;
    preferences.header = std::string(cut_to_scalars(preferences.header, 256));
    preferences.footer = std::string(cut_to_scalars(preferences.footer, 256));
}

}  // namespace quillmark
