/*
 * Pins two tables of the syntax highlighter: one gives each highlight kind its name, category and
 * look per theme, the other maps capture names such as "string.escape" to a kind. Both tests walk
 * a hand-written table by index and compare it with what the library functions return. Position
 * matters as much as content: in the first table it must equal the enum value, in the second it is
 * the index that the capture lookups share. A kind or capture name that is added, removed or moved
 * needs the same change here, in the same place.
 */
#include "quillmark/languages/highlight_kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

using K = HighlightKind;
using C = SyntaxCategory;

// The look can't be worked out from the category alone: embedded and escape share a category, yet
// escape sets a flag that embedded leaves off and has its own light colour, 0xB25200 against
// 0x704114.
TEST(HighlightKinds, EveryKindHasItsCategoryAndLookInBothThemes) {
    struct Row {
        K kind;
        const char* name;
        C category;
        HighlightLook dark;
        HighlightLook light;
    };
    const Row rows[] = {
        {K::attribute, "attribute", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
        {K::boolean, "boolean", C::numbers, {0xD19A66, false, false}, {0x155AAA, false, false}},
        {K::comment, "comment", C::comments, {0x6A9955, false, true}, {0x528054, false, true}},
        {K::constant, "constant", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
        {K::constructor, "constructor", C::functions, {0x61AFEF, true, false}, {0x794915, true, false}},
        {K::embedded, "embedded", C::embedded, {0xE5C07B, false, false}, {0x704114, false, false}},
        {K::escape, "escape", C::embedded, {0xE5C07B, true, false}, {0xB25200, true, false}},
        {K::function, "function", C::functions, {0x61AFEF, true, false}, {0x794915, true, false}},
        {K::keyword, "keyword", C::keywords, {0xC678DD, true, false}, {0x8135A8, true, false}},
        {K::label, "label", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
        {K::module, "module", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
        {K::number, "number", C::numbers, {0xD19A66, false, false}, {0x155AAA, false, false}},
        {K::operator_, "operator", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
        {K::property, "property", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
        {K::punctuation, "punctuation", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
        {K::string, "string", C::strings, {0x98C379, false, false}, {0x147446, false, false}},
        {K::tag, "tag", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
        {K::type, "type", C::types, {0x56B6C2, true, false}, {0x00747A, true, false}},
        {K::variable, "variable", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
    };
    // A kind added without a row here fails at this point, and the assert ends the test before any
    // row is compared.
    ASSERT_EQ(std::size(rows), highlight_kind_count);
    for (std::size_t value = 0; value < std::size(rows); ++value) {
        const Row& row = rows[value];
        SCOPED_TRACE(row.name);
        // Rows must stand in enum order without gaps; keyword is the ninth row, so its value has
        // to be 8.
        EXPECT_EQ(static_cast<std::size_t>(row.kind), value);
        EXPECT_EQ(highlight_kind_name(row.kind), row.name);
        EXPECT_EQ(highlight_kind_category(row.kind), row.category);
        // Pairing each theme with its look lets one body check both. The failure message adds the
        // theme because the trace above gives only the kind.
        for (const auto& [theme, look] : {std::pair{Theme::dark, row.dark}, std::pair{Theme::light, row.light}}) {
            const HighlightLook got = highlight_kind_look(row.kind, theme);
            EXPECT_EQ(got.rgb, look.rgb) << (theme == Theme::dark ? "dark" : "light");
            EXPECT_EQ(got.bold, look.bold) << (theme == Theme::dark ? "dark" : "light");
            EXPECT_EQ(got.italic, look.italic) << (theme == Theme::dark ? "dark" : "light");
        }
    }
}

// The kind belongs to the full dotted name, not to its first part: "string.escape" is an escape,
// "string.special.symbol" a constant and "variable.member" a property, while "keyword.operator"
// stays a keyword. The order isn't strictly alphabetical either, since "constant.builtin" comes
// before "conditional", so a search that relies on sorted names would not fit this list.
TEST(HighlightKinds, TheRecognisedCaptureNamesInOrderWithTheirKinds) {
    const std::pair<const char*, K> rows[] = {
        {"attribute", K::attribute},
        {"boolean", K::boolean},
        {"comment", K::comment},
        {"comment.documentation", K::comment},
        {"constant", K::constant},
        {"constant.builtin", K::constant},
        {"conditional", K::keyword},
        {"constructor", K::constructor},
        {"embedded", K::embedded},
        {"escape", K::escape},
        {"field", K::property},
        {"function", K::function},
        {"function.builtin", K::function},
        {"function.call", K::function},
        {"function.macro", K::function},
        {"function.method", K::function},
        {"function.method.builtin", K::function},
        {"keyword", K::keyword},
        {"keyword.function", K::keyword},
        {"keyword.operator", K::keyword},
        {"keyword.return", K::keyword},
        {"label", K::label},
        {"method", K::function},
        {"method.call", K::function},
        {"module", K::module},
        {"number", K::number},
        {"operator", K::operator_},
        {"parameter", K::variable},
        {"preproc", K::keyword},
        {"property", K::property},
        {"property.builtin", K::property},
        {"punctuation", K::punctuation},
        {"punctuation.bracket", K::punctuation},
        {"punctuation.delimiter", K::punctuation},
        {"punctuation.special", K::punctuation},
        {"string", K::string},
        {"string.escape", K::escape},
        {"string.regexp", K::string},
        {"string.special", K::string},
        {"string.special.regex", K::string},
        {"string.special.symbol", K::constant},
        {"tag", K::tag},
        {"text.emphasis", K::string},
        {"text.literal", K::string},
        {"text.reference", K::label},
        {"text.strong", K::string},
        {"text.title", K::type},
        {"text.uri", K::string},
        {"type", K::type},
        {"type.builtin", K::type},
        {"variable", K::variable},
        {"variable.builtin", K::variable},
        {"variable.member", K::property},
        {"variable.parameter", K::variable},
    };
    const auto names = recognised_capture_names();
    // Equal sizes keep names[index] in range for the loop below.
    ASSERT_EQ(names.size(), std::size(rows));
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const auto& [name, kind] = rows[index];
        SCOPED_TRACE(name);
        // One index ties three calls together: the name at that position, its kind, and the result
        // of matching the name. For "string.escape" it is 36; a match that settled for the shorter
        // "string" would give 35 and fail.
        EXPECT_EQ(names[index], name);
        EXPECT_EQ(recognised_capture_kind(index), kind);
        // A recognised name given as a capture maps onto itself.
        EXPECT_EQ(match_capture_name(name), index);
    }
}

}  // namespace
}  // namespace quillmark
