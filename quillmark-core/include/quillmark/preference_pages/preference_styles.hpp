// The looks of the Preferences window as style data: the page containers (only the selected page
// is displayed), the page list entries with their fixed accent colours, the side panel and the
// footer. Pure functions; the program's style adapter applies them.
#pragma once

#include <cstdint>

#include "quillmark/ui/style.hpp"

namespace quillmark {

// Full width, gap 12, padding 16; display none unless `page` is the selected page.
[[nodiscard]] Style style_preferences_page(std::uint8_t page, std::uint8_t selected);
// An entry of the page list: the selected one carries the accent bar and tint.
[[nodiscard]] Style style_preferences_page_item(bool selected);
[[nodiscard]] Style style_preferences_side_panel(const UiPalette& palette);
// The second group of the page list, under a thin rule.
[[nodiscard]] Style style_preferences_second_group();
[[nodiscard]] Style style_preferences_footer(const UiPalette& palette);
[[nodiscard]] Style style_preferences_root(const UiPalette& palette);

}  // namespace quillmark
