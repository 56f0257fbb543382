// Page Setup preferences and their ranges: margins 5 to 75 mm, font 6 to 24 pt, tab width
// 2, 4 or 8, header and footer templates of at most 256 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

enum class PageFormat : std::uint8_t { letter, a4 };
inline constexpr std::array<std::string_view, 2> page_format_names = {"letter", "a4"};

struct PrintPreferences {
    PageFormat page_format = PageFormat::letter;
    bool landscape = false;
    std::uint16_t margin_left_mm = 18;
    std::uint16_t margin_right_mm = 18;
    std::uint16_t margin_top_mm = 18;
    std::uint16_t margin_bottom_mm = 18;
    std::uint8_t font_size_pt = 10;
    std::uint8_t tab_width = 4;
    bool line_numbers = false;
    bool wrap_long_lines = true;
    std::string header = "$(FILE_NAME)";
    std::string footer = "Page $(PAGE) of $(TOTAL_PAGES)";
    bool operator==(const PrintPreferences&) const = default;
};

[[nodiscard]] PrintPreferences default_print_preferences();
void normalize_print_preferences(PrintPreferences& preferences);

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::PageFormat> {
    static constexpr std::string_view type_name = "PageFormat";
    static constexpr const auto& names = quillmark::page_format_names;
};
