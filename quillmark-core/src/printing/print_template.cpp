/*
 * Turns page header and footer templates into text by replacing "$(...)" variables with the
 * document's name, path, page numbers and date. The clock is read by local_time_now,
 * print_date_texts formats that one moment three ways, and expand_print_template takes the
 * finished texts. Because the dates come in ready made, pages expanded with the same
 * PrintDateTexts show the same time.
 */
#include "quillmark/printing/print_template.hpp"

#include <time.h>

#include <array>
#include <utility>

#include "quillmark/search/matching.hpp"

namespace quillmark {

namespace {

std::string formatted(const LocalTime& time, std::string_view pattern) {
    // The three patterns are fixed and valid, so the formatter never refuses them.
    return format_date_time_text(time, pattern).value_or(std::string());
}

}  // namespace

PrintDateTexts print_date_texts(const LocalTime& time) {
    return {formatted(time, "%A, %B %e, %Y"), formatted(time, "%Y-%m-%d"), formatted(time, "%H:%M")};
}

LocalTime local_time_now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    ::localtime_r(&now.tv_sec, &local);
    LocalTime time;
    // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2, and
    // leaves as 2024 and 3.
    time.year = local.tm_year + 1900LL;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.nanosecond = static_cast<std::uint32_t>(now.tv_nsec);
    time.utc_offset_seconds = static_cast<std::int32_t>(local.tm_gmtoff);
    return time;
}

std::string expand_print_template(std::string_view template_text, std::string_view display_name,
                                  const std::optional<std::filesystem::path>& path, const PrintDateTexts& dates,
                                  std::size_t page, std::size_t total_pages) {
    // Without a path both texts stay empty, so their variables disappear from the result.
    const std::string full_path = path ? path->string() : std::string();
    const std::string folder = path ? path->parent_path().string() : std::string();
    const std::string page_text = std::to_string(page);
    const std::string total_text = std::to_string(total_pages);
    // The order matters, since each step searches the text the earlier ones left: a display name
    // holding "$(PAGE)" has it expanded too, but one holding "$(CURRENT_DIRECTORY)" keeps it.
    const std::array<std::pair<std::string_view, std::string_view>, 8> steps{{
        {"$(FULL_CURRENT_PATH)", full_path},
        {"$(CURRENT_DIRECTORY)", folder},
        {"$(FILE_NAME)", display_name},
        {"$(PAGE)", page_text},
        {"$(TOTAL_PAGES)", total_text},
        {"$(LONG_DATE)", dates.long_date},
        {"$(SHORT_DATE)", dates.short_date},
        {"$(TIME)", dates.time},
    }};
    std::string text(template_text);
    for (const auto& [variable, value] : steps) {
        if (text.find(variable) != std::string::npos) text = replace_all_substrings(text, variable, value);
    }
    return text;
}

}  // namespace quillmark
