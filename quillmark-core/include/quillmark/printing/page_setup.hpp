// The ways the stored print preferences change: Page Setup's drafts checked on Apply (refused
// input is never stored or clamped), the one-click print menu commands and the header and footer
// presets (both normalise after their change). Each returns the status text to report; the window
// stores, persists and reports.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quillmark/preferences/print_preferences.hpp"

namespace quillmark {

inline constexpr std::string_view page_setup_applied_text = "Page setup applied";
inline constexpr std::string_view page_setup_defaults_restored_text = "Default page setup restored in this draft";
inline constexpr std::string_view page_setup_ranges_text = "Margins: 5–75 mm · Font: 6–24 pt · Tab width: 2, 4, or 8";

// Page Setup's working values: the choices, and the number fields as typed.
struct PageSetupDrafts {
    PageFormat paper = PageFormat::letter;
    bool landscape = false;
    std::string margin_left;
    std::string margin_right;
    std::string margin_top;
    std::string margin_bottom;
    std::string font_size;
    std::string tab_width;
    bool line_numbers = false;
    bool wrap_long_lines = true;
    std::string header;
    std::string footer;
    friend bool operator==(const PageSetupDrafts&, const PageSetupDrafts&) = default;
};

[[nodiscard]] PageSetupDrafts page_setup_drafts(const PrintPreferences& preferences);

// The checks in order (tab width, template lengths, margins left, right, top, bottom, font size);
// the preferences to store, or the first failure's message.
[[nodiscard]] std::expected<PrintPreferences, std::string> apply_page_setup(const PageSetupDrafts& drafts);

enum class PrintMenuCommand : std::uint8_t {
    letter_paper,
    a4_paper,
    portrait,
    landscape,
    line_numbers,
    wrap_long_lines,
    standard_margins,
    narrow_margins,
    smaller_font,
    larger_font,
};

[[nodiscard]] std::string_view print_menu_command_label(PrintMenuCommand command);
// Changes and normalises the preferences; the status text.
std::string_view apply_print_menu_command(PrintPreferences& preferences, PrintMenuCommand command);

enum class PrintHeaderPreset : std::uint8_t { file_name_and_page_count, full_path_and_page, none, restore_defaults };

[[nodiscard]] std::string_view print_header_preset_label(PrintHeaderPreset preset);
// Replaces header and footer (or the whole group) and normalises; the status text.
std::string_view apply_print_header_preset(PrintPreferences& preferences, PrintHeaderPreset preset);

}  // namespace quillmark
