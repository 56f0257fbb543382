// Page Setup's checks in their order with their texts, and the print menu commands and header
// presets with the normalising that follows them.
#include "quillmark/printing/page_setup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// One row of the table: the edit changes fresh default drafts, and the message is the exact text
// expected from the check that fails first.
struct ApplyCase {
    const char* name;
    std::function<void(PageSetupDrafts&)> edit;
    std::string message;  // empty: accepted
};

// Rows with two wrong fields fix the order of the checks: the first message in that order is the
// one reported. Over these rows, tab width and templates come before the margins, right comes
// before top, and bottom comes before the font size.
TEST(ApplyPageSetup, ChecksInOrder) {
    const std::string max_header(256, 'h');
    std::string wide_header;
    // Each of these characters takes three bytes in UTF-8, so the header is 768 bytes long but 256
    // characters. Its acceptance shows that the limit counts characters, not bytes.
    for (int i = 0; i < 256; ++i) wide_header += "\xE4\xB8\xAD";
    // Numbers have two kinds of message. Text that is no whole number, or too large to read such
    // as 70000, gets the "whole number" text; a number that was read but lies outside the limits,
    // such as 30, gets the "between" text. Tab width has a further step: 1 fails the range from 2
    // to 8, while 3 is inside it but is not one of the allowed widths.
    const std::vector<ApplyCase> cases = {
        {"defaults", [](PageSetupDrafts&) {}, ""},
        {"spaces around the font size", [](PageSetupDrafts& d) { d.font_size = " 12 "; }, ""},
        {"fraction", [](PageSetupDrafts& d) { d.font_size = "12.5"; }, "Font size must be a whole number from 6 to 24"},
        {"empty", [](PageSetupDrafts& d) { d.font_size = ""; }, "Font size must be a whole number from 6 to 24"},
        {"too large for 16 bits", [](PageSetupDrafts& d) { d.font_size = "70000"; },
         "Font size must be a whole number from 6 to 24"},
        {"negative", [](PageSetupDrafts& d) { d.font_size = "-6"; }, "Font size must be a whole number from 6 to 24"},
        {"font out of range", [](PageSetupDrafts& d) { d.font_size = "30"; }, "Font size must be between 6 and 24"},
        {"tab 3", [](PageSetupDrafts& d) { d.tab_width = "3"; }, "Tab width must be 2, 4, or 8"},
        {"tab 1", [](PageSetupDrafts& d) { d.tab_width = "1"; }, "Tab width must be between 2 and 8"},
        {"tab before margins",
         [](PageSetupDrafts& d) {
             // Both fields are wrong on purpose; a margin message here would mean that the order
             // of the checks had changed.
             d.tab_width = "3";
             d.margin_left = "4";
         },
         "Tab width must be 2, 4, or 8"},
        {"header of 256 characters", [&](PageSetupDrafts& d) { d.header = max_header; }, ""},
        {"header of 256 wide characters", [&](PageSetupDrafts& d) { d.header = wide_header; }, ""},
        {"footer of 257 characters", [&](PageSetupDrafts& d) { d.footer = max_header + "x"; },
         "Header and footer templates are limited to 256 characters"},
        {"templates before margins",
         [&](PageSetupDrafts& d) {
             // The margin is no number at all, yet the over-long template is what gets reported.
             d.header = max_header + "x";
             d.margin_top = "x";
         },
         "Header and footer templates are limited to 256 characters"},
        {"left margin 4", [](PageSetupDrafts& d) { d.margin_left = "4"; }, "Left margin must be between 5 and 75"},
        {"right before top",
         [](PageSetupDrafts& d) {
             // An out-of-range right margin is reported ahead of an unreadable top margin, so the
             // order goes by field and not by kind of mistake.
             d.margin_right = "76";
             d.margin_top = "";
         },
         "Right margin must be between 5 and 75"},
        {"top", [](PageSetupDrafts& d) { d.margin_top = "abc"; }, "Top margin must be a whole number from 5 to 75"},
        {"bottom before font",
         [](PageSetupDrafts& d) {
             // Font size is checked after all four margins, although an edit to either field alone
             // would be refused.
             d.margin_bottom = "80";
             d.font_size = "1";
         },
         "Bottom margin must be between 5 and 75"},
    };
    for (const ApplyCase& c : cases) {
        // Each case starts from new default drafts, so an edit cannot leak into the next row and
        // the untouched fields are known to be valid.
        PageSetupDrafts drafts = page_setup_drafts(default_print_preferences());
        c.edit(drafts);
        const auto applied = apply_page_setup(drafts);
        if (c.message.empty()) {
            // GoogleTest evaluates the streamed text when the check fails, so error() is not asked
            // of an accepted result.
            EXPECT_TRUE(applied) << c.name << ": " << applied.error();
        } else {
            // ASSERT leaves the test here, because reading error() from an accepted result on the
            // next line would not be valid.
            ASSERT_FALSE(applied) << c.name;
            EXPECT_EQ(applied.error(), c.message) << c.name;
        }
    }
}

