/*
 * Renders a local time through a strftime-like format string and plans the edits that put the
 * result into a text. format_date_time_text checks the fields first; then fields_of derives the
 * weekday, day of year and ISO week once, and render walks the format with them. valid_fields has
 * to run before both, because the name tables are indexed and the fraction is padded without
 * further checks. plan_date_time_insertion does not touch the text: its edits use the old text's
 * offsets, its carets the new text's.
 */
#include "quillmark/editing/date_time_text.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utility>

namespace quillmark {

namespace {

constexpr std::array<std::string_view, 12> month_names{"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> weekday_names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};

// Integer division truncates toward zero in C++, so one is subtracted when a remainder is left and
// the signs differ: -1 / 400 gives 0, floor_div gives -1. Years before 0 and days before 1970
// depend on this.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// With a positive b the result is 0 to b - 1 even for negative a: floor_mod(-1, 7) is 6, where %
// would give -1.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    // mp is 0 for March and 11 for February, and (153 * mp + 2) / 5 gives the days before that
    // month: 0 for March, 31 for April, 61 for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. That date has year 1969, era 4, yoe 369 and doy 306,
    // so doe is 135080 and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The time is held by reference, so the LocalTime must outlive this object.
struct Fields {
    const LocalTime& time;
    int weekday;      // 0 Sunday
    int day_of_year;  // 0-based
    std::int64_t iso_year;
    int iso_week;
};

int iso_weeks_in(std::int64_t year) {
    // A year has 53 ISO weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    const int jan1 = static_cast<int>(floor_mod(days_from_civil(year, 1, 1) + 4, 7));
    return jan1 == 4 || (jan1 == 3 && is_leap(year)) ? 53 : 52;
}

Fields fields_of(const LocalTime& time) {
    const std::int64_t days = days_from_civil(time.year, time.month, time.day);
    // Day 0, 1970-01-01, was a Thursday, index 4 when Sunday is 0; hence the + 4.
    const int weekday = static_cast<int>(floor_mod(days + 4, 7));
    const int day_of_year = static_cast<int>(days - days_from_civil(time.year, 1, 1));
    const int iso_weekday = weekday == 0 ? 7 : weekday;
    std::int64_t iso_year = time.year;
    // Near the ends of a year this can give a week of the neighbouring ISO year, which the
    // branches below correct. Friday 2021-01-01 gives (0 + 1 - 5 + 10) / 7 = 0 and becomes week 53
    // of 2020; Tuesday 2024-12-31 gives 374 / 7 = 53 and becomes week 1 of 2025, because 2024 has
    // 52 weeks.
    int week = (day_of_year + 1 - iso_weekday + 10) / 7;
    if (week < 1) {
        --iso_year;
        week = iso_weeks_in(iso_year);
    } else if (week > iso_weeks_in(time.year)) {
        ++iso_year;
        week = 1;
    }
    return {time, weekday, day_of_year, iso_year, week};
}

enum class Pad : std::uint8_t { zero, space, none };

// The width counts digits but not the sign, which goes in front of the padding: -5 at width 4
// becomes -0005. A longer number is written whole.
void append_number(std::string& out, std::int64_t value, int width, Pad pad) {
    // The negation happens on the unsigned value, as negating the smallest int64 in signed
    // arithmetic would overflow.
    std::string digits =
        std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
    if (value < 0) out += '-';
    if (pad != Pad::none && static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), pad == Pad::zero ? '0' : ' ');
    }
    out += digits;
}

// Cuts the nine-digit fraction instead of rounding it: 5'678'901 is padded to 005678901, and three
// digits give 005. A value above 999'999'999 would make the padding count wrap around;
// valid_fields rules that out.
void append_fraction(std::string& out, std::uint32_t nanos, int digits) {
    std::string all = std::to_string(nanos);
    all.insert(all.begin(), 9 - all.size(), '0');
    out += all.substr(0, static_cast<std::size_t>(digits));
}

// Picks the shortest of 3, 6 or 9 digits that loses nothing, so 120'000'000 gives .120 and 1'500
// gives .000001500. A whole second gets no dot either.
void append_auto_fraction(std::string& out, std::uint32_t nanos) {
    if (nanos == 0) return;
    out += '.';
    append_fraction(out, nanos, nanos % 1'000'000 == 0 ? 3 : nanos % 1'000 == 0 ? 6 : 9);
}

enum class OffsetForm : std::uint8_t { compact, colon, colon_seconds, hours, seconds_when_any };

// The sign is taken from the whole offset, since the hours may be zero: -1800 gives -00:30 in the
// colon form.
void append_offset(std::string& out, std::int32_t offset, OffsetForm form) {
    out += offset < 0 ? '-' : '+';
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(offset));
    const auto two = [&out](std::int64_t value) { append_number(out, value, 2, Pad::zero); };
    const std::int64_t hours = magnitude / 3600;
    const std::int64_t minutes = magnitude / 60 % 60;
    const std::int64_t seconds = magnitude % 60;
    two(hours);
    switch (form) {
        case OffsetForm::hours:
            return;
        case OffsetForm::compact:
            two(minutes);
            return;
        case OffsetForm::colon:
            out += ':';
            two(minutes);
            return;
        case OffsetForm::colon_seconds:
            out += ':';
            two(minutes);
            out += ':';
            two(seconds);
            return;
        case OffsetForm::seconds_when_any:
            out += ':';
            two(minutes);
            if (seconds != 0) {
                out += ':';
                two(seconds);
            }
            return;
    }
}

// Renders one format; false when it holds an invalid or incomplete directive.
bool render(std::string& out, const Fields& f, std::string_view format) {
    // Text already appended stays in out when a later directive fails, so a caller has to discard
    // out on false.
    const LocalTime& t = f.time;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        ++i;
        if (i >= format.size()) return false;
        // An optional flag replaces the directive's own padding: for day 5, %d gives 05, %-d gives
        // 5 and %_d gives a space and 5. Names and composite forms such as %D ignore it.
        std::optional<Pad> modifier;
        if (format[i] == '-' || format[i] == '_' || format[i] == '0') {
            modifier = format[i] == '-' ? Pad::none : format[i] == '_' ? Pad::space : Pad::zero;
            ++i;
            if (i >= format.size()) return false;
        }
        const char c = format[i++];
        const auto number = [&](std::int64_t value, int width, Pad default_pad) {
            append_number(out, value, width, modifier.value_or(default_pad));
        };
        // These characters begin the fraction and colon directives, which take no padding flag, so
        // %-:z is rejected.
        if (modifier && (c == '.' || c == ':' || c == '3' || c == '6' || c == '9')) return false;
        switch (c) {
            case 'Y':
                number(t.year, 4, Pad::zero);
                break;
            case 'C':
                number(floor_div(t.year, 100), 2, Pad::zero);
                break;
            case 'y':
                number(floor_mod(t.year, 100), 2, Pad::zero);
                break;
            case 'q':
                number((t.month - 1) / 3 + 1, 1, Pad::zero);
                break;
            case 'm':
                number(t.month, 2, Pad::zero);
                break;
            case 'b':
            case 'h':
                out += month_names[static_cast<std::size_t>(t.month - 1)].substr(0, 3);
                break;
            case 'B':
                out += month_names[static_cast<std::size_t>(t.month - 1)];
                break;
            case 'd':
                number(t.day, 2, Pad::zero);
                break;
            case 'e':
                number(t.day, 2, Pad::space);
                break;
            case 'a':
                out += weekday_names[static_cast<std::size_t>(f.weekday)].substr(0, 3);
                break;
            case 'A':
                out += weekday_names[static_cast<std::size_t>(f.weekday)];
                break;
            case 'w':
                number(f.weekday, 1, Pad::zero);
                break;
            case 'u':
                number(f.weekday == 0 ? 7 : f.weekday, 1, Pad::zero);
                break;
            case 'U':
                // Weeks start on Sunday, and days before the first Sunday are week 0: Monday
                // 2024-01-01 gives (0 + 7 - 1) / 7 = 0, Sunday 2024-01-07 gives (6 + 7 - 0) / 7 =
                // 1.
                number((f.day_of_year + 7 - f.weekday) / 7, 2, Pad::zero);
                break;
            case 'W':
                // Here weeks start on Monday; (weekday + 6) % 7 renumbers Monday as 0 and Sunday
                // as 6, so Monday 2024-01-01 is already week 1.
                number((f.day_of_year + 7 - (f.weekday + 6) % 7) / 7, 2, Pad::zero);
                break;
            case 'G':
                number(f.iso_year, 4, Pad::zero);
                break;
            case 'g':
                number(floor_mod(f.iso_year, 100), 2, Pad::zero);
                break;
            case 'V':
                number(f.iso_week, 2, Pad::zero);
                break;
            case 'j':
                number(f.day_of_year + 1, 3, Pad::zero);
                break;
            case 'D':
            case 'x':
                // The nested formats are fixed and hold known directives, so their result needs no
                // check.
                render(out, f, "%m/%d/%y");
                break;
            case 'F':
                render(out, f, "%Y-%m-%d");
                break;
            case 'v':
                render(out, f, "%e-%b-%Y");
                break;
            case 'H':
                number(t.hour, 2, Pad::zero);
                break;
            case 'k':
                number(t.hour, 2, Pad::space);
                break;
            case 'I':
                number(t.hour % 12 == 0 ? 12 : t.hour % 12, 2, Pad::zero);
                break;
            case 'l':
                number(t.hour % 12 == 0 ? 12 : t.hour % 12, 2, Pad::space);
                break;
            case 'P':
                out += t.hour < 12 ? "am" : "pm";
                break;
            case 'p':
                out += t.hour < 12 ? "AM" : "PM";
                break;
            case 'M':
                number(t.minute, 2, Pad::zero);
                break;
            case 'S':
                number(t.second, 2, Pad::zero);
                break;
            case 'f':
                append_fraction(out, t.nanosecond, 9);
                break;
            case '.': {
                // %.f writes its own dot, or nothing on a whole second; %.3f, %.6f and %.9f keep a
                // fixed number of digits after the dot.
                if (i < format.size() && format[i] == 'f') {
                    ++i;
                    append_auto_fraction(out, t.nanosecond);
                } else if (i + 1 < format.size() && (format[i] == '3' || format[i] == '6' || format[i] == '9') &&
                           format[i + 1] == 'f') {
                    out += '.';
                    append_fraction(out, t.nanosecond, format[i] - '0');
                    i += 2;
                } else {
                    return false;
                }
                break;
            }
            case '3':
            case '6':
            case '9':
                if (i >= format.size() || format[i] != 'f') return false;
                ++i;
                append_fraction(out, t.nanosecond, c - '0');
                break;
            case 'R':
                render(out, f, "%H:%M");
                break;
            case 'T':
            case 'X':
                render(out, f, "%H:%M:%S");
                break;
            case 'r':
                render(out, f, "%I:%M:%S %p");
                break;
            case 'Z':
                // %Z prints the offset rather than a zone name, with seconds only when they are
                // not zero.
                append_offset(out, t.utc_offset_seconds, OffsetForm::seconds_when_any);
                break;
            case 'z':
                append_offset(out, t.utc_offset_seconds, OffsetForm::compact);
                break;
            case ':': {
                std::size_t colons = 1;
                // One colon is already read; the limit of three leaves a fourth one in place,
                // where the test for z rejects it. For an offset of 19800, %:z gives +05:30, %::z
                // gives +05:30:00 and %:::z gives +05.
                while (i < format.size() && format[i] == ':' && colons < 3) {
                    ++colons;
                    ++i;
                }
                if (i >= format.size() || format[i] != 'z') return false;
                ++i;
                append_offset(out, t.utc_offset_seconds,
                              colons == 1   ? OffsetForm::colon
                              : colons == 2 ? OffsetForm::colon_seconds
                                            : OffsetForm::hours);
                break;
            }
            case 'c':
                render(out, f, "%a %b %e %H:%M:%S %Y");
                break;
            case '+':
                render(out, f, "%Y-%m-%dT%H:%M:%S");
                append_auto_fraction(out, t.nanosecond);
                append_offset(out, t.utc_offset_seconds, OffsetForm::colon);
                break;
            case 's': {
                const std::int64_t days = days_from_civil(t.year, t.month, t.day);
                // Subtracting the offset turns local seconds into seconds since the epoch in UTC:
                // 1970-01-01 01:00:00 at offset 3600 gives 3600 - 3600 = 0.
                number(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second - t.utc_offset_seconds, 1, Pad::none);
                break;
            }
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case '%':
                out += '%';
                break;
            default:
                return false;
        }
    }
    return true;
}

