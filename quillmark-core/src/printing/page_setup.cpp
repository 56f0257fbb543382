/*
 * Moves print preferences into and out of the text drafts of a setup form, and applies single menu
 * commands and header presets to them. page_setup_drafts writes the numbers out as strings;
 * apply_page_setup parses them back and returns either a complete new value or the first error, so
 * a refused form leaves the stored preferences alone. The menu and preset functions edit the
 * caller's object in place, normalize it and return a status text. Labels and status texts come
 * from two tables indexed by enum value.
 */
#include "quillmark/printing/page_setup.hpp"

#include <algorithm>
#include <array>

#include "quillmark/base/number_field.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Counted in Unicode scalars, not bytes: 256 two-byte letters pass although they fill 512 bytes.
constexpr std::size_t template_limit = 256;

struct MenuEntry {
    std::string_view label;
    std::string_view status;
};

// The row index is the numeric value of PrintMenuCommand, so reordering either one alone gives
// commands the wrong texts. The 18 mm and 8 mm named here repeat the numbers passed to set_margins
// below and have to change with them.
constexpr std::array<MenuEntry, 10> menu_entries{{
    {"Letter paper", "Print paper set to Letter"},
    {"A4 paper", "Print paper set to A4"},
    {"Portrait", "Print orientation set to portrait"},
    {"Landscape", "Print orientation set to landscape"},
    {"Line numbers", "Print line numbers toggled"},
    {"Wrap long lines", "Print line wrapping toggled"},
    {"Standard margins", "Print margins set to 18 mm"},
    {"Narrow margins", "Print margins set to 8 mm"},
    {"Smaller print font", "Print font size decreased"},
    {"Larger print font", "Print font size increased"},
}};

// Indexed by the value of PrintHeaderPreset, under the same ordering rule as the menu table.
constexpr std::array<MenuEntry, 4> preset_entries{{
    {"File name + page count", "Standard print header and footer selected"},
    {"Full path + page", "Path print header selected"},
    {"None", "Print header and footer cleared"},
    {"Restore print defaults", "Print preferences restored"},
}};

void set_margins(PrintPreferences& preferences, std::uint16_t mm) {
    preferences.margin_left_mm = preferences.margin_right_mm = preferences.margin_top_mm =
        preferences.margin_bottom_mm = mm;
}

}  // namespace

// The values are matched to the fields of PageSetupDrafts by position. The four margins are
// neighbours of one type, so swapping two of them would still compile.
PageSetupDrafts page_setup_drafts(const PrintPreferences& preferences) {
    return {preferences.page_format,
            preferences.landscape,
            std::to_string(preferences.margin_left_mm),
            std::to_string(preferences.margin_right_mm),
            std::to_string(preferences.margin_top_mm),
            std::to_string(preferences.margin_bottom_mm),
            std::to_string(preferences.font_size_pt),
            std::to_string(preferences.tab_width),
            preferences.line_numbers,
            preferences.wrap_long_lines,
            preferences.header,
            preferences.footer};
}

