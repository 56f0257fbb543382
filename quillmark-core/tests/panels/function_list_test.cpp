/*
 * Checks the function list's plain functions by handing them small outlines built in place and
 * comparing exact results. Filtering and sorting answer with positions in the outline that was
 * passed in, so an expected vector such as {3, 4} means its fourth and fifth symbols. The panel
 * state is derived from the same outline and filter text, and the caret lookup works from the
 * symbols' start and end offsets. The last two tests tie label, glyph and tooltip texts to the
 * numeric values of the enums, so reordering an enum breaks them. No state is shared between
 * tests.
 */
#include "quillmark/panels/function_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using K = OutlineSymbolKind;

// Puts the arguments that tests vary most, name and line, first; OutlineSymbol itself takes start
// and end before line. The fifth field is fixed at 0, and start and end stay 0 where a test does
// not look at offsets.
OutlineSymbol symbol(std::string name, std::size_t line, K kind = K::function, std::size_t start = 0,
                     std::size_t end = 0) {
    return OutlineSymbol{std::move(name), start, end, line, 0, kind};
}

TEST(FunctionListEntries, FilterTrimsLowersAndMatchesSubstrings) {
    // The symbols stand in line order, so with the line order the kept positions come out
    // ascending. "domain" is there because it contains "main", which shows that a match may begin
    // inside a name.
    const std::vector<OutlineSymbol> outline = {symbol("parse_header", 0), symbol("reparse", 1), symbol("par se", 2),
                                                symbol("main", 3),         symbol("domain", 4),  symbol("ÄRGER", 5)};
    struct Case {
        std::string filter;
        std::vector<std::size_t> kept;
    };
    const std::vector<Case> cases = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"   \t ", {0, 1, 2, 3, 4, 5}},  // blank: no filter
        {"Parse", {0, 1}},               // not "par se"
        {"  MAIN ", {3, 4}},
        {"function", {}},  // the kind is not matched
        {"är", {5}},       // full Unicode lower case on both sides
        {std::string(10 * 1024, 'x'), {}},
    };
    for (const Case& c : cases) {
        // The filter is cut to 20 bytes in the failure message because one case is 10 KiB long.
        EXPECT_EQ(function_list_entries(outline, c.filter, FunctionListOrder::line), c.kept) << c.filter.substr(0, 20);
    }
}

TEST(FunctionListEntries, OrdersAreStableAndByteWise) {
    // A–Z: "beta" (line 3) and "Beta" (line 1) tie by name, so line decides; "alpha" first.
    const std::vector<OutlineSymbol> names = {symbol("beta", 3), symbol("Beta", 1), symbol("alpha", 7), symbol("a", 9),
                                              symbol("A", 4)};
    EXPECT_EQ(function_list_entries(names, "", FunctionListOrder::a_z), (std::vector<std::size_t>{4, 3, 2, 1, 0}));

    // Kind: by label text (Class < Function < Method), not by kind number or line.
    const std::vector<OutlineSymbol> kinds = {symbol("m", 1, K::method), symbol("f", 2, K::function),
                                              symbol("c", 30, K::class_), symbol("b", 4, K::function),
                                              symbol("k", 5, K::constant)};
    EXPECT_EQ(function_list_entries(kinds, "", FunctionListOrder::kind), (std::vector<std::size_t>{2, 4, 3, 1, 0}));

    // Equal in every key: outline order stays.
    const std::vector<OutlineSymbol> same = {symbol("x", 1), symbol("x", 1), symbol("x", 1)};
    EXPECT_EQ(function_list_entries(same, "", FunctionListOrder::a_z), (std::vector<std::size_t>{0, 1, 2}));
}

// The order of the checks matters where two states could apply: an outline without symbols gives
// no_symbols even though "zzz" would match nothing either. A missing outline (nullopt) is kept
// apart from an empty one. The blank filter gives rows, and "AI" matches inside "main" after
// lowering.
TEST(FunctionListState, CasesInOrder) {
    const std::vector<OutlineSymbol> outline = {symbol("main", 0)};
    const std::vector<OutlineSymbol> none;
    EXPECT_EQ(function_list_state(std::nullopt, ""), FunctionListState::no_document);
    EXPECT_EQ(function_list_state(std::span<const OutlineSymbol>(none), "zzz"), FunctionListState::no_symbols);
    EXPECT_EQ(function_list_state(std::span<const OutlineSymbol>(outline), " "), FunctionListState::rows);
    EXPECT_EQ(function_list_state(std::span<const OutlineSymbol>(outline), "AI"), FunctionListState::rows);
    EXPECT_EQ(function_list_state(std::span<const OutlineSymbol>(outline), "zzz"), FunctionListState::no_match);
}

