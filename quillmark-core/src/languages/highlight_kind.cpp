/*
 * Classifies syntax highlighting captures and supplies the appearance of each highlight kind. Two
 * constant tables do the work: one describes the kinds, the other maps dotted capture names to a
 * kind. match_capture_name() turns a capture name into an index into the second table, and
 * recognised_capture_kind() turns that index into a kind, whose name, category and look are then
 * read straight from the first table. Both tables are addressed by position, so the order of their
 * rows matters.
 */
#include "quillmark/languages/highlight_kind.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark {

namespace {

using K = HighlightKind;
using C = SyntaxCategory;

struct KindRow {
    std::string_view name;
    SyntaxCategory category;
    HighlightLook dark;
    HighlightLook light;
};

// The numeric value of a HighlightKind is the row number, so rows must follow the order of the
// enum; a swapped pair still compiles but exchanges names and colours. Looks belong to the kind
// and not to its category: "embedded" and "escape" share a category but differ in their light
// colours and flags.
constexpr KindRow kinds[highlight_kind_count] = {
    {"attribute", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
    {"boolean", C::numbers, {0xD19A66, false, false}, {0x155AAA, false, false}},
    {"comment", C::comments, {0x6A9955, false, true}, {0x528054, false, true}},
    {"constant", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
    {"constructor", C::functions, {0x61AFEF, true, false}, {0x794915, true, false}},
    {"embedded", C::embedded, {0xE5C07B, false, false}, {0x704114, false, false}},
    {"escape", C::embedded, {0xE5C07B, true, false}, {0xB25200, true, false}},
    {"function", C::functions, {0x61AFEF, true, false}, {0x794915, true, false}},
    {"keyword", C::keywords, {0xC678DD, true, false}, {0x8135A8, true, false}},
    {"label", C::constants, {0xE06C75, false, false}, {0xA52965, false, false}},
    {"module", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
    {"number", C::numbers, {0xD19A66, false, false}, {0x155AAA, false, false}},
    {"operator", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
    {"property", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
    {"punctuation", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
    {"string", C::strings, {0x98C379, false, false}, {0x147446, false, false}},
    {"tag", C::properties, {0x61AFEF, false, false}, {0x1C5091, false, false}},
    {"type", C::types, {0x56B6C2, true, false}, {0x00747A, true, false}},
    {"variable", C::operators, {0xABB2BF, false, false}, {0x2B2F36, false, false}},
};

struct CaptureRow {
    std::string_view name;
    HighlightKind kind;
};

// Several names may share a kind, and the kind need not follow the first part of the name:
// "string.escape" gives escape and "variable.member" gives property. The position of a row is the
// index that callers receive, so inserting a row shifts the later ones.
constexpr CaptureRow captures[] = {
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
// The same count sizes capture_names and bounds its loop below, so adding a capture means changing
// all of them together.
static_assert(std::size(captures) == 54);

// Built at compile time in the order of captures, with static storage, so the span handed out by
// recognised_capture_names() stays valid and its indexes fit recognised_capture_kind().
constexpr std::array<std::string_view, 54> capture_names = [] {
    std::array<std::string_view, 54> names{};
    for (std::size_t i = 0; i < 54; ++i) names[i] = captures[i].name;
    return names;
}();

// The parts are views into text, which must outlive them. There is always at least one part: an
// empty text gives one empty part, and "a..b" gives an empty one in the middle.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

std::string_view highlight_kind_name(HighlightKind kind) { return kinds[static_cast<std::size_t>(kind)].name; }
SyntaxCategory highlight_kind_category(HighlightKind kind) { return kinds[static_cast<std::size_t>(kind)].category; }
HighlightLook highlight_kind_look(HighlightKind kind, Theme theme) {
    const auto& row = kinds[static_cast<std::size_t>(kind)];
    return theme == Theme::dark ? row.dark : row.light;
}

std::span<const std::string_view> recognised_capture_names() { return capture_names; }
// The index is not checked; it must come from match_capture_name() or be a position in
// recognised_capture_names().
HighlightKind recognised_capture_kind(std::size_t index) { return captures[index].kind; }

// A table name fits when each of its parts occurs somewhere in the capture name, in whatever
// order, and the fitting name with the most parts wins. For "function.method.static", both
// "function" and "function.method" fit and the latter wins with two parts, while
// "function.method.builtin" fails for want of "builtin". If nothing fits, the result is empty.
std::optional<std::size_t> match_capture_name(std::string_view capture_name) {
    const auto parts = split_dots(capture_name);
    std::optional<std::size_t> best;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < std::size(captures); ++i) {
        const auto recognised = split_dots(captures[i].name);
        const bool fits = std::ranges::all_of(
            recognised, [&](std::string_view part) { return std::ranges::find(parts, part) != parts.end(); });
        // The strict comparison keeps the earlier row on a tie: "constant.function" fits
        // "constant" and "function" with one part each, and "constant" comes first.
        if (fits && recognised.size() > best_length) {
            best = i;
            best_length = recognised.size();
        }
    }
    return best;
}

}  // namespace quillmark
