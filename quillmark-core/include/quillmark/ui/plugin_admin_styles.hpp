// The looks of a Plugin Admin row: the row, lit in the accent while its plugin is selected, and
// its state mark, muted while the plugin is disabled.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_plugin_admin_row(const UiPalette& palette, bool selected);
[[nodiscard]] Style style_plugin_admin_mark(const UiPalette& palette, bool enabled);

}  // namespace quillmark