// The month test comes before the table lookup below, which uses the month as index. Second 60 is
// allowed for a leap second, and the year limits keep the seconds computed by %s well inside 64
// bits.
bool valid_fields(const LocalTime& time) {
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59 || time.second < 0 || time.second > 60 || time.nanosecond > 999'999'999) {
        return false;
    }
    constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length =
        lengths[static_cast<std::size_t>(time.month - 1)] + (time.month == 2 && is_leap(time.year) ? 1 : 0);
    return time.day <= length && time.year > -1'000'000'000 && time.year < 1'000'000'000 &&
           time.utc_offset_seconds > -86400 && time.utc_offset_seconds < 86400;
}

}  // namespace

std::expected<std::string, std::string> format_date_time_text(const LocalTime& time, std::string_view format) {
    // Fields outside the calendar cannot come from the clock; refusing them keeps the tables in range.
    if (format.empty() || !valid_fields(time)) return std::unexpected(std::string(date_time_invalid_directive_text));
    std::string out;
    if (!render(out, fields_of(time), format)) return std::unexpected(std::string(date_time_invalid_directive_text));
    // A valid format can still render nothing, as %.f does on a whole second; that gets its own
    // message.
    if (out.empty()) return std::unexpected(std::string(date_time_empty_result_text));
    return out;
}