// Fills a fresh object and stops at the first bad field, in the order tab width, templates,
// margins, font size. That order decides which message appears when several fields are wrong.
std::expected<PrintPreferences, std::string> apply_page_setup(const PageSetupDrafts& drafts) {
    const auto tab = parse_whole_number_field(drafts.tab_width, "Tab width", 2, 8);
    if (!tab) return std::unexpected(tab.error());
    // The range check alone would let 3, 5, 6 and 7 through.
    if (*tab != 2 && *tab != 4 && *tab != 8) return std::unexpected(std::string("Tab width must be 2, 4, or 8"));
    if (utf8_scalar_count(drafts.header) > template_limit || utf8_scalar_count(drafts.footer) > template_limit) {
        return std::unexpected(std::string("Header and footer templates are limited to 256 characters"));
    }
    PrintPreferences stored;
    // Pairs a draft with the field it fills. The names below follow the same order, since index i
    // picks both the pair and the label used in its error message.
    const std::array<std::pair<const std::string*, std::uint16_t*>, 4> margins{{
        {&drafts.margin_left, &stored.margin_left_mm},
        {&drafts.margin_right, &stored.margin_right_mm},
        {&drafts.margin_top, &stored.margin_top_mm},
        {&drafts.margin_bottom, &stored.margin_bottom_mm},
    }};
    const std::array<std::string_view, 4> names{"Left margin", "Right margin", "Top margin", "Bottom margin"};
    for (std::size_t i = 0; i < margins.size(); ++i) {
        const auto margin = parse_whole_number_field(*margins[i].first, names[i], 5, 75);
        if (!margin) return std::unexpected(margin.error());
        *margins[i].second = *margin;
    }
    const auto font = parse_whole_number_field(drafts.font_size, "Font size", 6, 24);
    if (!font) return std::unexpected(font.error());
    // Reached once the parsing has succeeded. The narrowing casts below lose nothing, as the font
    // size is at most 24 and the tab width at most 8.
    stored.page_format = drafts.paper;
    stored.landscape = drafts.landscape;
    stored.font_size_pt = static_cast<std::uint8_t>(*font);
    stored.tab_width = static_cast<std::uint8_t>(*tab);
    stored.line_numbers = drafts.line_numbers;
    stored.wrap_long_lines = drafts.wrap_long_lines;
    stored.header = drafts.header;
    stored.footer = drafts.footer;
    return stored;
}

std::string_view print_menu_command_label(PrintMenuCommand command) {
    return menu_entries[static_cast<std::size_t>(command)].label;
}

std::string_view apply_print_menu_command(PrintPreferences& preferences, PrintMenuCommand command) {
    switch (command) {
        case PrintMenuCommand::letter_paper:
            preferences.page_format = PageFormat::letter;
            break;
        case PrintMenuCommand::a4_paper:
            preferences.page_format = PageFormat::a4;
            break;
        case PrintMenuCommand::portrait:
            preferences.landscape = false;
            break;
        case PrintMenuCommand::landscape:
            preferences.landscape = true;
            break;
        case PrintMenuCommand::line_numbers:
            preferences.line_numbers = !preferences.line_numbers;
            break;
        case PrintMenuCommand::wrap_long_lines:
            preferences.wrap_long_lines = !preferences.wrap_long_lines;
            break;
        case PrintMenuCommand::standard_margins:
            set_margins(preferences, 18);
            break;
        case PrintMenuCommand::narrow_margins:
            set_margins(preferences, 8);
            break;
        case PrintMenuCommand::smaller_font:
            // The two bounds stop an eight-bit size from wrapping, 0 to 255 or 255 to 0, before
            // normalization sees it.
            if (preferences.font_size_pt > 0) --preferences.font_size_pt;
            break;
        case PrintMenuCommand::larger_font:
            if (preferences.font_size_pt < 255) ++preferences.font_size_pt;
            break;
    }
    normalize_print_preferences(preferences);
    return menu_entries[static_cast<std::size_t>(command)].status;
}

std::string_view print_header_preset_label(PrintHeaderPreset preset) {
    return preset_entries[static_cast<std::size_t>(preset)].label;
}

std::string_view apply_print_header_preset(PrintPreferences& preferences, PrintHeaderPreset preset) {
    switch (preset) {
        case PrintHeaderPreset::file_name_and_page_count:
            // The placeholders are stored unexpanded; the layout step fills them in for each page.
            preferences.header = "$(FILE_NAME)";
            preferences.footer = "Page $(PAGE) of $(TOTAL_PAGES)";
            break;
        case PrintHeaderPreset::full_path_and_page:
            preferences.header = "$(FULL_CURRENT_PATH)";
            preferences.footer = "Page $(PAGE)";
            break;
        case PrintHeaderPreset::none:
            preferences.header.clear();
            preferences.footer.clear();
            break;
        case PrintHeaderPreset::restore_defaults:
            // Replaces the whole object, so paper, margins and font size are reset along with the
            // header and footer.
            preferences = default_print_preferences();
            break;
    }
    normalize_print_preferences(preferences);
    return preset_entries[static_cast<std::size_t>(preset)].status;
}

}  // namespace quillmark
