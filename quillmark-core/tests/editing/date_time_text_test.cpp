/*
 * Checks how a LocalTime is rendered by a directive format, the named date/time forms, and the
 * insertion of a finished text at the carets. The times are fixed values that carry their own
 * offset, so the expected texts do not depend on the current time. FormatTable compares rendered
 * strings, InsertTable runs plan_date_time_insertion through run_marked, and plain tests hold the
 * refusals. Rendering and insertion are tested apart: the insertion rows pass the ready text D,
 * and the form shows up only in the status.
 */
#include "quillmark/editing/date_time_text.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

// Tuesday 2024-03-05 09:07:02.123456789 at UTC+02:00.
const LocalTime tuesday{2024, 3, 5, 9, 7, 2, 123'456'789, 7200};

struct FormatCase {
    LocalTime time;
    const char* format;
    const char* expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, RendersEveryDirective) {
    const auto& c = GetParam();
    const auto text = format_date_time_text(c.time, c.format);
    // The format is printed because these rows have no name of their own and appear under an index
    // in the test's name.
    ASSERT_TRUE(text) << c.format << ": " << text.error();
    EXPECT_EQ(*text, c.expected) << c.format;
}

LocalTime at(std::int64_t year, int month, int day, int hour = 0, std::uint32_t nanos = 0, std::int32_t offset = 0) {
    return LocalTime{year, month, day, hour, 0, 0, nanos, offset};
}