// The format is fixed and valid, so an empty result stands for a time that valid_fields refused.
std::string iso8601_date_time_text(const LocalTime& time) {
    return format_date_time_text(time, "%Y-%m-%dT%H:%M:%S%:z").value_or(std::string());
}

std::string_view date_time_form_label(DateTimeForm form) {
    switch (form) {
        case DateTimeForm::short_form:
            return "short date/time";
        case DateTimeForm::long_form:
            return "long date/time";
        case DateTimeForm::iso8601:
            return "ISO 8601 date/time";
        case DateTimeForm::custom:
            return "custom date/time";
    }
    return {};
}

std::expected<std::string, std::string> date_time_form_text(DateTimeForm form, const DateTimePreferences& formats,
                                                            const LocalTime& time) {
    std::expected<std::string, std::string> text;
    switch (form) {
        case DateTimeForm::short_form:
            text = format_date_time_text(time, formats.short_format);
            break;
        case DateTimeForm::long_form:
            text = format_date_time_text(time, formats.long_format);
            break;
        case DateTimeForm::iso8601:
            text = format_date_time_text(time, "%Y-%m-%dT%H:%M:%S%:z");
            break;
        case DateTimeForm::custom:
            text = format_date_time_text(time, formats.custom_format);
            break;
    }
    if (!text)
        return std::unexpected("Could not insert " + std::string(date_time_form_label(form)) + ": " + text.error());
    return text;
}

