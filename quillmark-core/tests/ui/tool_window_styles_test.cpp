#include "quillmark/ui/tool_window_styles.hpp"

#include <gtest/gtest.h>

#include "style_notation.hpp"

namespace quillmark {
namespace {

// The tool windows' own parts in both themes; rows stripe by their index.
TEST(ToolWindowStyles, BadgeAndTableRows) {
    testing::expect_style_rows({
        {"style_themed_centered_justify_center_font_34_bold", [](const UiPalette& p) { return style_about_badge(p); },
         "size 88 x 88, items centre, justify centre, font size 34, bold, text colour on_accent, background accent, "
         "radius 18"},
        {"debug row 0", [](const UiPalette& p) { return style_debug_info_row(p, 0); },
         "full width, height 30, items centre, padding x 8, border bottom 1, border colour text at 10 %, background "
         "transparent"},
        {"debug row 3", [](const UiPalette& p) { return style_debug_info_row(p, 3); },
         "full width, height 30, items centre, padding x 8, border bottom 1, border colour text at 10 %, background "
         "stripe"},
        {"style_width_32_font_10_themed_text_color", [](const UiPalette& p) { return style_debug_info_ordinal(p); },
         "width 32, font size 10, text colour text at 48 %"},
        {"style_display_flex_font_12_ellipsis", [](const UiPalette&) { return style_debug_info_line(); },
         "display flex, font size 12, ellipsis"},
        {"command line row 1", [](const UiPalette& p) { return style_command_line_row(p, 1); },
         "full width, min height 34, items centre, padding x 10, padding y 4, gap 10, border bottom 1, border colour "
         "text at 10 %, background stripe"},
        {"command line row 2", [](const UiPalette& p) { return style_command_line_row(p, 2); },
         "full width, min height 34, items centre, padding x 10, padding y 4, gap 10, border bottom 1, border colour "
         "text at 10 %, background transparent"},
    });
}

}  // namespace
}  // namespace quillmark
