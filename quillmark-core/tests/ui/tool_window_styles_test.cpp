// The tool windows' own parts, and every look of the Page Setup and Plugin Admin windows against
// its stated sizes, paddings and palette roles, in both themes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "quillmark/ui/command_output_styles.hpp"
#include "quillmark/ui/dialog_form_styles.hpp"
#include "quillmark/ui/page_setup_styles.hpp"
#include "quillmark/ui/plugin_admin_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/tool_window_styles.hpp"
#include "style_notation.hpp"

namespace quillmark {
namespace {

// The tool windows' own parts in both themes; rows stripe by their index.
TEST(ToolWindowStyles, BadgeAndTableRows) {
    // Each row holds a name for failure messages, a function from palette to style, and the
    // expected style in words. The lambdas supply the extra arguments, so one look can appear once
    // per state. Odd rows take the stripe and even rows an explicit transparent background: debug
    // rows 0 and 3 and command line rows 1 and 2 show both sides. Long descriptions are split into
    // adjacent literals, so the space at the end of each piece is part of the text.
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
        {"style_themed_full_width_pad_10_font_12_bg_border",
         [](const UiPalette& p) { return style_command_line_syntax_box(p); },
         "full width, padding 10, font size 12, background field, border 1, border colour text at 20 %, radius 4"},
        {"style_themed_full_width_pad_9_font_11_bg_border",
         [](const UiPalette& p) { return style_command_line_example_box(p); },
         "full width, padding 9, font size 11, background field, border 1, border colour text at 18 %, radius 4"},
    });
}

using Colour = std::function<std::optional<Rgba>(const UiPalette&)>;

// One row of a table: the properties a look states; a field left out is stated as absent.
struct Look {
    // Shown through SCOPED_TRACE when a comparison fails, so it should be distinct within its
    // table.
    const char* name;
    // Takes the palette instead of holding a finished Style, because the same row is evaluated
    // once per theme.
    std::function<Style(const UiPalette&)> style;
    // The tables below name these members in designated initialisers, which C++20 requires in
    // declaration order. A new member has to be placed where the existing rows can name it in
    // sequence, and it needs its own comparison in check_looks, or stating it has no effect.
    std::optional<Length> width, height;
    // An empty optional means that the style must leave the property unset, which is not the same
    // as zero: a min_height of 0 in a row is a value the style has to state. padding_x stands for
    // left and right together and padding_y for top and bottom, so uneven padding cannot be
    // written here.
    std::optional<float> min_width, min_height, padding_x, padding_y, gap, font_size;
    // Three states again: a style that sets bold to false does not match a row that leaves it out.
    std::optional<bool> bold;
    std::optional<float> line_height;
    std::optional<bool> ellipsis;
    // border is compared with the left and top edges, and shadow with the blur only. The shadow's
    // colour is covered by the worded rows further down.
    std::optional<float> border, radius, shadow;
    // The colour members default to a function that returns no colour. A row that leaves one out
    // therefore states that the colour is unset, and check_looks can call all three without
    // testing for an empty std::function, which would throw when called.
    Colour background = [](const UiPalette&) { return std::optional<Rgba>(); };
    Colour border_colour = [](const UiPalette&) { return std::optional<Rgba>(); };
    Colour text_colour = [](const UiPalette&) { return std::optional<Rgba>(); };
};

// Names the palette's text colour at a given percentage without needing a palette yet. The
// percentage is captured by value because the returned function outlives this call. check_looks
// later hands it the palette of the theme being checked, so one row serves the light and the dark
// theme.
Colour text_at(float percent) {
    return [percent](const UiPalette& p) { return std::optional<Rgba>(at_percent(p.text, percent)); };
}
// Takes a pointer to a member, so role(&UiPalette::accent) means the accent of whichever palette
// is passed in later. Reading the colour at this point would tie the row to a single theme.
Colour role(Rgba UiPalette::*member) {
    return [member](const UiPalette& p) { return std::optional<Rgba>(p.*member); };
}
// For colours that must not follow the theme, such as the white sheet and its ink in the page
// preview. The palette argument is ignored, so both themes have to give the same colour.
Colour fixed(Rgba colour) {
    return [colour](const UiPalette&) { return std::optional<Rgba>(colour); };
}
// A look that does not read the palette.
std::function<Style(const UiPalette&)> plain(Style (*look)()) {
    // Adapts a look without parameters to the signature the tables expect. It takes a plain
    // function pointer, so looks that need an extra argument, such as the page orientation, are
    // wrapped in a lambda in their row instead.
    return [look](const UiPalette&) { return look(); };
}

