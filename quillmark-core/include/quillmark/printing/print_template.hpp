// Header and footer templates of printed pages: the three date texts read once per rendering and
// the expansion of the eight "$(NAME)" variables. Expansion is a fixed sequence of replace-all
// steps, so a value inserted by an earlier step is expanded again by the later ones.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/editing/date_time_text.hpp"

namespace quillmark {

struct PrintDateTexts {
    std::string long_date;   // "%A, %B %e, %Y": Tuesday, March  5, 2024
    std::string short_date;  // "%Y-%m-%d"
    std::string time;        // "%H:%M"
    friend bool operator==(const PrintDateTexts&, const PrintDateTexts&) = default;
};

[[nodiscard]] PrintDateTexts print_date_texts(const LocalTime& time);
// The local wall-clock time now, as the C library's time zone gives it.
[[nodiscard]] LocalTime local_time_now();

[[nodiscard]] std::string expand_print_template(std::string_view template_text, std::string_view display_name,
                                                const std::optional<std::filesystem::path>& path,
                                                const PrintDateTexts& dates, std::size_t page, std::size_t total_pages);

}  // namespace quillmark