// A symbol is a candidate when it starts at or before the caret; its end serves to break ties, not
// to test whether it contains the caret. At 300 the class spans 10 to 500 and the method ended at
// 100, yet the method wins with start 40 over 10.
TEST(NearestOutlineSymbol, GreatestStartThenGreatestEndThenLater) {
    const std::vector<OutlineSymbol> outline = {
        symbol("Parser", 0, K::class_, 10, 500),   symbol("parse", 2, K::method, 40, 100),
        symbol("Intro", 20, K::heading, 600, 650), symbol("Section", 20, K::section, 600, 900),
        symbol("twin", 30, K::function, 950, 960), symbol("twin", 30, K::function, 950, 960),
    };
    struct Case {
        std::size_t caret;
        std::optional<std::size_t> nearest;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt},           // before the first symbol
        {10, 0},           {60, 1},  // a method inside a class: the method
        {300, 1},                    // past the method's end, still the greatest start
        {610, 3},                    // same start: the greater end
        {955, 5},                    // equal in both: the later one
        {100000, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_outline_symbol(outline, c.caret), c.nearest) << c.caret;
}

// The whole kind table (name and glyph of each of the 19 kinds) and the three orders.
TEST(FunctionListTexts, KindAndOrderTables) {
    const std::pair<const char*, const char*> kinds[] = {
        {"Function", "\u0192"}, {"Method", "m"},       {"Class", "C"},       {"Struct", "S"},        {"Enum", "E"},
        {"Trait", "T"},         {"Module", "M"},       {"Constant", "K"},    {"Type", "Y"},          {"Macro", "!"},
        {"Table", "#"},         {"Element", "<>"},     {"Selector", "."},    {"Interface", "I"},     {"Heading", "H"},
        {"Stage", "\u25b0"},    {"Section", "\u00a7"}, {"Target", "\u25b6"}, {"Property", "\u25c6"},
    };
    // A kind added to the enum without a row here stops the build, provided the count constant
    // grows with it.
    static_assert(std::size(kinds) == outline_symbol_kind_count);
    // The row index is cast to the enum, so the rows must stay in the order of the kinds' numeric
    // values.
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(outline_symbol_kind_label(static_cast<K>(i)), kinds[i].first) << i;
        EXPECT_EQ(outline_symbol_glyph(static_cast<K>(i)), kinds[i].second) << i;
    }
    const std::pair<const char*, const char*> orders[] = {{"Line", "Keep symbols in source order"},
                                                          {"A\u2013Z", "Sort symbols alphabetically"},
                                                          {"Kind", "Group symbols by kind"}};
    for (std::size_t i = 0; i < std::size(orders); ++i) {
        EXPECT_EQ(function_list_order_label(static_cast<FunctionListOrder>(i)), orders[i].first);
        EXPECT_EQ(function_list_order_tooltip(static_cast<FunctionListOrder>(i)), orders[i].second);
    }
}

// Repeats the tables with the characters written out instead of escaped. Both spellings agree when
// the compiler reads the source as UTF-8.
TEST(FunctionListTexts, GlyphsOrdersAndJump) {
    // Every kind's label and badge, and every sort button's label and tooltip.
    const std::pair<std::string_view, std::string_view> kinds[] = {
        {"Function", "ƒ"}, {"Method", "m"},   {"Class", "C"},    {"Struct", "S"},    {"Enum", "E"},
        {"Trait", "T"},    {"Module", "M"},   {"Constant", "K"}, {"Type", "Y"},      {"Macro", "!"},
        {"Table", "#"},    {"Element", "<>"}, {"Selector", "."}, {"Interface", "I"}, {"Heading", "H"},
        {"Stage", "▰"},    {"Section", "§"},  {"Target", "▶"},   {"Property", "◆"},
    };
    // A fatal check, so that a table of the wrong length ends the test before the loop casts a
    // number that is no kind.
    ASSERT_EQ(std::size(kinds), outline_symbol_kind_count);
    for (std::size_t value = 0; value < std::size(kinds); ++value) {
        const auto kind = static_cast<K>(value);
        EXPECT_EQ(outline_symbol_kind_label(kind), kinds[value].first) << value;
        EXPECT_EQ(outline_symbol_glyph(kind), kinds[value].second) << value;
    }
    const std::pair<std::string_view, std::string_view> orders[] = {
        {"Line", "Keep symbols in source order"},
        {"A–Z", "Sort symbols alphabetically"},
        {"Kind", "Group symbols by kind"},
    };
    for (std::size_t mode = 0; mode < std::size(orders); ++mode) {
        EXPECT_EQ(function_list_order_label(static_cast<FunctionListOrder>(mode)), orders[mode].first);
        EXPECT_EQ(function_list_order_tooltip(static_cast<FunctionListOrder>(mode)), orders[mode].second);
    }
    // Symbol lines count from 0 and the shown text from 1, so 117 is printed as 118.
    EXPECT_EQ(function_list_jump_text(symbol("parse_header", 117, K::method)), "Method parse_header — line 118");
}

}  // namespace
}  // namespace quillmark
