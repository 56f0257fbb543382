/*
 * Tests the path from typed search text to a usable query or an error message.
 * validate_search_field applies the size and line-break limits, compile_search_query adds the
 * rules of the chosen mode, and prepare_replacement does the matching work for replacement text.
 * Line breaks are normalised to LF, and extended mode also decodes escapes. Compiled queries are
 * finally run through find_all_matches to check how many matches they give. Error cases compare
 * whole messages, so a changed wording fails here.
 */
#include "quillmark/search/search_query.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quillmark/search/matching.hpp"

namespace quillmark {
namespace {

// Folds a result into one string so that success and failure compare alike. Empty text also gives
// "compiled", since only the outer expected is looked at, not the optional inside it.
std::string compile_error_text(std::string_view text, SearchMode mode, SearchOptions options = {}) {
    auto compiled = compile_search_query(text, mode, options);
    if (compiled) return "compiled";
    return fmt_search_error(compiled.error());
}

std::string field_error_text(std::string_view text, SearchField field) {
    auto checked = validate_search_field(text, field);
    if (checked) return "ok";
    return fmt_search_field_error(checked.error());
}

// Joins count lines of one x with LF and leaves the last one unterminated, so lines(3) is x, LF,
// x, LF, x. A count of 0 gives one line, the same as 1.
std::string lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i < count; ++i) text += "x\n";
    return text + "x";
}