// %s counts from UTC, so 02:00 on 1 January 1970 at +02:00 is 0. %.f writes 3, 6 or 9 digits, the
// fewest that lose nothing: 500,000 ns become .000500. %z and %:z drop the seconds of an offset,
// while %::z and %Z keep them. 3 January 2021 is a Sunday: it belongs to ISO week 53 of 2020,
// starts week 01 for %U and comes before the first Monday, so %W is 00. The flags -, _ and 0
// select no padding, blanks or zeros.
INSTANTIATE_TEST_SUITE_P(
    Directives, FormatTable,
    ::testing::Values(FormatCase{tuesday, "%Y-%m-%d %H:%M", "2024-03-05 09:07"},
                      FormatCase{tuesday, "%A, %B %e, %Y %H:%M:%S", "Tuesday, March  5, 2024 09:07:02"},
                      FormatCase{tuesday, "%-d.%-m.%Y", "5.3.2024"}, FormatCase{tuesday, "%_m|%0e|%-e", " 3|05|5"},
                      FormatCase{tuesday, "%C %y %q %b %h %a %w %u %j", "20 24 1 Mar Mar Tue 2 2 065"},
                      FormatCase{tuesday, "%D %x %F %v", "03/05/24 03/05/24 2024-03-05  5-Mar-2024"},
                      FormatCase{tuesday, "%k|%I|%l|%P|%p|%R|%T|%X|%r",
                                 " 9|09| 9|am|AM|09:07|09:07:02|09:07:02|09:07:02 AM"},
                      FormatCase{tuesday, "%f|%.f|%.3f|%.6f|%.9f|%3f|%6f|%9f",
                                 "123456789|.123456789|.123|.123456|.123456789|123|123456|123456789"},
                      FormatCase{at(2024, 1, 1, 0, 500'000'000), "%S%.f", "00.500"},
                      FormatCase{at(2024, 1, 1, 0, 500'000), "%.f", ".000500"},
                      FormatCase{tuesday, "%z %:z %::z %:::z %Z", "+0200 +02:00 +02:00:00 +02 +02:00"},
                      FormatCase{at(2024, 1, 1, 0, 0, -(5 * 3600 + 30 * 60 + 15)), "%z %:z %::z %Z",
                                 "-0530 -05:30 -05:30:15 -05:30:15"},
                      FormatCase{tuesday, "%c", "Tue Mar  5 09:07:02 2024"},
                      FormatCase{tuesday, "%+", "2024-03-05T09:07:02.123456789+02:00"},
                      FormatCase{at(1970, 1, 1, 2, 0, 7200), "%s", "0"}, FormatCase{tuesday, "%s", "1709622422"},
                      FormatCase{tuesday, "a%tb%nc%%", "a\tb\nc%"},
                      // ISO weeks at year ends, and the Sunday- and Monday-based weeks.
                      FormatCase{at(2021, 1, 3), "%G-W%V %g %U %W", "2020-W53 20 01 00"},
                      FormatCase{at(2024, 12, 30), "%G-W%V %U %W", "2025-W01 52 53"},
                      FormatCase{tuesday, "Week %V of %G", "Week 10 of 2024"},
                      FormatCase{at(2024, 1, 1, 12), "%I %l %p", "12 12 PM"},
                      FormatCase{at(812, 1, 1), "%Y %C", "0812 08"}));

TEST(DateTimeFormat, RefusesInvalidDirectivesAndEmptyResults) {
    // One bad part refuses the whole format, as the lone percent sign at the end of 100% does.
    // Fraction widths other than 3, 6 and 9 are refused, and so are four colons, though three are
    // valid.
    for (const char* format : {"", "%", "%Q", "%:y", "%4f", "100%", "%.", "%.4f", "%3", "%::::z", "%#z", "%-"}) {
        const auto text = format_date_time_text(tuesday, format);
        ASSERT_FALSE(text) << format;
        EXPECT_EQ(text.error(), "The date/time format contains an invalid or incomplete directive") << format;
    }
    // The directive is valid, but a time without a fraction renders it as nothing, which has an
    // error text of its own.
    const auto empty = format_date_time_text(at(2024, 1, 1), "%.f");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "The date/time format produced no text");
}

TEST(DateTimeFormat, IsoFormHasWholeSecondsAndAColonOffset) {
    EXPECT_EQ(iso8601_date_time_text(tuesday), "2024-03-05T09:07:02+02:00");
    // A zero offset is written as +00:00, not as Z.
    EXPECT_EQ(iso8601_date_time_text(at(2024, 5, 1)), "2024-05-01T00:00:00+00:00");
    DateTimePreferences formats;
    // An unusable custom format spoils only the custom form, whose error gets a prefix naming that
    // form; the long form still renders from the same preferences.
    formats.custom_format = "%Q";
    EXPECT_EQ(date_time_form_text(DateTimeForm::custom, formats, tuesday).error(),
              "Could not insert custom date/time: The date/time format contains an invalid or incomplete directive");
    EXPECT_EQ(*date_time_form_text(DateTimeForm::long_form, formats, tuesday), "Tuesday, March  5, 2024 09:07:02");
}

struct InsertCase {
    const char* input;
    const char* expected;
    const char* status;
};

class InsertTable : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertTable, WritesAtEveryCaret) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [](const TextSource& text, const Selection& selection) {
        return plan_date_time_insertion(text, selection, "D", DateTimeForm::long_form);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// A selection is replaced and leaves a caret behind the text, so the status counts it as a caret.
// Two carets at one place are refused, as is an input without marks; the text then stays unchanged
// and the status carries the error.
INSTANTIATE_TEST_SUITE_P(Cases, InsertTable,
                         ::testing::Values(InsertCase{"‸a‸b«word»", "D‸aD‸bD‸", "Inserted long date/time at 3 carets"},
                                           InsertCase{"»ab«", "D‸", "Inserted long date/time at 1 caret"},
                                           InsertCase{"a‸‸b", "a‸‸b",
                                                      "The active selections cannot accept date/time text"},
                                           InsertCase{"a", "a", "The active selections cannot accept date/time text"}));

TEST(DateTimeInsertion, RefusesOverlapsAndOutsideRanges) {
    const std::string text = "\u00e9abc";
    // In the first selection the borders lie between characters, and it fails only because 0 to 3
    // and 2 to 4 overlap. The other two split the two-byte first character and end past the five
    // bytes of the text.
    for (const Selection& selection : {Selection{{{0, 3}, {2, 4}}, 0}, single_region(1, 1), single_region(0, 99)}) {
        const auto result = plan_date_time_insertion(text, selection, "D", DateTimeForm::short_form);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "The active selections cannot accept date/time text");
    }
    EXPECT_FALSE(plan_date_time_insertion(text, single_region(0, 0), "", DateTimeForm::short_form));
}

}  // namespace
}  // namespace quillmark