// The array is taken by reference so that N is deduced and the inner loop covers the whole table.
// As a pointer it would lose its length, and adding a row would mean passing a count as well.
template <std::size_t N>
void check_looks(const Look (&looks)[N]) {
    // The style and the expected colours are both computed from the same palette p. A colour
    // written into a style as a constant instead of a role would fail here once the two themes
    // differ in that role.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette p = make_ui_palette(theme);
        for (const Look& look : looks) {
            // Adds the look's name to each failure reported until the end of this pass; the
            // comparisons alone would show only values.
            SCOPED_TRACE(look.name);
            const Style s = look.style(p);
            // These are EXPECT checks, so one run lists all the differences of a look. Both sides
            // are optionals, and an empty one equals only another empty one. A property that a
            // style gains therefore fails until its row states it, just as a lost one does.
            EXPECT_EQ(s.width, look.width);
            EXPECT_EQ(s.height, look.height);
            EXPECT_EQ(s.min_width, look.min_width);
            EXPECT_EQ(s.min_height, look.min_height);
            // One stated figure is checked against two sides, so a style that pads only one of
            // them fails. Such looks are checked side by side outside the table, as the Plugin
            // Admin section is.
            EXPECT_EQ(s.padding.left, look.padding_x);
            EXPECT_EQ(s.padding.right, look.padding_x);
            EXPECT_EQ(s.padding.top, look.padding_y);
            EXPECT_EQ(s.padding.bottom, look.padding_y);
            EXPECT_EQ(s.gap, look.gap);
            EXPECT_EQ(s.font_size, look.font_size);
            EXPECT_EQ(s.bold, look.bold);
            EXPECT_EQ(s.line_height, look.line_height);
            EXPECT_EQ(s.ellipsis, look.ellipsis);
            // Left and top stand in for the whole frame. A look with nothing but a bottom rule
            // would pass as having no border, so those are checked on their own or through the
            // worded rows.
            EXPECT_EQ(s.border.left, look.border);
            EXPECT_EQ(s.border.top, look.border);
            EXPECT_EQ(s.radius, look.radius);
            EXPECT_EQ(s.shadow_blur, look.shadow);
            // The colour members are functions, called here with the palette the style was just
            // built from.
            EXPECT_EQ(s.background, look.background(p));
            EXPECT_EQ(s.border_colour, look.border_colour(p));
            EXPECT_EQ(s.text_colour, look.text_colour(p));
        }
    }
}

// Lengths carry their unit, so 100 percent is a different value from px(100), and a style that
// switches between them fails.
const Length full{100, Length::Unit::percent};

