/*
 * Checks what happens when one typed character may bring its partner with it: a closing bracket or
 * quote, or the end tag after ">". The table feeds marked text through auto_close_markup_tag and
 * expects either the finished edit or "not handled" with the input untouched, which leaves the
 * insertion to the editor. The other tests cover custom pairs, how the markup kind is chosen from
 * a path or language name, and how far back a start tag is looked for.
 */
#include "quillmark/editing/auto_pairs.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

// Turns on the pair switches and the tag switch, so that a "not handled" row in the table comes
// from the text around the caret and not from a preference.
AutoInsertPreferences all_on() {
    AutoInsertPreferences p;
    p.parentheses = p.brackets = p.braces = p.double_quotes = p.single_quotes = p.html_xml_tags = true;
    return p;
}

struct PairCase {
    const char* name;
    const char* input;
    const char* typed;
    MarkupKind markup;
    const char* expected;  // the input unchanged when the editor inserts the text itself
    const char* status;
};

class PairTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairTable, HandlesTypedText) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return auto_close_markup_tag(text, selection, c.typed, all_on(), c.markup);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

constexpr auto none = MarkupKind::none;

// A quote next to the same quote steps over it, while elsewhere it inserts two. In html_end_tag
// the nearest start tag gives the name, so p is closed and the finished div is ignored. The name
// br gets no end tag in HTML but does in XML, where void elements do not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairTable,
    ::testing::Values(
        PairCase{"open_at_two_carets", "‸ ‸", "(", none, "(‸) (‸)", "handled"},
        PairCase{"step_over_a_closer", "(‸)", ")", none, "()‸", "handled"},
        PairCase{"quote_steps_over", "a‸\"", "\"", none, "a\"‸", "handled"},
        PairCase{"quote_pairs_elsewhere", "a‸", "\"", none, "a\"‸\"", "handled"},
        PairCase{"wraps_a_selection", "«word»", "[", none, "[«word»]", "handled"},
        PairCase{"wraps_backward", "»word«", "{", none, "{»word«}", "handled"},
        PairCase{"closer_without_a_partner", "a‸", ")", none, "a‸", "not handled"},
        PairCase{"plain_text", "a‸", "x", none, "a‸", "not handled"},
        PairCase{"html_end_tag", "<div class='a'>x</div><p id='q'‸", ">", MarkupKind::html,
                 "<div class='a'>x</div><p id='q'>‸</p>", "handled"},
        PairCase{"html_void_element", "<br‸", ">", MarkupKind::html, "<br‸", "not handled"},
        PairCase{"html_void_any_case", "<IMG src=x‸", ">", MarkupKind::html, "<IMG src=x‸", "not handled"},
        PairCase{"self_closed", "<br/‸", ">", MarkupKind::html, "<br/‸", "not handled"},
        PairCase{"comment_start", "<!--‸", ">", MarkupKind::html, "<!--‸", "not handled"},
        PairCase{"xml_keeps_case", "<Item‸", ">", MarkupKind::xml, "<Item>‸</Item>", "handled"},
        PairCase{"xml_void_names_close", "<br‸", ">", MarkupKind::xml, "<br>‸</br>", "handled"},
        PairCase{"xml_declaration", "<?xml version='1.0'?‸", ">", MarkupKind::xml, "<?xml version='1.0'?‸",
                 "not handled"},
        PairCase{"inside_an_attribute", "<a title='x‸", ">", MarkupKind::html, "<a title='x‸", "not handled"},
        PairCase{"no_markup_kind", "<div‸", ">", none, "<div‸", "not handled"},
        PairCase{"closed_tag_before", "<div>‸", ">", MarkupKind::html, "<div>‸", "not handled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoPairs, CustomPairsAndPreferencesDecide) {
    AutoInsertPreferences p;
    // A custom pair works with the built-in switches left at their defaults; those same defaults
    // leave "(" unhandled in the last check.
    p.custom_pairs[0] = {U'\u00ab', U'\u00bb'};
    p.custom_pairs[1] = {U'<', std::nullopt};  // counts only with both characters
    const auto wrapped = auto_close_markup_tag("ab", Selection{{{1, 1}}, 0}, "\u00ab", p, MarkupKind::none);
    ASSERT_TRUE(wrapped);
    // The caret was at offset 1, so both characters land between a and b.
    EXPECT_EQ(apply_text_edits("ab", wrapped->edits), "a\u00ab\u00bbb");
    EXPECT_FALSE(auto_close_markup_tag("ab", Selection{{{1, 1}}, 0}, "<", p, MarkupKind::none));
    EXPECT_FALSE(auto_close_markup_tag("ab", Selection{{{1, 1}}, 0}, "(", p, MarkupKind::none));
}

TEST(AutoPairs, MarkupKindFromExtensionThenUserLanguage) {
    // The extension is matched without regard to case. For a.txt it decides nothing, so the
    // language name is used, and a name that merely contains XML or HTML is enough.
    EXPECT_EQ(active_markup_kind(std::filesystem::path("index.HTML"), std::nullopt), MarkupKind::html);
    EXPECT_EQ(active_markup_kind(std::filesystem::path("data.plist"), std::nullopt), MarkupKind::xml);
    EXPECT_EQ(active_markup_kind(std::filesystem::path("a.txt"), "My XML"), MarkupKind::xml);
    EXPECT_EQ(active_markup_kind(std::nullopt, "XHTML-ish"), MarkupKind::html);
    EXPECT_EQ(active_markup_kind(std::nullopt, std::nullopt), MarkupKind::none);
}

TEST(AutoPairs, TagLookBackIsBounded) {
    // A start tag further back than the bound is not seen.
    const std::string text = "<div" + std::string(tag_look_back_bytes, 'x');
    EXPECT_FALSE(
        auto_close_markup_tag(text, Selection{{{text.size(), text.size()}}, 0}, ">", all_on(), MarkupKind::html));
    // With the four bytes of "<div" the tag opens at the bound minus 6 bytes before the caret, so
    // it is found; in the text above it opens 4 bytes beyond the bound.
    const std::string near = "<div" + std::string(tag_look_back_bytes - 10, 'x');
    EXPECT_TRUE(
        auto_close_markup_tag(near, Selection{{{near.size(), near.size()}}, 0}, ">", all_on(), MarkupKind::html));
}

}  // namespace
}  // namespace quillmark
