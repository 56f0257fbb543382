// The Style Configurator's looks as data: the preview takes each typed part only while its toggle
// is on and it reads, and the marked looks (selected row, current theme, badge, message) differ
// from the plain ones where the window shows the difference.
#include "quillmark/styles/style_configurator_looks.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

// Runs the looks functions as plain calls on a palette and compares the returned values, so no
// window is needed. The first test starts from the palette's text and field colours and applies a
// pair of edits per case, one to the typed fields and one to the expected look. The second checks
// the row, theme button, badge and message looks in the light and dark themes.
TEST(StyleConfiguratorLooks, ThePreviewTakesOnlyWhatIsSwitchedOnAndReads) {
    const UiPalette palette = make_ui_palette(Theme::light);
    // A case describes only its difference from the common start: edit changes the fields, and
    // expected changes the look in the same way, or does nothing when the typing must have no
    // effect.
    struct Case {
        const char* name;
        std::function<void(StyleEditorFields&)> edit;
        std::function<void(StylePreviewLook&)> expected;
    };
    const Case cases[] = {
        {"nothing on", [](StyleEditorFields&) {}, [](StylePreviewLook&) {}},
        {"colour typed, toggle off", [](StyleEditorFields& f) { f.foreground = "#FF0000"; }, [](StylePreviewLook&) {}},
        {"colour on and valid",
         [](StyleEditorFields& f) {
             f.foreground_on = true;
             // The blanks and lower-case digits show that the colour is trimmed and read without
             // regard to case.
             f.foreground = " #ff0000 ";
         },
         [](StylePreviewLook& l) { l.text = rgb(0xFF0000); }},
        {"colour on, unparsable",
         [](StyleEditorFields& f) {
             f.foreground_on = true;
             // Three digits are not a colour here, so the preview falls back to the palette's text
             // colour although the toggle is on.
             f.foreground = "#abc";
         },
         [](StylePreviewLook&) {}},
        {"background on",
         [](StyleEditorFields& f) {
             f.background_on = true;
             f.background = "#102030";
         },
         [](StylePreviewLook& l) { l.background = rgb(0x102030); }},
        {"size beyond Apply's range",
         [](StyleEditorFields& f) {
             f.font_size_on = true;
             // Apply refuses 100 because its range ends at 72, while the preview still shows it.
             f.font_size = "100";
         },
         [](StylePreviewLook& l) { l.font_size = 100; }},
        {"size fraction and huge",
         [](StyleEditorFields& f) {
             f.font_size_on = true;
             // 1e400 is larger than a double can hold, so it counts as unreadable and the default
             // size stays.
             f.font_size = "1e400";
         },
         [](StylePreviewLook&) {}},
        {"emphasis, family; underline not shown",
         [](StyleEditorFields& f) {
             f.bold = f.italic = f.underline = true;
             f.font_family_on = true;
             // The preview takes the family untrimmed, unlike Apply, which stores it without the
             // outer blanks.
             f.font_family = " Mono ";
         },
         [](StylePreviewLook& l) {
             l.bold = l.italic = true;
             l.font_family = " Mono ";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleEditorFields fields;
        // These texts are valid but their toggles start off, so a look that picked one up would
        // differ from the expected palette colours or default size.
        fields.foreground = "#000000";
        fields.background = "#FFFFFF";
        fields.font_size = "15";
        c.edit(fields);
        StylePreviewLook expected{.text = palette.text, .background = palette.field};
        c.expected(expected);
        EXPECT_EQ(style_preview_look(fields, palette), expected);
    }
}

TEST(StyleConfiguratorLooks, MarkedLooksDifferFromPlainOnes) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette palette = make_ui_palette(theme);
        const Style selected = style_configurator_row(palette, true);
        EXPECT_EQ(selected.border.left, 3);
        // The selected row and a badge with at least one override share this tint, the accent at
        // 30 percent.
        EXPECT_EQ(selected.background, at_percent(palette.accent, 30));
        EXPECT_EQ(selected.bold, true);
        EXPECT_EQ(style_configurator_row(palette, false).background, transparent);
        EXPECT_EQ(style_configurator_row(palette, false).height->value, 32);
        EXPECT_EQ(style_theme_choice_button(palette, true).border_colour, palette.accent);
        EXPECT_EQ(style_theme_choice_button(palette, false).background, palette.surface);
        EXPECT_EQ(style_override_badge(palette, 1).background, at_percent(palette.accent, 30));
        EXPECT_EQ(style_override_badge(palette, 0).background, palette.surface_alt);
        EXPECT_EQ(style_configurator_message(palette, true).border_colour, at_percent(palette.accent, 64));
        EXPECT_EQ(style_configurator_message(palette, false).background, palette.surface_alt);
    }
}

}  // namespace
}  // namespace quillmark