TEST(SearchFieldLimits, EachLimitHoldsAtItsValueAndRefusesOneMore) {
    const std::string e_acute = "\u00e9";
    struct Case {
        std::string name;
        std::string text;
        SearchField field;
        std::string expected;
    };
    // 32,768 two-byte characters are also exactly 65,536 bytes, so this text sits on both limits
    // at once.
    std::string scalars_ok;
    for (int i = 0; i < 32'768; ++i) scalars_ok += e_acute;
    // The 65,537 letters of the first row break the character limit too, yet the byte message is
    // expected: bytes take precedence.
    const std::vector<Case> cases = {
        {"bytes over", std::string(65'537, 'a'), SearchField::find_what, "Find what is limited to 65536 bytes"},
        {"scalars at limit", scalars_ok, SearchField::replace_with, "ok"},
        {"scalars over", std::string(32'769, 'a'), SearchField::replace_with,
         "Replace with is limited to 32768 Unicode characters"},
        {"lines at limit", lines(1'024), SearchField::find_what, "ok"},
        {"lines over", lines(1'025), SearchField::find_what, "Find what is limited to 1024 lines"},
        {"crlf pairs count once", std::string("a\r\nb"), SearchField::find_what, "ok"},
        {"lone cr", std::string("a\rb"), SearchField::find_what,
         "Find what contains a lone carriage return; use LF, CRLF, or the visible \\r escape"},
        {"trailing cr", std::string("a\r"), SearchField::replace_with,
         "Replace with contains a lone carriage return; use LF, CRLF, or the visible \\r escape"},
        {"empty", std::string(), SearchField::find_what, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_error_text(c.text, c.field), c.expected) << c.name;
    std::string bytes_ok;
    for (int i = 0; i < 16'384; ++i) bytes_ok += "\xF0\x9F\xA6\x80";  // 65,536 bytes, 16,384 characters
    EXPECT_EQ(field_error_text(bytes_ok, SearchField::find_what), "ok");
    EXPECT_EQ(field_error_text(bytes_ok + "a", SearchField::find_what), "Find what is limited to 65536 bytes");
    // A lone CR before the line limit is the error reported.
    EXPECT_EQ(field_error_text("\r" + lines(2'000), SearchField::find_what),
              "Find what contains a lone carriage return; use LF, CRLF, or the visible \\r escape");
    // CRLF counts as two bytes and two characters but one line break. With the two-byte last
    // letter that makes 7 bytes, 6 characters and 2 lines.
    const auto measure = validate_search_field("ab\r\nc\u00e9", SearchField::find_what);
    ASSERT_TRUE(measure);
    EXPECT_EQ(measure->bytes, 7u);
    EXPECT_EQ(measure->scalars, 6u);
    EXPECT_EQ(measure->lines, 2u);
}

TEST(ExtendedEscapes, DecodeEveryEscape) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    // \xe9 names a code point, so it decodes to the two UTF-8 bytes of U+00E9, not to a single
    // byte E9. The decoder keeps a decoded CR as it is; it becomes LF in a later step, as the
    // replacement test shows. The string with a NUL needs its explicit length of 3, or it would
    // end after the a.
    const std::vector<Case> cases = {
        {"a\\0b", std::string("a\0b", 3)}, {"\\\\", "\\"},   {"\\b\\f", "\b\f"},
        {"\\n\\r\\t", "\n\r\t"},           {"\\x41", "A"},   {"\\xe9", "\u00e9"},
        {"\\u{1F980}", "\U0001F980"},      {"\\u{41}", "A"}, {"\u00e9\\n", "\u00e9\n"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_extended_escapes(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(*decoded, c.decoded) << c.text;
    }
}

TEST(ExtendedEscapes, ErrorsNameTheBackslashOffsetAndTheMessage) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\\x4", "invalid extended escape at byte 0: expected 2 hexadecimal digits"},
        {"ab\\x", "invalid extended escape at byte 2: expected 2 hexadecimal digits"},
        {"\\x4g", "invalid extended escape at byte 0: expected two hexadecimal digits after \\x"},
        {"\\x4\u00e9", "invalid extended escape at byte 0: expected two hexadecimal digits after \\x"},
        {"a\\u41", "invalid extended escape at byte 1: expected { after \\u"},
        {"\\u", "invalid extended escape at byte 0: expected { after \\u"},
        {"\\u{D800}", "invalid extended escape at byte 0: expected a valid Unicode code point such as \\u{1F980}"},
        {"\\u{}", "invalid extended escape at byte 0: expected a valid Unicode code point such as \\u{1F980}"},
        {"\\u{110000}", "invalid extended escape at byte 0: expected a valid Unicode code point such as \\u{1F980}"},
        {"\\u{41", "invalid extended escape at byte 0: expected a valid Unicode code point such as \\u{1F980}"},
        {"\\u{4g}", "invalid extended escape at byte 0: expected a valid Unicode code point such as \\u{1F980}"},
        {"abc\\", "invalid extended escape at byte 3: trailing backslash"},
        {"\\q", "invalid extended escape at byte 0: unsupported escape \\q"},
        {"x\\\u00e9", "invalid extended escape at byte 1: unsupported escape \\\u00e9"},
        // Offsets count in the text after line-break normalisation.
        {"a\r\n\\q", "invalid extended escape at byte 2: unsupported escape \\q"},
    };
    for (const auto& c : cases) EXPECT_EQ(compile_error_text(c.text, SearchMode::extended), c.expected) << c.text;
}

TEST(CompileSearchQuery, LimitsAndErrorTexts) {
    // Empty text is no error: the expected holds a value and the optional inside it is empty, so
    // callers must check both levels.
    EXPECT_FALSE(compile_search_query("", SearchMode::regex, {}).value().has_value());
    EXPECT_EQ(compile_error_text(std::string(16'384, 'a'), SearchMode::regex), "compiled");
    EXPECT_EQ(compile_error_text(std::string(16'385, 'a'), SearchMode::regex),
              "regular-expression queries are limited to 16384 bytes");
    EXPECT_EQ(compile_error_text(std::string(16'385, 'a'), SearchMode::normal), "compiled");
    // The count is of backslashes, not of decoded escapes: 8,192 of them form 4,096 pairs and
    // pass.
    EXPECT_EQ(compile_error_text(std::string(8'192, '\\'), SearchMode::extended), "compiled");
    // This text also ends in the unsupported escape \q, but the count is tested before decoding,
    // so the limit is what gets reported.
    EXPECT_EQ(compile_error_text(std::string(8'193, '\\') + "q", SearchMode::extended),
              "Extended mode is limited to 8192 escape sequences");
    EXPECT_EQ(compile_error_text(std::string(128, '(') + "a" + std::string(128, ')'), SearchMode::regex), "compiled");
    EXPECT_EQ(compile_error_text(std::string(129, '(') + "a" + std::string(129, ')'), SearchMode::regex),
              "invalid regular expression: group nesting exceeds the limit of 128");
    // Brackets inside a class and escaped ones hold no groups.
    EXPECT_EQ(compile_error_text("[(]" + std::string(128, '(') + "\\(" + std::string(128, ')'), SearchMode::regex),
              "compiled");
    // Each piece is 9 bytes, so 1,000 of them stay under the 16,384-byte pattern limit; it is the
    // compiled form that outgrows its 4 MiB.
    std::string huge;
    for (int i = 0; i < 1'000; ++i) huge += "\\pL{1000}";
    EXPECT_EQ(compile_error_text(huge, SearchMode::regex),
              "invalid regular expression: Compiled regex exceeds size limit of 4194304 bytes.");
    EXPECT_EQ(compile_error_text("(abc", SearchMode::regex), "invalid regular expression: missing ): (abc");
    // The message quotes the pattern as typed, with \w still in place, although regex mode gives
    // \w a Unicode meaning.
    EXPECT_EQ(compile_error_text("(\\w", SearchMode::regex), "invalid regular expression: missing ): (\\w");
    EXPECT_EQ(compile_error_text("a\rb", SearchMode::normal),
              "Find what contains a lone carriage return; use LF, CRLF, or the visible \\r escape");
    EXPECT_EQ(compile_error_text("(abc", SearchMode::normal), "compiled");
}

TEST(CompileSearchQuery, LiteralBoundAndModes) {
    // The bound is 4 bytes, the longest UTF-8 form, per character, and at least 1: the last text
    // has 3 characters and gives 12.
    EXPECT_EQ(literal_match_byte_bound(""), 1u);
    EXPECT_EQ(literal_match_byte_bound("\U0001F980"), 4u);
    EXPECT_EQ(literal_match_byte_bound("ab\u00e9"), 12u);
    const auto normal = compile_search_query("a\\x41", SearchMode::extended, {.whole_word = true});
    ASSERT_TRUE(normal && *normal);
    // The bound comes from the decoded text: a\x41 becomes aA, 2 characters times 4, not the 5
    // characters typed.
    EXPECT_EQ((*normal)->literal_max_len, 8u);
    EXPECT_FALSE((*normal)->whole_word);  // whole word is honoured in normal mode only
    const auto regex = compile_search_query("a+", SearchMode::regex, {.whole_word = true, .wrap_around = true});
    ASSERT_TRUE(regex && *regex);
    // A pattern such as a+ has no longest match, so a regex query carries no bound.
    EXPECT_FALSE((*regex)->literal_max_len);
    EXPECT_FALSE((*regex)->whole_word);
    EXPECT_TRUE((*regex)->wrap_around);
    // The query comes back without an expected or optional around it, so the caller has no error
    // to handle.
    const auto literal = compile_literal_query("word", false, true);
    EXPECT_TRUE(literal.whole_word);
    EXPECT_TRUE(literal.wrap_around);
    EXPECT_EQ(literal.mode, SearchMode::normal);
}

TEST(PrepareReplacement, ModesEscapesAndLimits) {
    EXPECT_EQ(prepare_replacement("", SearchMode::normal).value(), "");
    EXPECT_EQ(prepare_replacement("a\\tb\r\n", SearchMode::extended).value(), "a\tb\n");
    // Line breaks are normalised after decoding as well, so an escaped \r\n pair ends up as one
    // LF.
    EXPECT_EQ(prepare_replacement("a\\r\\n", SearchMode::extended).value(), "a\n");
    // Regex mode leaves $1 and the typed \t untouched; only the real CRLF becomes LF.
    EXPECT_EQ(prepare_replacement("$1\\t\r\n", SearchMode::regex).value(), "$1\\t\n");
    EXPECT_EQ(fmt_search_error(prepare_replacement("x\\", SearchMode::extended).error()),
              "invalid extended escape at byte 1: trailing backslash");
    EXPECT_EQ(fmt_search_error(prepare_replacement(std::string(8'193, '\\'), SearchMode::extended).error()),
              "Extended mode is limited to 8192 escape sequences");
    EXPECT_EQ(fmt_search_error(prepare_replacement("a\rb", SearchMode::normal).error()),
              "Replace with contains a lone carriage return; use LF, CRLF, or the visible \\r escape");
}

TEST(SearchErrorTexts, EveryVariant) {
    EXPECT_EQ(fmt_search_error({.kind = SearchErrorKind::invalid_range}),
              "search range is outside the document or splits a UTF-8 character");
    EXPECT_EQ(fmt_search_error({.kind = SearchErrorKind::too_many_replacement_matches, .max = 1'000'000}),
              "replacement is limited to 1000000 matches; refine the query");
    EXPECT_EQ(fmt_search_error({.kind = SearchErrorKind::replacement_output_too_large, .max = 134'217'728}),
              "replacement output may grow by at most 134217728 bytes");
    EXPECT_EQ(fmt_search_error({.kind = SearchErrorKind::replacement_expansion_too_complex, .max = 1'000'000}),
              "regex replacement is limited to 1000000 capture expansions");
    EXPECT_EQ(fmt_search_field_error({SearchFieldErrorKind::invalid_edit_range, SearchField::find_what, 0}),
              "the search-field edit is outside the value or splits UTF-8 or CRLF");
}

TEST(CompiledMatching, ModesCaseAndLineBreaks) {
    struct Case {
        std::string name;
        std::string pattern;
        SearchMode mode;
        SearchOptions options;
        std::string text;
        std::size_t count;
    };
    // Several rows give another count under a wrong reading. With ASCII-only classes, \w+ would
    // split the first word at its two-byte letter and find 3 matches instead of 2. With ab taken
    // as a required beginning, ab|cd would find 1 match in "cd ab" instead of 2. A typed CRLF and
    // an escaped \r in the query both match a single LF.
    const std::vector<Case> cases = {
        {"normal dot is literal", "a.b", SearchMode::normal, {}, "axb a.b", 1},
        {"regex dot", "a.b", SearchMode::regex, {}, "axb a.b", 2},
        {"regex dot stops at LF", "a.b", SearchMode::regex, {}, "a\nb", 0},
        {"dot matches newline", "a.b", SearchMode::regex, {.dot_matches_newline = true}, "a\nb", 1},
        {"dotall ignored in extended", "a.b", SearchMode::extended, {.dot_matches_newline = true}, "a\nb", 0},
        {"crlf query matches LF", "a\r\nb", SearchMode::normal, {}, "a\nb", 1},
        {"extended \\r matches LF", "a\\rb", SearchMode::extended, {}, "a\nb", 1},
        {"extended hex", "\\x41", SearchMode::extended, {.match_case = true}, "aA", 1},
        {"extended code point", "\\u{1F980}", SearchMode::extended, {}, "x\U0001F980y", 1},
        {"multi-line anchors", "^b$", SearchMode::regex, {}, "a\nb\nc", 1},
        {"greek folds", "\u03a3\u039f\u03a6", SearchMode::normal, {}, "\u03c3\u03bf\u03c6 \u03a3\u039f\u03a6", 2},
        {"cyrillic folds", "\u0416", SearchMode::normal, {}, "\u0436", 1},
        {"match case", "Ab", SearchMode::normal, {.match_case = true}, "ab Ab AB", 1},
        {"whole word ignored in regex", "ab", SearchMode::regex, {.whole_word = true}, "xab ab", 2},
        {"unicode word class", "\\w+", SearchMode::regex, {}, "b\u00e9ta_1 x", 2},
        {"unicode digits", "\\d", SearchMode::regex, {}, "\u06634", 2},
        {"unicode non-digits", "\\D", SearchMode::regex, {}, "\u0663a", 1},
        {"unicode space", "a\\sb", SearchMode::regex, {}, "a\u00a0b", 1},
        {"unicode non-word", "\\W", SearchMode::regex, {}, "\u00e9!", 1},
        {"word class inside brackets", "[\\w-]+", SearchMode::regex, {}, "\u00e9-a b", 2},
        {"quoted text keeps its backslashes", "\\Q\\w\\E", SearchMode::regex, {}, "\\w w", 1},
        // A bar outside every group makes alternatives, so no match may be required to begin with
        // the first one's text; bars escaped, quoted, in a class or in a group do not.
        {"top-level bar", "ab|cd", SearchMode::regex, {.match_case = true}, "cd ab", 2},
        {"bar in a class", "ab[|]cd|zz", SearchMode::regex, {.match_case = true}, "zz ab|cd", 2},
        {"open posix bracket in a class", "ab[[:x]|zz", SearchMode::regex, {.match_case = true}, "zz ab:", 2},
        {"bar quoted", "\\Qab|cd\\E|zz", SearchMode::regex, {.match_case = true}, "zz ab|cd", 2},
        {"bar escaped", "ab\\|cd|zz", SearchMode::regex, {.match_case = true}, "zz ab|cd", 2},
        {"bar in a group", "ab(c|d)", SearchMode::regex, {.match_case = true}, "abc abd ad", 2},
    };
    for (const auto& c : cases) {
        const auto compiled = compile_search_query(c.pattern, c.mode, c.options);
        // Both levels must hold before the double dereference below: the expected is empty of a
        // value on a compile error, the optional on an empty query.
        ASSERT_TRUE(compiled && *compiled) << c.name;
        EXPECT_EQ(find_all_matches(**compiled, c.text).size(), c.count) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