// Follows valid drafts into preferences and back. Several values sit on their limits: margins 5
// and 75, font size 24 and tab width 8.
TEST(ApplyPageSetup, StoresTheDraftsAsTyped) {
    PageSetupDrafts drafts = page_setup_drafts(default_print_preferences());
    EXPECT_EQ(drafts.margin_left, "18");
    EXPECT_EQ(drafts.font_size, "10");
    drafts.paper = PageFormat::a4;
    drafts.landscape = true;
    drafts.margin_left = "5";
    // Blanks and a tab around a number are accepted and dropped, so this is stored as 75.
    drafts.margin_right = " 75\t";
    drafts.margin_top = "20";
    drafts.margin_bottom = "21";
    drafts.font_size = "24";
    drafts.tab_width = "8";
    drafts.line_numbers = true;
    drafts.wrap_long_lines = false;
    // Templates are kept with their outer spaces, unlike the numbers, since spaces are part of
    // what gets printed.
    drafts.header = "  $(FILE_NAME)  ";
    drafts.footer = "";
    const auto applied = apply_page_setup(drafts);
    ASSERT_TRUE(applied) << applied.error();
    // The values are given by position, so a new or moved field in PrintPreferences must be
    // matched here. The four margins all differ, which makes a mix-up between sides show.
    const PrintPreferences expected{PageFormat::a4, true, 5, 75, 20, 21, 24, 8, true, false, "  $(FILE_NAME)  ", ""};
    EXPECT_EQ(*applied, expected);
    // On the way back the numbers are written plainly, so the margin typed with blanks returns as
    // "75".
    EXPECT_EQ(page_setup_drafts(expected), (PageSetupDrafts{PageFormat::a4, true, "5", "75", "20", "21", "24", "8",
                                                            true, false, "  $(FILE_NAME)  ", ""}));
}