// One unusable region refuses the whole insertion, so a plan covers either the full selection or
// nothing.
EditResult plan_date_time_insertion(const TextSource& text, const Selection& selection, std::string_view inserted,
                                    DateTimeForm form) {
    const auto refuse = [] {
        return std::unexpected(std::string("The active selections cannot accept date/time text"));
    };
    if (selection.regions.empty() || inserted.empty()) return refuse();
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t region = 0;
    };
    std::vector<Range> ranges;
    for (std::size_t index = 0; index < selection.regions.size(); ++index) {
        const SelectionRegion& region = selection.regions[index];
        if (region.upper() > text.size() || !is_char_boundary(text, region.lower()) ||
            !is_char_boundary(text, region.upper())) {
            return refuse();
        }
        ranges.push_back({region.lower(), region.upper(), index});
    }
    // Sorting puts the edits in text order and lets the overlap test look at neighbours alone;
    // region remembers the index in the selection, which is needed to find the main one
    // afterwards.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        // Touching ranges such as 0-3 and 3-5 pass. Two carets at one offset do not count as
        // overlapping, so same catches them; otherwise the text would go in twice at one place.
        const bool same = ranges[i].start == ranges[i - 1].start && ranges[i].end == ranges[i - 1].end;
        if (ranges[i].start < ranges[i - 1].end || same) return refuse();
    }
    EditOutcome outcome;
    // delta is the growth from the earlier edits, negative when they shrink the text. With 10
    // inserted bytes, regions 2-5 and 8-8 give a caret at 2 + 0 + 10 = 12, then delta 10 - 3 = 7
    // and a caret at 8 + 7 + 10 = 25.
    std::ptrdiff_t delta = 0;
    for (const Range& range : ranges) {
        outcome.edits.push_back({range.start, range.end, std::string(inserted)});
        const auto caret = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.start) + delta) + inserted.size();
        // The carets follow range order; the main one stays the main region's.
        if (range.region == selection.main) outcome.selection.main = outcome.selection.regions.size();
        outcome.selection.regions.push_back({caret, caret});
        delta += static_cast<std::ptrdiff_t>(inserted.size()) - static_cast<std::ptrdiff_t>(range.end - range.start);
    }
    outcome.status = "Inserted " + std::string(date_time_form_label(form)) + " at " + counted(ranges.size(), "caret");
    return outcome;
}

}  // namespace quillmark
