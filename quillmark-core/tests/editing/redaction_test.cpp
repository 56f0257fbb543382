/*
 * Tests the command that overwrites selected text with a mask character. The table passes marked
 * text through run_marked and compares the text, the selection and the status, where a refusal
 * shows its error. The last test hands plan_redaction oversized or badly placed regions directly
 * and expects the matching error.
 */
#include "quillmark/editing/redaction.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct RedactionCase {
    const char* name;
    const char* input;
    RedactionMask mask;
    const char* expected;
    const char* status;
};

class RedactionTable : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTable, MasksEverythingButLineBreaks) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return plan_redaction(text, selection, c.mask);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// Each selected character gives one mask, whatever its length in bytes, and line feeds stay. Both
// masks take three bytes, so the four byte character shrinks and the caret behind it moves from 5
// to 4. Regions that already hold only the mask are neither changed nor counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactionTable,
    ::testing::Values(
        RedactionCase{"spaces_are_masked_too", "«ab c»", RedactionMask::full_block, "«████»",
                      "Redacted 1 selection with Full Block (█)"},
        RedactionCase{"line_breaks_stay", "»ab\ncd«", RedactionMask::full_block, "»██\n██«",
                      "Redacted 1 selection with Full Block (█)"},
        RedactionCase{"three_selections_and_a_caret", "«a» «b» «c» ‸", RedactionMask::black_circle, "«●» «●» «●» ‸",
                      "Redacted 3 selections with Black Circle (●)"},
        RedactionCase{"already_masked", "«██»", RedactionMask::full_block, "«██»", "Select text to redact first"},
        RedactionCase{"only_changing_regions_count", "«██» «x»", RedactionMask::full_block, "«██» «█»",
                      "Redacted 1 selection with Full Block (█)"},
        RedactionCase{"four_byte_characters_shrink", "«\U0001F600» ‸", RedactionMask::full_block, "«█» ‸",
                      "Redacted 1 selection with Full Block (█)"},
        RedactionCase{"carets_only", "a‸", RedactionMask::full_block, "a‸", "Select text to redact first"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Redaction, LimitsAreCheckedBeforeAnyTextIsBuilt) {
    Selection carets;
    // One more than the limit. These are all carets, so a later check would have answered that
    // text must be selected first.
    carets.regions.assign(100'001, SelectionRegion{0, 0});
    EXPECT_EQ(plan_redaction("a", carets, RedactionMask::full_block).error(),
              "Redaction supports at most 100000 selections");

    const std::string big((std::size_t{17} << 20), 'a');
    EXPECT_EQ(plan_redaction(big, single_region(0, big.size()), RedactionMask::full_block).error(),
              "Redaction is limited to 16 MiB of selected text");
    // Six MiB of letters need eighteen MiB of masks.
    EXPECT_EQ(plan_redaction(big, single_region(0, std::size_t{6} << 20), RedactionMask::full_block).error(),
              "Redaction output is limited to 16 MiB");
    // The text is three bytes long: offset 1 is inside the é and 9 is past the end. The last
    // selection has overlapping regions, one of which also starts inside the é.
    for (const Selection& bad : {single_region(0, 1), single_region(0, 9), Selection{{{0, 2}, {1, 2}}, 0}}) {
        EXPECT_EQ(plan_redaction("\u00e9a", bad, RedactionMask::full_block).error(),
                  "Redaction received an invalid selection range");
    }
}

}  // namespace
}  // namespace quillmark