// Each command changes the preferences in place, normalises them and returns the status text. The
// commands run on one object, so later expectations build on earlier steps.
TEST(PrintMenuCommands, ChangeNormaliseAndReport) {
    PrintPreferences p;
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::a4_paper), "Print paper set to A4");
    EXPECT_EQ(p.page_format, PageFormat::a4);
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::letter_paper), "Print paper set to Letter");
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::landscape), "Print orientation set to landscape");
    EXPECT_TRUE(p.landscape);
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::portrait), "Print orientation set to portrait");
    EXPECT_FALSE(p.landscape);
    // The toggles flip the stored value, so the two checks also rely on the defaults: numbers off
    // and wrapping on.
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::line_numbers), "Print line numbers toggled");
    EXPECT_TRUE(p.line_numbers);
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::wrap_long_lines), "Print line wrapping toggled");
    EXPECT_FALSE(p.wrap_long_lines);
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::narrow_margins), "Print margins set to 8 mm");
    // Four margins of 8 mm add up to 32; if one side had kept its 18 mm the sum would be 42.
    EXPECT_EQ(p.margin_left_mm + p.margin_right_mm + p.margin_top_mm + p.margin_bottom_mm, 32);
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::standard_margins), "Print margins set to 18 mm");
    EXPECT_EQ(p.margin_bottom_mm, 18);

    // At the smallest size the command still reports a decrease, although the size stays at 6. The
    // same holds for an increase at 24 below.
    p.font_size_pt = 6;
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::smaller_font), "Print font size decreased");
    EXPECT_EQ(p.font_size_pt, 6);
    p.font_size_pt = 24;
    EXPECT_EQ(apply_print_menu_command(p, PrintMenuCommand::larger_font), "Print font size increased");
    EXPECT_EQ(p.font_size_pt, 24);
    p.font_size_pt = 0;  // out of range as stored: the change stops at 0, normalising lifts it
    apply_print_menu_command(p, PrintMenuCommand::smaller_font);
    EXPECT_EQ(p.font_size_pt, 6);
    // The other end of the range: a step that wrapped round to 0 would be normalised to 6, so the
    // result of 24 shows that the increase does not overflow.
    p.font_size_pt = 255;
    apply_print_menu_command(p, PrintMenuCommand::larger_font);
    EXPECT_EQ(p.font_size_pt, 24);
    using C = PrintMenuCommand;
    const std::pair<C, const char*> labels[] = {
        {C::letter_paper, "Letter paper"},
        {C::a4_paper, "A4 paper"},
        {C::portrait, "Portrait"},
        {C::landscape, "Landscape"},
        {C::line_numbers, "Line numbers"},
        {C::wrap_long_lines, "Wrap long lines"},
        {C::standard_margins, "Standard margins"},
        {C::narrow_margins, "Narrow margins"},
        {C::smaller_font, "Smaller print font"},
        {C::larger_font, "Larger print font"},
    };
    for (const auto& [command, label] : labels) EXPECT_EQ(print_menu_command_label(command), label);
}

TEST(PrintHeaderPresets, ReplaceTheTemplates) {
    PrintPreferences p;
    // A size other than the default 10, so that it can be seen which presets leave the remaining
    // preferences alone.
    p.font_size_pt = 12;
    EXPECT_EQ(apply_print_header_preset(p, PrintHeaderPreset::full_path_and_page), "Path print header selected");
    EXPECT_EQ(p.header, "$(FULL_CURRENT_PATH)");
    EXPECT_EQ(p.footer, "Page $(PAGE)");
    EXPECT_EQ(apply_print_header_preset(p, PrintHeaderPreset::none), "Print header and footer cleared");
    EXPECT_TRUE(p.header.empty() && p.footer.empty());
    // The templates were cleared just before, so the footer found here must come from this preset.
    EXPECT_EQ(apply_print_header_preset(p, PrintHeaderPreset::file_name_and_page_count),
              "Standard print header and footer selected");
    EXPECT_EQ(p.footer, "Page $(PAGE) of $(TOTAL_PAGES)");
    // Three presets have run by now and the size is unchanged: they replace the header and footer
    // and do not reset the rest.
    EXPECT_EQ(p.font_size_pt, 12);
    EXPECT_EQ(apply_print_header_preset(p, PrintHeaderPreset::restore_defaults), "Print preferences restored");
    // Restoring goes further than the templates: the font size of 12 is gone as well, since the
    // whole object equals the defaults.
    EXPECT_EQ(p, default_print_preferences());
    using P = PrintHeaderPreset;
    const std::pair<P, const char*> labels[] = {{P::file_name_and_page_count, "File name + page count"},
                                                {P::full_path_and_page, "Full path + page"},
                                                {P::none, "None"},
                                                {P::restore_defaults, "Restore print defaults"}};
    for (const auto& [preset, label] : labels) EXPECT_EQ(print_header_preset_label(preset), label);
}

}  // namespace
}  // namespace quillmark
