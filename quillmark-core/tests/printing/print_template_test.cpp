/*
 * Checks how header and footer templates are expanded and how a local time becomes the date texts
 * they use. A table pairs templates with their results for a fixed page, 2 of 3, and fixed date
 * texts; a second test builds those same texts from a LocalTime, which ties the two halves
 * together. Expansion works in steps, so the order of the variables shows wherever an inserted
 * text itself contains a variable.
 */
#include "quillmark/printing/print_template.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

// The two spaces before the 5 are intended: a one-digit day is padded to two places.
const PrintDateTexts dates{"Tuesday, March  5, 2024", "2024-03-05", "09:07"};

// One row of the table. A document without a path still has a name, so $(FILE_NAME) prints "new 1"
// while both path variables become empty.
struct TemplateCase {
    const char* template_text;
    const char* name;
    std::optional<std::filesystem::path> path;
    std::string expected;
};

TEST(PrintTemplate, Expansion) {
    const std::filesystem::path notes = "/home/ann/work/notes.txt";
    // Variables match exactly, so the lower-case $(page), the unknown $(DATE) and the unclosed
    // $(FILE_NAME stay as typed. The path is inserted before the file name: "/d/$(FILE_NAME).txt"
    // with the name x ends as "/d/x.txt".
    const std::vector<TemplateCase> cases = {
        {"Page $(PAGE) of $(TOTAL_PAGES)", "notes.txt", notes, "Page 2 of 3"},
        {"$(FULL_CURRENT_PATH)|$(CURRENT_DIRECTORY)|$(FILE_NAME)", "notes.txt", notes,
         "/home/ann/work/notes.txt|/home/ann/work|notes.txt"},
        {"[$(FULL_CURRENT_PATH)][$(CURRENT_DIRECTORY)]$(FILE_NAME)", "new 1", std::nullopt, "[][]new 1"},
        {"$(CURRENT_DIRECTORY)", "bare", std::filesystem::path("bare"), ""},
        {"$(LONG_DATE) $(SHORT_DATE) $(TIME)", "n", std::nullopt, "Tuesday, March  5, 2024 2024-03-05 09:07"},
        {"$(page) $(DATE) $(FILE_NAME $(", "n", std::nullopt, "$(page) $(DATE) $(FILE_NAME $("},
        {"", "n", std::nullopt, ""},
        {"   ", "n", std::nullopt, "   "},
        // A name inserted by an earlier step is expanded by the later steps, never the reverse.
        {"$(FILE_NAME)", "p$(PAGE)-$(TIME)", std::nullopt, "p2-09:07"},
        {"$(PAGE)", "n", std::nullopt, "2"},
        {"$(FULL_CURRENT_PATH)", "x", std::filesystem::path("/d/$(FILE_NAME).txt"), "/d/x.txt"},
        {"$(TIME)$(TIME)", "n", std::nullopt, "09:0709:07"},
    };
    for (const TemplateCase& c : cases) {
        EXPECT_EQ(expand_print_template(c.template_text, c.name, c.path, dates, 2, 3), c.expected) << c.template_text;
    }
}

TEST(PrintTemplate, DateTexts) {
    LocalTime time{.year = 2024, .month = 3, .day = 5, .hour = 9, .minute = 7};
    EXPECT_EQ(print_date_texts(time), dates);
    time.day = 15;
    time.hour = 23;
    time.minute = 59;
    const PrintDateTexts later = print_date_texts(time);
    // The test sets no weekday, so it has to come from the date: ten days after Tuesday the 5th is
    // a Friday. A two-digit day needs no padding.
    EXPECT_EQ(later.long_date, "Friday, March 15, 2024");
    EXPECT_EQ(later.time, "23:59");
}

}  // namespace
}  // namespace quillmark