// The looks of the Page Setup window as numbers. Many of them appear again in words in the
// ViewStyleTables test below, which also covers properties Look has no member for, such as
// alignment and display. A deliberate change to one of those looks has to be made in both places.
TEST(PageSetupStyles, EveryLookHasItsSizesPaddingsAndColoursInBothThemes) {
    // The preview shows a sheet of paper, so its background is white in the dark theme too, and
    // its text uses page_setup_page_text instead of the palette's text colour.
    const Rgba white = rgb(0xffffff);
    // The portrait and landscape rows are the same look with width and height exchanged, 166 by
    // 218 against 218 by 166. The choice and toggle rows share frame and colours and differ in
    // minimum width, 92 against 160, and in side padding, 11 against 10. The apply row covers the
    // shared accent button at the width this window asks for; its border takes the accent colour
    // as well.
    const Look looks[] = {
        {.name = "title", .style = plain(style_page_setup_title), .font_size = 20, .bold = true},
        {.name = "subtitle", .style = style_page_setup_subtitle, .font_size = 11, .text_colour = text_at(70)},
        {.name = "section title", .style = plain(style_page_setup_section_title), .font_size = 11, .bold = true},
        {.name = "section box",
         .style = style_page_setup_section_box,
         .width = full,
         .padding_x = 11,
         .padding_y = 11,
         .gap = 8,
         .border = 1,
         .radius = 5,
         .background = role(&UiPalette::surface),
         .border_colour = text_at(15)},
        {.name = "row label", .style = plain(style_page_setup_row_label), .width = px(76)},
        {.name = "choice",
         .style = style_page_setup_choice,
         .min_width = 92,
         .padding_x = 11,
         .padding_y = 6,
         .border = 1,
         .radius = 4,
         .background = role(&UiPalette::surface_alt),
         .border_colour = text_at(20)},
        {.name = "toggle",
         .style = style_page_setup_toggle,
         .min_width = 160,
         .padding_x = 10,
         .padding_y = 6,
         .border = 1,
         .radius = 4,
         .background = role(&UiPalette::surface_alt),
         .border_colour = text_at(20)},
        {.name = "number row", .style = plain(style_page_setup_number_row), .gap = 5},
        {.name = "number label", .style = plain(style_page_setup_number_label), .width = px(58), .font_size = 11},
        {.name = "number unit", .style = plain(style_page_setup_number_unit), .width = px(24), .font_size = 10},
        {.name = "note", .style = plain(style_page_setup_note), .font_size = 9},
        {.name = "preview column",
         .style = style_page_setup_preview_column,
         .width = px(260),
         .height = full,
         .min_height = 0,
         .padding_x = 12,
         .padding_y = 12,
         .gap = 9,
         .border = 1,
         .radius = 5,
         .background = role(&UiPalette::surface_alt),
         .border_colour = text_at(16)},
        {.name = "preview caption", .style = plain(style_page_setup_preview_caption), .font_size = 10, .bold = true},
        {.name = "portrait page",
         .style = [](const UiPalette& p) { return style_page_setup_page_box(p, false); },
         .width = px(166),
         .height = px(218),
         .padding_x = 14,
         .padding_y = 14,
         .gap = 4,
         .border = 1,
         .radius = 2,
         .shadow = 8,
         .background = fixed(white),
         .border_colour = text_at(25),
         .text_colour = fixed(page_setup_page_text)},
        {.name = "landscape page",
         .style = [](const UiPalette& p) { return style_page_setup_page_box(p, true); },
         .width = px(218),
         .height = px(166),
         .padding_x = 14,
         .padding_y = 14,
         .gap = 4,
         .border = 1,
         .radius = 2,
         .shadow = 8,
         .background = fixed(white),
         .border_colour = text_at(25),
         .text_colour = fixed(page_setup_page_text)},
        {.name = "page band",
         .style = plain(style_page_setup_page_band),
         .width = full,
         .font_size = 8,
         .ellipsis = true,
         .text_colour = fixed(page_setup_page_text)},
        {.name = "page body",
         .style = plain(style_page_setup_page_body),
         .width = full,
         .font_size = 8,
         .line_height = 1.6F,
         .text_colour = fixed(page_setup_page_text)},
        {.name = "summary",
         .style = plain(style_page_setup_summary),
         .width = full,
         .font_size = 10,
         .line_height = 1.55F},
        {.name = "message",
         .style = style_page_setup_message,
         .width = full,
         .min_height = 30,
         .padding_x = 10,
         .padding_y = 6,
         .font_size = 10,
         .border = 1,
         .radius = 4,
         .background = role(&UiPalette::surface_alt),
         .border_colour = text_at(14)},
        {.name = "apply",
         .style = [](const UiPalette& p) { return style_accent_button_min_width(p, 92); },
         .min_width = 92,
         .padding_x = 13,
         .padding_y = 6,
         .border = 1,
         .radius = 4,
         .background = role(&UiPalette::accent),
         .border_colour = role(&UiPalette::accent),
         .text_colour = role(&UiPalette::on_accent)},
    };
    check_looks(looks);
}

