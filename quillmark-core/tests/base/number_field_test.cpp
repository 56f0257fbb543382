/*
 * Checks how text typed into a bounded number field becomes a 16-bit value or an error message
 * that names the field.
 */
#include "quillmark/base/number_field.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(WholeNumberField, ParsesTrimmedDecimalsInRange) {
    struct Case {
        std::string text;
        std::expected<std::uint16_t, std::string> result;
    };
    // Text that yields no 16-bit number gets this message; a number that fits 16 bits but misses
    // the range gets the next one. So 65535 parses and is told the limits, while 65536 no longer
    // fits and is treated like text that is no number.
    const std::string whole = "Margin must be a whole number from 5 to 75";
    const std::string between = "Margin must be between 5 and 75";
    const std::vector<Case> cases = {
        {"12", 12},
        {" 12 ", 12},
        {"\t75\n", 75},
        {"\xC2\xA0"
         "5",
         5},  // no-break space is white space too
        {"005", 5},
        {"", std::unexpected(whole)},
        {"   ", std::unexpected(whole)},
        {"12.5", std::unexpected(whole)},
        {"1 2", std::unexpected(whole)},
        {"+12", std::unexpected(whole)},
        {"-12", std::unexpected(whole)},
        {"0x10", std::unexpected(whole)},
        {"65535", std::unexpected(between)},
        {"65536", std::unexpected(whole)},
        {"70000", std::unexpected(whole)},
        {"4", std::unexpected(between)},
        {"76", std::unexpected(between)},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::unexpected(whole)},  // fullwidth digits are not decimal digits here
    };
    for (const Case& c : cases) EXPECT_EQ(parse_whole_number_field(c.text, "Margin", 5, 75), c.result) << c.text;
}

}  // namespace
}  // namespace quillmark
