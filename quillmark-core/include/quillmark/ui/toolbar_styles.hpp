// Style functions of the menu bar and the toolbar: the bar strips, the menu titles, the toolbar
// separators and buttons. A toggle button lights up while its switch is on, never while
// disabled.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// Menu bar.
[[nodiscard]] Style style_menu_bar(const UiPalette& palette);
[[nodiscard]] Style style_menu_title_button(const UiPalette& palette);

// Toolbar: shown while `show_toolbar` is on.
[[nodiscard]] Style style_toolbar(const UiPalette& palette, bool show_toolbar);
[[nodiscard]] Style style_toolbar_separator(const UiPalette& palette);
// `lit` while the button's switch is on (word wrap, read-only, shown symbols).
[[nodiscard]] Style style_toolbar_button(const UiPalette& palette, Active lit);

}  // namespace quillmark
