// Colour texts both ways, the token groups' names and the built-in palettes the Style
// Configurator starts from.
#include "quillmark/languages/style_palette.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "quillmark/languages/style_overrides.hpp"

namespace quillmark {
namespace {

// After trimming, the text may have one leading # and must then hold exactly six hex digits in
// either case. "#c678dd" reads as C6, 78 and DD, which is 198, 120, 221. Three-digit and
// eight-digit forms are refused, and so are spaces within the text. The signed cases matter
// because "-12345" is six characters long: a length check followed by a number parser that accepts
// signs would let it through.
TEST(StylePalette, ColourTextsAreReadLeniently) {
    struct Case {
        std::string_view text;
        // An empty optional means that the text must be refused.
        std::optional<SyntaxColor> color;
    };
    const Case cases[] = {
        {" #c678dd", SyntaxColor{198, 120, 221}},
        {"6A9955", SyntaxColor{0x6A, 0x99, 0x55}},
        {"\t#6a9955 \n", SyntaxColor{0x6A, 0x99, 0x55}},
        {"\u00A0#000000\u2003", SyntaxColor{0, 0, 0}},  // Unicode white space is trimmed too
        {"#FFFFFF", SyntaxColor{255, 255, 255}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"##123456", std::nullopt},
        {"0x123456", std::nullopt},
        {"#abc", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#12345678", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"# 123456", std::nullopt},
        {"#123 456", std::nullopt},
        {"#-12345", std::nullopt},
        {"#+12345", std::nullopt},
    };
    for (const auto& [text, color] : cases) EXPECT_EQ(parse_hex_color(text), color) << '"' << text << '"';
}

TEST(StylePalette, ColoursAreWrittenInUpperCaseAndReadBack) {
    // Each channel takes two digits, so 10 is written as 0A and 0 as 00; without the padding the
    // result would be too short to be read back.
    EXPECT_EQ(format_hex_color(SyntaxColor{10, 0, 255}), "#0A00FF");
    EXPECT_EQ(format_hex_color(SyntaxColor{198, 120, 221}), "#C678DD");
    for (const SyntaxColor color : {SyntaxColor{0, 0, 0}, SyntaxColor{1, 128, 254}, SyntaxColor{255, 255, 255}})
        EXPECT_EQ(parse_hex_color(format_hex_color(color)), color);
}

TEST(StylePalette, EveryGroupHasANameAndAValidDefaultInBothThemes) {
    EXPECT_EQ(token_group_display_name(SyntaxCategory::comments), "Comments");
    EXPECT_EQ(token_group_display_name(SyntaxCategory::numbers), "Numbers and booleans");
    EXPECT_EQ(token_group_display_name(SyntaxCategory::operators), "Operators, punctuation, and variables");
    EXPECT_EQ(token_group_display_name(SyntaxCategory::embedded), "Embedded code and escapes");
    // Gathers the display names so that the size check after the loop can prove them distinct.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < syntax_category_count; ++i) {
        // The cast relies on the categories being numbered from 0 without gaps.
        const auto category = static_cast<SyntaxCategory>(i);
        names.insert(token_group_display_name(category));
        for (const Theme theme : {Theme::light, Theme::dark}) {
            const std::string_view text = default_style_foreground(theme, category);
            // An assert, because the next line dereferences the parsed result and must not run on
            // an empty optional.
            ASSERT_TRUE(parse_hex_color(text)) << text;
            EXPECT_EQ(format_hex_color(*parse_hex_color(text)), text);  // stored in the written form
        }
    }
    EXPECT_EQ(names.size(), syntax_category_count);
    EXPECT_EQ(syntax_category_names.size(), syntax_category_count);

    EXPECT_EQ(default_style_foreground(Theme::dark, SyntaxCategory::keywords), "#C678DD");
    EXPECT_EQ(default_style_foreground(Theme::light, SyntaxCategory::keywords), "#8135A8");
    EXPECT_EQ(default_style_foreground(Theme::light, SyntaxCategory::embedded), "#704114");
    // In the dark theme functions and properties share #61AFEF, while the light theme separates
    // them as #794915 and #1C5091. A colour therefore can't be used to find its group.
    EXPECT_EQ(default_style_foreground(Theme::dark, SyntaxCategory::functions),
              default_style_foreground(Theme::dark, SyntaxCategory::properties));
    EXPECT_NE(default_style_foreground(Theme::light, SyntaxCategory::functions),
              default_style_foreground(Theme::light, SyntaxCategory::properties));
    // The background depends on the theme alone, so there is one per theme and none per group.
    EXPECT_EQ(default_style_background(Theme::dark), "#282C34");
    EXPECT_EQ(default_style_background(Theme::light), "#FFFFFF");
}

// The whole token-group table: value, JSON name, display name, dark and light defaults.
TEST(StylePalette, TokenGroupTableHoldsEveryRow) {
    struct Row {
        SyntaxCategory category;
        std::string_view json;
        std::string_view display;
        std::string_view dark;
        std::string_view light;
    };
    using C = SyntaxCategory;
    const std::vector<Row> table = {
        {C::comments, "comments", "Comments", "#6A9955", "#528054"},
        {C::keywords, "keywords", "Keywords", "#C678DD", "#8135A8"},
        {C::strings, "strings", "Strings", "#98C379", "#147446"},
        {C::numbers, "numbers", "Numbers and booleans", "#D19A66", "#155AAA"},
        {C::functions, "functions", "Functions and constructors", "#61AFEF", "#794915"},
        {C::types, "types", "Types", "#56B6C2", "#00747A"},
        {C::constants, "constants", "Constants and attributes", "#E06C75", "#A52965"},
        {C::properties, "properties", "Properties, modules, and tags", "#61AFEF", "#1C5091"},
        {C::operators, "operators", "Operators, punctuation, and variables", "#ABB2BF", "#2B2F36"},
        {C::embedded, "embedded", "Embedded code and escapes", "#E5C07B", "#704114"},
    };
    // Keeps the table as long as the category count, so that a new category needs a row and the
    // loop doesn't index the JSON names beyond that count.
    ASSERT_EQ(table.size(), syntax_category_count);
    for (std::size_t value = 0; value < table.size(); ++value) {
        const Row& row = table[value];
        EXPECT_EQ(static_cast<std::size_t>(row.category), value) << row.json;
        // The JSON names are reached by position rather than through a function, so their array
        // must keep the enum order; keywords has value 1 and must be the second entry.
        EXPECT_EQ(syntax_category_names[value], row.json);
        EXPECT_EQ(token_group_display_name(row.category), row.display);
        // Dark and light are checked separately, since a swap of the two would still pass the
        // checks for valid colours in the earlier test.
        EXPECT_EQ(default_style_foreground(Theme::dark, row.category), row.dark) << row.json;
        EXPECT_EQ(default_style_foreground(Theme::light, row.category), row.light) << row.json;
    }
}

}  // namespace
}  // namespace quillmark