// A Plugin Admin row moves its accent with the selection, and a disabled plugin's mark is muted,
// in both themes.
TEST(PluginAdminStyles, RowsAndMarks) {
    // The part both states of a row have in common. It ends in "background " with its space, and
    // each entry below appends the colour: the selected row ends in "background accent at 32 %",
    // the other in "background transparent". The side borders are stated as 0 and only the bottom
    // has a line, so the row reads as a list entry and not as a button.
    constexpr std::string_view row =
        "full width, height 52, justify start, padding x 10, border 0, border bottom 1, border colour text at 11 %, "
        "radius 0, background ";
    // The prefix is turned into a std::string first because the + operator does not join a
    // string_view and a literal. In the last two entries the flag is the plugin's enabled state:
    // size and width stay the same, and only the colour moves from the accent to the text colour
    // at 44 %.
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

TEST(PluginAdminStyles, EveryLookHasItsSizesPaddingsAndColoursInBothThemes) {
    // The enable row uses the same shared button as the apply row of Page Setup. Only the minimum
    // width differs, 130 against 92, so a change to the button's padding or colours has to be
    // carried into both tables.
    const Look looks[] = {
        {.name = "name", .style = plain(style_plugin_admin_name), .font_size = 12, .bold = true, .ellipsis = true},
        {.name = "state line",
         .style = plain(style_plugin_admin_state_line),
         .width = full,
         .font_size = 10,
         .ellipsis = true},
        {.name = "details panel",
         .style = style_plugin_admin_details_panel,
         .height = full,
         .min_height = 0,
         .padding_x = 14,
         .padding_y = 14,
         .gap = 10,
         .border = 1,
         .radius = 5,
         .background = role(&UiPalette::surface),
         .border_colour = text_at(16)},
        {.name = "enable",
         .style = [](const UiPalette& p) { return style_accent_button_min_width(p, 130); },
         .min_width = 130,
         .padding_x = 13,
         .padding_y = 6,
         .border = 1,
         .radius = 4,
         .background = role(&UiPalette::accent),
         .border_colour = role(&UiPalette::accent),
         .text_colour = role(&UiPalette::on_accent)},
    };
    // Covers only the looks with even sides; the section and its title follow one property at a
    // time.
    check_looks(looks);
    // The section's strip and its title's rule: sides the table does not hold.
    const UiPalette p = make_ui_palette(Theme::light);
    // The section is padded at the bottom, which a row with one padding_y for top and bottom could
    // not state.
    const Style section = style_plugin_admin_section();
    EXPECT_EQ(section.width, full);
    EXPECT_EQ(section.gap, 3.0F);
    EXPECT_EQ(section.padding.bottom, 10.0F);
    // The title's line runs along the bottom edge, which check_looks does not read. This part uses
    // the light palette only.
    const Style title = style_plugin_admin_section_title(p);
    EXPECT_EQ(title.font_size, 10.0F);
    EXPECT_EQ(title.bold, true);
    EXPECT_EQ(title.border.bottom, 1.0F);
    // The top edge has to be unset, not zero, so the look leaves that side alone instead of
    // clearing it.
    EXPECT_EQ(title.border.top, std::nullopt);
    EXPECT_EQ(title.border_colour, at_percent(p.text, 11));
}

// The rows of the macro, Command Output, Page Setup and Plugin Admin looks, each in the words of
// its table row, in both themes; a look with states appears once per state.
TEST(ViewStyleTables, CommandOutputPageSetupAndPluginAdmin) {
    // Qt hands a sheet's text colour to no child label, so the page's lines name it themselves.
    constexpr std::string_view page_ink = ", text colour #22262D";
    // The white sheet's ink is written out as #22262D here, while the table above uses
    // page_setup_page_text. Changing that constant therefore shows up in these rows even though
    // the other test would follow it. Looks with a flag that shows or hides them appear with
    // "display none" in one state. Even output lines state no background at all, unlike the debug
    // rows, whose even rows are explicitly transparent. The notice takes its own brown for load
    // errors and the accent otherwise.
    testing::expect_style_rows({
        {"style_full_width_pad_x_12_pad_y_3_themed_text_color_themed (line 0)",
         [](const UiPalette& p) { return style_command_output_line(p, 0); },
         "full width, padding x 12, padding y 3, text colour text"},
        {"style_full_width_pad_x_12_pad_y_3_themed_text_color_themed (line 1)",
         [](const UiPalette& p) { return style_command_output_line(p, 1); },
         "full width, padding x 12, padding y 3, text colour text, background stripe"},
        {"style_full_width_pad_x_12_pad_y_3_themed_text_color_themed (line 4)",
         [](const UiPalette& p) { return style_command_output_line(p, 4); },
         "full width, padding x 12, padding y 3, text colour text"},
        {"style_command_output_body (shown)", [](const UiPalette& p) { return style_command_output_body(p, true); },
         "full size, min height 0, background surface_alt"},
        {"style_command_output_body (hidden)", [](const UiPalette& p) { return style_command_output_body(p, false); },
         "full size, min height 0, background surface_alt, display none"},
        {"style_command_output_list (captured)", [](const UiPalette&) { return style_command_output_list(true); },
         "full size, min height 0"},
        {"style_command_output_list (nothing yet)", [](const UiPalette&) { return style_command_output_list(false); },
         "full size, min height 0, display none"},
        {"style_open_run_button_visibility (running)",
         [](const UiPalette&) { return style_open_run_button_visibility(true); }, "display none"},
        {"style_themed_centered_justify_center_font_15_bold_border",
         [](const UiPalette& p) { return style_command_output_badge(p); },
         "size 38 x 38, items centre, justify centre, font size 15, bold, border 1, border colour accent at 50 %, "
         "radius 8, background accent at 13 %, text colour text at 80 %"},
        {"style_font_9", [](const UiPalette&) { return style_page_setup_note(); }, "font size 9"},
        {"style_full_width_display_flex_font_8_line_height_1p6",
         [](const UiPalette&) { return style_page_setup_page_body(); },
         std::string("full width, display flex, font size 8, line height 1.6") + std::string(page_ink)},
        {"style_full_width_font_10_line_height_1p55", [](const UiPalette&) { return style_page_setup_summary(); },
         "full width, font size 10, line height 1.55"},
        {"style_full_width_font_8_ellipsis", [](const UiPalette&) { return style_page_setup_page_band(); },
         std::string("full width, font size 8, ellipsis") + std::string(page_ink)},
        {"style_full_width_height_246_centered", [](const UiPalette&) { return style_page_setup_page_area(); },
         "full width, height 246, items centre, justify centre"},
        {"style_page_setup_option_button", [](const UiPalette& p) { return style_page_setup_choice(p); },
         "min width 92, padding x 11, padding y 6, border 1, border colour text at 20 %, radius 4, background "
         "surface_alt"},
        {"style_themed_full_width_min_height_30_pad_x_10_pad_y_6",
         [](const UiPalette& p) { return style_page_setup_message(p); },
         "full width, min height 30, padding x 10, padding y 6, font size 10, background surface_alt, border 1, "
         "border colour text at 14 %, radius 4"},
        {"style_themed_width_218_height_pad_14_gap_4_bg_text_color (landscape)",
         [](const UiPalette& p) { return style_page_setup_page_box(p, true); },
         "width 218, height 166, padding 14, gap 4, background #FFFFFF, text colour #22262D, border 1, border colour "
         "text at 25 %, radius 2, shadow blur 8, shadow colour #000000 at 18.0 %"},
        {"style_themed_width_218_height_pad_14_gap_4_bg_text_color (portrait)",
         [](const UiPalette& p) { return style_page_setup_page_box(p, false); },
         "width 166, height 218, padding 14, gap 4, background #FFFFFF, text colour #22262D, border 1, border colour "
         "text at 25 %, radius 2, shadow blur 8, shadow colour #000000 at 18.0 %"},
        {"style_themed_width_260_height_min_height_0_gap_9_pad_12_bg",
         [](const UiPalette& p) { return style_page_setup_preview_column(p); },
         "width 260, full height, min height 0, gap 9, padding 12, background surface_alt, border 1, border colour "
         "text at 16 %, radius 5"},
        {"style_width_24_font_10", [](const UiPalette&) { return style_page_setup_number_unit(); },
         "width 24, font size 10"},
        {"style_width_58_font_11", [](const UiPalette&) { return style_page_setup_number_label(); },
         "width 58, font size 11"},
        {"style_width_76", [](const UiPalette&) { return style_page_setup_row_label(); }, "width 76"},
        {"style_page_setup_preset_button", [](const UiPalette& p) { return style_page_setup_toggle(p); },
         "min width 160, justify start, padding x 10, padding y 6, border 1, border colour text at 20 %, radius 4, "
         "background surface_alt"},
        {"style_themed_full_width_gap_8_pad_11_bg_border",
         [](const UiPalette& p) { return style_page_setup_section_box(p); },
         "full width, gap 8, padding 11, background surface, border 1, border colour text at 15 %, radius 5"},
        {"style_themed_full_width_pad_9_font_10_bg_radius_4 (load errors)",
         [](const UiPalette& p) { return style_plugin_admin_notice(p, true); },
         "full width, padding 9, font size 10, background #633A12 at 18.0 %, radius 4"},
        {"style_themed_full_width_pad_9_font_10_bg_radius_4 (passed)",
         [](const UiPalette& p) { return style_plugin_admin_notice(p, false); },
         "full width, padding 9, font size 10, background accent at 12 %, radius 4"},
        {"style_themed_height_min_height_0_display_flex_gap_10",
         [](const UiPalette& p) { return style_plugin_admin_details_panel(p); },
         "full height, min height 0, display flex, gap 10, padding 14, background surface, border 1, border colour "
         "text at 16 %, radius 5"},
        {"style_themed_width_330_height_min_height_0_bg_border",
         [](const UiPalette& p) { return style_plugin_admin_list_panel(p); },
         "width 330, full height, min height 0, background surface_alt, border 1, border colour text at 16 %, "
         "radius 5"},
        {"style_full_width_font_10_ellipsis", [](const UiPalette&) { return style_plugin_admin_state_line(); },
         "full width, font size 10, ellipsis"},
        {"style_centered_gap_18", [](const UiPalette&) { return style_page_setup_columns(); }, "items centre, gap 18"},
        {"style_gap_7", [](const UiPalette&) { return style_page_setup_section(); }, "gap 7"},
        {"style_height_12", [](const UiPalette&) { return style_page_setup_spacer(); }, "height 12"},
        {"style_width_540_full_height", [](const UiPalette&) { return style_page_setup_left_column(); },
         "width 540, full height, min height 0"},
        {"style_plugin_admin_empty_state", [](const UiPalette&) { return style_plugin_admin_empty_state(); },
         "full size, items centre, justify centre, gap 9, padding 24"},
        {"style_themed_centered_justify_center_font_22_bold_border",
         [](const UiPalette& p) { return style_plugin_admin_empty_glyph(p); },
         "size 48 x 48, items centre, justify centre, font size 22, bold, border 1, border colour accent at 50 %, "
         "radius 10, background accent at 13 %, text colour text at 82 %"},
        {"style_max_width_430_font_11_line_height_1p5",
         [](const UiPalette&) { return style_plugin_admin_empty_body(); },
         "max width 430, font size 11, line height 1.5"},
        {"style_centered_gap_8_pad_top_4", [](const UiPalette&) { return style_plugin_admin_empty_actions(); },
         "items centre, gap 8, padding top 4"},
    });
}

// The rows of the macro dialogs, the Run dialog, Software Updates and the SFTP profile form, each
// in the words of its table row, in both themes.
TEST(ViewStyleTables, MacroRunUpdatesAndRemoteForm) {
    // The field rows pin the named width constants to their values: narrow_field_width is 400,
    // run_count_field_width 76, run_command_field_width 770 and wide_run_command_field_width 820.
    // Everything else about a field is the same at all widths. style_accent_button is given an
    // empty Style, so its row lists just the three colours it adds; sizes come from the style
    // passed in. The boxed groups look alike but differ in their gap, 10, 6, 8 and 9, so swapping
    // one for another would shift the spacing of a dialog.
    testing::expect_style_rows({
        {"style_field (Page Setup, 120)", [](const UiPalette& p) { return style_field(p, 120); },
         "width 120, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_field_400", [](const UiPalette& p) { return style_field(p, narrow_field_width); },
         "width 400, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_field_76", [](const UiPalette& p) { return style_field(p, run_count_field_width); },
         "width 76, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_field_770", [](const UiPalette& p) { return style_field(p, run_command_field_width); },
         "width 770, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_field_820", [](const UiPalette& p) { return style_field(p, wide_run_command_field_width); },
         "width 820, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_themed_full_width_gap_10_pad_12_bg_border",
         [](const UiPalette& p) { return style_saved_macro_group(p); },
         "full width, gap 10, padding 12, background surface, border 1, border colour text at 16 %, radius 4"},
        {"style_accent_button", [](const UiPalette& p) { return style_accent_button(Style{}, p); },
         "background accent, text colour on_accent, border colour accent"},
        {"style_full_width_min_height_32_border", [](const UiPalette&) { return style_macro_choice_box(); },
         "full width, min height 32, border 1"},
        {"style_grow_min_width_0", [](const UiPalette&) { return style_grow_to_fill(); }, "grow, basis 0, min width 0"},
        {"style_input_box_32", [](const UiPalette& p) { return style_input_box(p); },
         "full width, min height 32, padding x 10, padding y 7, background surface, border 1, border colour text "
         "at 14 %, radius 4"},
        {"style_themed_full_width_gap_6_pad_12_bg_border",
         [](const UiPalette& p) { return style_repeat_mode_group(p); },
         "full width, gap 6, padding 12, background surface, border 1, border colour text at 16 %, radius 4"},
        {"style_full_width_gap_12", [](const UiPalette&) { return style_run_dialog_column(); }, "full width, gap 12"},
        {"style_run_dialog_command_row", [](const UiPalette& p) { return style_run_dialog_command_row(p); },
         "full width, items centre, gap 7, padding x 10, padding y 8, background surface, border 1, border colour "
         "text at 14 %, radius 4"},
        {"style_run_dialog_group", [](const UiPalette& p) { return style_run_dialog_group(p); },
         "full width, gap 8, padding 12, background surface, border 1, border colour text at 16 %, radius 4"},
        {"style_width_410_gap_5", [](const UiPalette&) { return style_run_dialog_field_column(); }, "width 410, gap 5"},
        {"style_full_width_min_height_36_font_10", [](const UiPalette&) { return style_form_input(); },
         "full width, min height 36, font size 10"},
        {"style_full_width_row_gap_6", [](const UiPalette&) { return style_form_row(); }, "full width, row, gap 6"},
        {"style_width_132_font_11", [](const UiPalette&) { return style_form_label(); }, "width 132, font size 11"},
        {"style_full_width_gap_9", [](const UiPalette&) { return style_form_column(); }, "full width, gap 9"},
        {"style_group_box_9", [](const UiPalette& p) { return style_group_box(p); },
         "full width, gap 9, padding 12, background surface, border 1, border colour text at 16 %, radius 4"},
        {"style_font_10_bold_themed_text_color", [](const UiPalette& p) { return style_update_badge(p); },
         "font size 10, bold, text colour accent"},
        {"style_font_12_line_height_1p4", [](const UiPalette&) { return style_update_text(); },
         "font size 12, line height 1.4"},
        {"style_font_24_bold", [](const UiPalette&) { return style_update_title(); }, "font size 24, bold"},
        {"style_full_width_grow", [](const UiPalette&) { return style_update_titles(); }, "full width, grow, basis 0"},
        {"style_gap_4", [](const UiPalette&) { return style_update_title_gap(); }, "gap 4"},
        {"style_paragraph_12", [](const UiPalette&) { return style_paragraph(); },
         "full width, font size 12, line height 1.4"},
        {"style_themed_centered_justify_center_font_28_bold", [](const UiPalette& p) { return style_update_mark(p); },
         "size 58 x 58, items centre, justify centre, font size 28, bold, text colour on_accent, background accent, "
         "radius 14"},
    });
}

}  // namespace
}  // namespace quillmark
