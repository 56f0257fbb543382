#include "quillmark/ui/plugin_admin_styles.hpp"

#include <gtest/gtest.h>

#include "style_notation.hpp"

namespace quillmark {
namespace {

// A Plugin Admin row moves its accent with the selection, and a disabled plugin's mark is muted,
// in both themes.
TEST(PluginAdminStyles, RowsAndMarks) {
    constexpr std::string_view row =
        "full width, height 52, justify start, padding x 10, border 0, border bottom 1, border colour text at 11 %, "
        "radius 0, background ";
    testing::expect_style_rows({
        {"style_plugin_admin_row (selected)", [](const UiPalette& p) { return style_plugin_admin_row(p, true); },
         std::string(row) + "accent at 32 %"},
        {"style_plugin_admin_row", [](const UiPalette& p) { return style_plugin_admin_row(p, false); },
         std::string(row) + "transparent"},
        {"style_themed_width_22_font_13_text_color (enabled)",
         [](const UiPalette& p) { return style_plugin_admin_mark(p, true); },
         "width 22, font size 13, text colour accent"},
        {"style_themed_width_22_font_13_text_color (disabled)",
         [](const UiPalette& p) { return style_plugin_admin_mark(p, false); },
         "width 22, font size 13, text colour text at 44 %"},
    });
}

}  // namespace
}  // namespace quillmark
