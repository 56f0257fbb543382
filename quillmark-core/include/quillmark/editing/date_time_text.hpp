// Date and time insertion: our own strftime-style formatter over wall-clock fields (English
// names, padding modifiers, fractions and UTC offsets), the fixed ISO 8601 form, and the plan
// that writes the text at every caret. The window fills `LocalTime` from the local clock once
// per insertion; nothing here reads a clock or a time zone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/preferences/editing_preferences.hpp"

namespace quillmark {

struct LocalTime {
    std::int64_t year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;  // 0 to 60
    std::uint32_t nanosecond = 0;
    std::int32_t utc_offset_seconds = 0;  // east of UTC positive
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

enum class DateTimeForm : std::uint8_t { short_form = 0, long_form = 1, iso8601 = 2, custom = 3 };

inline constexpr std::string_view date_time_invalid_directive_text =
    "The date/time format contains an invalid or incomplete directive";
inline constexpr std::string_view date_time_empty_result_text = "The date/time format produced no text";

// The rendered text, or one of the two texts above. The Preferences page and the date/time
// dialog check the formats a person types with it.
[[nodiscard]] std::expected<std::string, std::string> format_date_time_text(const LocalTime& time,
                                                                            std::string_view format);

// "2024-05-01T14:03:09+02:00": whole seconds, a numeric offset with a colon, never "Z".
[[nodiscard]] std::string iso8601_date_time_text(const LocalTime& time);

[[nodiscard]] std::string_view date_time_form_label(DateTimeForm form);

// The form's text, or "Could not insert <label>: <error>".
[[nodiscard]] std::expected<std::string, std::string> date_time_form_text(DateTimeForm form,
                                                                          const DateTimePreferences& formats,
                                                                          const LocalTime& time);

// Writes `inserted` over every region, leaving a caret after each copy; refuses an empty text,
// no regions, and ranges that are invalid, overlap or repeat.
[[nodiscard]] EditResult plan_date_time_insertion(const TextSource& text, const Selection& selection,
                                                  std::string_view inserted, DateTimeForm form);

}  // namespace quillmark
