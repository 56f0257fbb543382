/*
 * Checks the go-to feature from typed text to shown result. Input is first parsed as a number,
 * then resolved against a text to a byte offset with a line and column, or refused with a message.
 * The status line is made from such a position, and the figures give the caret's present place
 * beside the largest value the mode accepts. Lines and columns count from 1, offsets from 0.
 */
#include "quillmark/panels/go_to.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// The message depends on the mode alone: an empty field, a sign, a fraction and an overflow all
// give the same text.
constexpr const char* line_input_error = "Enter a positive whole-number line";
constexpr const char* offset_input_error = "Enter a non-negative whole-number offset";

// One leading plus and surrounding blanks are accepted. The largest 64-bit value parses and the
// next number is refused rather than wrapped. "0" parses in line mode too; it is the range check
// in go_to_target that turns it down.
TEST(GoTo, InputIsAnUnsignedDecimal) {
    struct Case {
        const char* input;
        std::optional<std::uint64_t> value;
    };
    const std::vector<Case> cases = {
        {" +7 ", 7},
        {"\t12\n", 12},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-3", std::nullopt},
        {"++3", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"3 4", std::nullopt},
    };
    for (const Case& c : cases) {
        for (const GoToMode mode : {GoToMode::line, GoToMode::offset}) {
            const auto parsed = parse_go_to_number(c.input, mode);
            if (c.value) {
                // Fatal, because the next line reads the value, which exists only on success.
                ASSERT_TRUE(parsed) << c.input;
                EXPECT_EQ(*parsed, *c.value) << c.input;
            } else {
                ASSERT_FALSE(parsed) << c.input;
                EXPECT_EQ(parsed.error(), mode == GoToMode::line ? line_input_error : offset_input_error) << c.input;
            }
        }
    }
}

TEST(GoTo, TargetsAndRefusals) {
    struct Case {
        std::string text;
        GoToMode mode;
        const char* input;
        std::optional<TextPosition> target;
        std::string error;
    };
    const std::string e_acute = "\xC3\xA9";
    const std::vector<Case> cases = {
        {"", GoToMode::line, "1", TextPosition{0, 1, 1}, ""},
        {"", GoToMode::line, "2", std::nullopt, "Line must be between 1 and 1"},
        {"", GoToMode::offset, "0", TextPosition{0, 1, 1}, ""},
        {"", GoToMode::offset, "1", std::nullopt, "Offset must be between 0 and 0"},
        {"a\n", GoToMode::line, "2", TextPosition{2, 2, 1}, ""},
        {"a\n", GoToMode::offset, "2", std::nullopt, "Offset must be between 0 and 1"},
        {"a\n", GoToMode::line, "0", std::nullopt, "Line must be between 1 and 2"},
        {e_acute + "x", GoToMode::offset, "1", std::nullopt,
         "Offset 1 is inside a UTF-8 character; use a character boundary"},
        {e_acute + "x", GoToMode::offset, "2", TextPosition{2, 1, 2}, ""},
        {"1234\n6789\nabc", GoToMode::line, "3", TextPosition{10, 3, 1}, ""},
        {"x\n" + e_acute + "yz", GoToMode::offset, "5", TextPosition{5, 2, 3}, ""},
        {"abc", GoToMode::line, "18446744073709551615", std::nullopt, "Line must be between 1 and 1"},
        {"abc", GoToMode::offset, "-1", std::nullopt, offset_input_error},
    };
    for (const Case& c : cases) {
        const auto target = go_to_target(Rope(c.text, 4), c.mode, c.input);
        if (c.target) {
            // The streamed error is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(target) << c.input << ": " << target.error();
            EXPECT_EQ(*target, *c.target) << c.input;
        } else {
            ASSERT_FALSE(target) << c.input;
            EXPECT_EQ(target.error(), c.error) << c.input;
        }
    }
    EXPECT_EQ(go_to_status_text({10, 3, 1}), "Go To \u2014 line 3, column 1, offset 10");
}

// The first figure is the caret's line or offset and the second the upper limit. Caret 4 lies in
// the second byte of the first "é", so it is shown as 3.
TEST(GoTo, FiguresFollowTheModeAndTheCaret) {
    const std::string e_acute = "\xC3\xA9";
    const Rope text("ab\n" + e_acute + e_acute);  // 7 bytes; the last character starts at 5
    struct Case {
        std::size_t caret;
        GoToMode mode;
        GoToFigures figures;
    };
    const std::vector<Case> cases = {
        {0, GoToMode::line, {"1", "2"}},
        {4, GoToMode::line, {"2", "2"}},
        {4, GoToMode::offset, {"3", "5"}},  // back to the start of the character
        {7, GoToMode::offset, {"5", "5"}},  // the end is capped at the largest offset
    };
    for (const Case& c : cases) EXPECT_EQ(go_to_figures(&text, c.caret, c.mode), c.figures) << c.caret;
    const Rope empty;
    // An empty text still has one line and accepts offset 0. With no text at all, both figures are
    // a dash.
    EXPECT_EQ(go_to_figures(&empty, 0, GoToMode::line), (GoToFigures{"1", "1"}));
    EXPECT_EQ(go_to_figures(&empty, 0, GoToMode::offset), (GoToFigures{"0", "0"}));
    EXPECT_EQ(go_to_figures(nullptr, 0, GoToMode::offset), (GoToFigures{"\u2014", "\u2014"}));
}

}  // namespace
}  // namespace quillmark
