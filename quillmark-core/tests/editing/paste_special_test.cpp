// The special paste as an edit value: carets, forward and backward regions, regions listed out of
// text order, the limits on regions and inserted bytes, ranges off the document, and line breaks
// turned into LF.
#include "quillmark/editing/paste_special.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

// Pastes into marked text and returns the marked result. A refusal arrives as an error kind, while
// run_marked works with an EditResult whose error is a string, so the kind is turned into its text
// first.
std::string pasted_markup(std::string_view marked, const std::string& pasted) {
    return run_marked(marked,
                      [&](const TextSource& text, const Selection& selection) -> EditResult {
                          auto outcome = plan_paste_special(text, selection, pasted);
                          if (!outcome) return std::unexpected(std::string(clipboard_error_kind_text(outcome.error())));
                          return *outcome;
                      })
        .text;
}

TEST(PasteSpecial, ReplacesEveryRegionKeepingItsDirection) {
    // A caret ends up behind the pasted text, while a region ends up around it. In the last row
    // the pasted character takes four bytes, so the caret moves from 2 to 6.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"‸0123456789‸", "abcde", "abcde‸0123456789abcde‸"},
        {"x«old»y", "NEW", "x«NEW»y"},
        {"x»old«y", "NEW", "x»NEW«y"},
        {"«ab»‸cd»ef«", "1", "«1»1‸cd»1«"},
        {"é‸ü", "\U0001F600", "é\U0001F600‸ü"},
    };
    for (const auto& [input, pasted, expected] : cases) EXPECT_EQ(pasted_markup(input, pasted), expected) << input;
}

TEST(PasteSpecial, RegionsOutOfTextOrderShiftByTheEditsBeforeThem) {
    const Selection selection{{{8, 8}, {2, 2}}, 0};
    const auto outcome = plan_paste_special(TextSource(std::string_view("0123456789")), selection, "ab");
    ASSERT_TRUE(outcome);
    // The caret at 8 moves by two for the paste at 2 and by two for its own, giving 12. The
    // regions keep their listed order.
    EXPECT_EQ(outcome->selection.regions, (std::vector<SelectionRegion>{{12, 12}, {4, 4}}));
    EXPECT_EQ(apply_text_edits("0123456789", outcome->edits), "01ab234567ab89");
}

TEST(PasteSpecial, RefusalsAndLimits) {
    const std::string text(2'000, 'x');
    const auto carets = [](std::size_t count) {
        Selection selection;
        // The offsets are distinct and stay inside the 2,000 byte text, so only the count can
        // cause a refusal.
        for (std::size_t i = 0; i < count; ++i) selection.regions.push_back({i, i});
        return selection;
    };
    EXPECT_TRUE(plan_paste_special(TextSource(text), carets(1'024), "y"));
    EXPECT_EQ(plan_paste_special(TextSource(text), carets(1'025), "y").error(),
              ClipboardErrorKind::too_many_selections);
    EXPECT_EQ(plan_paste_special(TextSource(text), carets(0), "y").error(), ClipboardErrorKind::no_continuous_region);
    // The cap applies to the bytes inserted at all carets together: two halves fit, and one more
    // byte in each does not.
    EXPECT_TRUE(plan_paste_special(TextSource(text), carets(2), std::string(clipboard_payload_cap / 2, 'y')));
    EXPECT_EQ(plan_paste_special(TextSource(text), carets(2), std::string(clipboard_payload_cap / 2 + 1, 'y')).error(),
              ClipboardErrorKind::expanded_edit_too_large);
    const std::string accented = "aé";
    // The text is three bytes long. Offset 2 falls inside the é, offset 4 is past the end, and the
    // backward region {3, 1} covers the é exactly.
    EXPECT_EQ(plan_paste_special(TextSource(accented), single_region(0, 2), "y").error(),
              ClipboardErrorKind::selection_outside_document);
    EXPECT_EQ(plan_paste_special(TextSource(accented), single_region(0, 4), "y").error(),
              ClipboardErrorKind::selection_outside_document);
    EXPECT_TRUE(plan_paste_special(TextSource(accented), single_region(3, 1), "y"));
}

TEST(PasteSpecial, LineBreaksBecomeLf) {
    // Starting from true shows that the function also clears the flag when there is nothing to
    // convert.
    bool converted = true;
    EXPECT_EQ(clipboard_text_with_lf("a\nb", converted), "a\nb");
    EXPECT_FALSE(converted);
    // The ending CR, CR, LF is a lone CR followed by a CRLF pair, so it gives two line feeds.
    EXPECT_EQ(clipboard_text_with_lf("a\r\nb\rc\r\r\n", converted), "a\nb\nc\n\n");
    EXPECT_TRUE(converted);
}

}  // namespace
}  // namespace quillmark
