/*
 * Checks the character table and its search. A query is cut to a byte limit, then read as a number
 * form, a single character or a character name; the character it hits comes first, followed by the
 * table rows whose texts match. Each row can be rendered in several forms, as a table cell, as
 * text to insert or as an optional string that is empty when the form does not exist. The table
 * has one row per byte value and follows the document's encoding, with Windows-1252 standing in
 * for the Unicode encodings tested here.
 */
#include "quillmark/panels/character_panel.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace quillmark {
namespace {

using Form = CharacterForm;

// A row whose byte decodes to nothing is given as 0xFFFFFFFF, which lies beyond the last Unicode
// code point and so cannot be mistaken for a real character.
std::vector<char32_t> code_points(const std::vector<CharacterRow>& rows) {
    std::vector<char32_t> out;
    for (const CharacterRow& row : rows) out.push_back(row.code_point.value_or(0xFFFFFFFF));
    return out;
}

TEST(CharacterPanel, EmptyQueryListsTheByteTable) {
    const auto rows = search_characters("", TextEncoding::utf8);
    ASSERT_EQ(rows.size(), 256u);
    // The index of a row is its byte, which is what lets the lines below pick rows by byte value.
    for (std::size_t b = 0; b < 256; ++b) EXPECT_EQ(rows[b].byte, b);
    // A UTF-8 document shows the Windows-1252 table.
    EXPECT_EQ(rows[0x80].code_point, U'\u20AC');
    EXPECT_EQ(format_character_representation(rows[0x80], Form::value), "128");
    EXPECT_EQ(format_character_representation(rows[0x80], Form::hex), "80");
    EXPECT_EQ(rows[0].label, "NUL");
    EXPECT_EQ(rows[0].code_point, U'\0');
    EXPECT_EQ(rows[0x41].label, "A");
    // A single-byte encoding uses its own table: byte 0xC1 is the Cyrillic а in KOI8-R, where
    // Windows-1252 has Á.
    EXPECT_EQ(search_characters("", TextEncoding::koi8_r)[0xC1].code_point, U'\u0430');
}

TEST(CharacterPanel, ByteRowsOfLegacyEncodings) {
    // Shift-JIS lead bytes decode to nothing alone: the row keeps its byte and nothing else.
    const CharacterRow lead = character_row_for_byte(0x81, TextEncoding::shift_jis);
    EXPECT_EQ(lead, (CharacterRow{"", std::nullopt, std::nullopt, std::nullopt, std::uint8_t{0x81}}));
    // Value and Hex fall back to the byte when there is no character: 0x81 is 129. The forms that
    // need a character give none instead.
    EXPECT_EQ(format_character_representation(lead, Form::value), "129");
    EXPECT_EQ(format_character_representation(lead, Form::hex), "81");
    EXPECT_EQ(format_character_representation(lead, Form::character), std::nullopt);
    // A cell always has something to show, so a missing form becomes a dash here, where the
    // formatting function returns nullopt.
    EXPECT_EQ(character_cell_text(lead, Form::unicode), "—");
    // Only queries inside its Value or Hex texts find it.
    const auto found = search_characters("129", TextEncoding::shift_jis);
    EXPECT_NE(std::find(found.begin(), found.end(), lead), found.end());
    for (const TextEncoding encoding : {TextEncoding::windows1251, TextEncoding::iso8859_7, TextEncoding::oem437})
        EXPECT_EQ(character_row_for_byte(0x41, encoding).label, "A");
    std::vector<CharacterRow> rows;
    // For UTF-16 the byte goes through the Windows-1252 table rather than being taken as half of a
    // code unit, and 0xE9 is é there.
    append_character_row(rows, TextEncoding::utf16_le, 0xE9);
    EXPECT_EQ(rows.at(0).code_point, U'\u00E9');
}

TEST(CharacterPanel, RepresentationsOfARow) {
    const CharacterRow e_acute = character_row_for_byte(0xE9, TextEncoding::windows1252);
    const std::vector<std::optional<std::string>> forms = {
        "233", "E9", "\xC3\xA9", "U+00E9", "LATIN SMALL LETTER E WITH ACUTE", "&eacute;", "&#233;", "&#xE9;"};
    // The cast from k ties the list to the order of the enumerators, so reordering them breaks
    // this test. The list must also hold at least character_form_count entries, because forms[k]
    // is not range checked.
    for (std::size_t k = 0; k < character_form_count; ++k)
        EXPECT_EQ(format_character_representation(e_acute, static_cast<Form>(k)), forms[k]) << "form " << k;

    const auto smiley = search_characters("U+1F600", TextEncoding::utf8).at(0);
    // The smiley is not in the byte table, so its row has no byte, and Value and Hex come from the
    // code point: 0x1F600 is 128512.
    EXPECT_EQ(smiley.byte, std::nullopt);
    const std::vector<std::optional<std::string>> smiley_forms = {
        "128512", "1F600", "\xF0\x9F\x98\x80", "U+1F600", "GRINNING FACE", std::nullopt, "&#128512;", "&#x1F600;"};
    for (std::size_t k = 0; k < character_form_count; ++k)
        EXPECT_EQ(format_character_representation(smiley, static_cast<Form>(k)), smiley_forms[k]) << "form " << k;
    EXPECT_EQ(character_cell_text(smiley, Form::html_name), "—");
    // A row with neither a character nor a byte formats its Value as an empty string, not as
    // nullopt. The insertion function turns the same row into nullopt, so nothing empty is ever
    // inserted for it.
    EXPECT_EQ(format_character_representation(CharacterRow{}, Form::value), "");
}

TEST(CharacterPanel, InsertionKeepsLineFeedsOnly) {
    const CharacterRow cr = character_row_for_byte(0x0D, TextEncoding::utf8);
    // Only the character itself is changed from CR to a line feed; the written forms, such as
    // U+000D, still name the real code point.
    EXPECT_EQ(character_insertion_text(cr, Form::character), "\n");
    EXPECT_EQ(character_insertion_text(cr, Form::unicode), "U+000D");
    EXPECT_EQ(character_insertion_text(cr, Form::html_name), std::nullopt);
    const CharacterRow lead = character_row_for_byte(0x81, TextEncoding::shift_jis);
    EXPECT_EQ(character_insertion_text(lead, Form::character), std::nullopt);
    // A byte that decodes to nothing can still be inserted as its written number, though not as a
    // character.
    EXPECT_EQ(character_insertion_text(lead, Form::hex), "81");
    EXPECT_EQ(character_insertion_text(CharacterRow{}, Form::value), std::nullopt);
}

TEST(CharacterPanel, LabelsNamesAndHtmlNames) {
    struct Case {
        char32_t code_point;
        std::string label;
        std::optional<std::string> name;
        std::optional<std::string_view> html;
    };
    // Control characters have no name here, although the name lookup does accept aliases such as
    // "line feed" for them. Hangul syllables and CJK ideographs do have names, which Unicode
    // derives by rule from the code point. The private use U+E000 and the unassigned U+0378 are
    // labelled with their own UTF-8 bytes and have neither name.
    const std::vector<Case> cases = {
        {0x00, "NUL", std::nullopt, std::nullopt},
        {0x09, "TAB", std::nullopt, std::nullopt},
        {0x1F, "US", std::nullopt, std::nullopt},
        {0x20, "SPACE", "SPACE", std::nullopt},
        {0x22, "\"", "QUOTATION MARK", "&quot;"},
        {0x7F, "DEL", std::nullopt, std::nullopt},
        {0x85, "U+0085", std::nullopt, std::nullopt},
        {0xA0, "NBSP", "NO-BREAK SPACE", "&nbsp;"},
        {0xFF, "\xC3\xBF", "LATIN SMALL LETTER Y WITH DIAERESIS", "&yuml;"},
        {0x20AC, "\xE2\x82\xAC", "EURO SIGN", "&euro;"},
        {0xAC00, "\xEA\xB0\x80", "HANGUL SYLLABLE GA", std::nullopt},
        {0x4E00, "\xE4\xB8\x80", "CJK UNIFIED IDEOGRAPH-4E00", std::nullopt},
        {0xE000, "\xEE\x80\x80", std::nullopt, std::nullopt},
        {0x0378, "\xCD\xB8", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.code_point));
        EXPECT_EQ(character_label(c.code_point), c.label);
        EXPECT_EQ(unicode_character_name(c.code_point), c.name);
        EXPECT_EQ(html_entity_name(c.code_point), c.html);
    }
    std::size_t named = 0;
    // Each optional that holds a value adds one, so this counts the named characters of the whole
    // range below U+10000.
    for (char32_t cp = 0; cp < 0x10000; ++cp) named += html_entity_name(cp).has_value();
    EXPECT_EQ(named, 128u);
    // Case matters in HTML names: ÿ is &yuml; at U+00FF, while its capital Ÿ is &Yuml; and lies
    // outside Latin-1.
    EXPECT_EQ(html_entity_name(0x178), "&Yuml;");
    EXPECT_EQ(html_entity_name(0xD7), "&times;");
}

// The Char column's labels for the whole range with names of their own, and all 128 HTML names.
TEST(CharacterPanel, LabelAndHtmlNameTables) {
    const char* controls[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                              "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                              "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (char32_t cp = 0; cp < 32; ++cp) EXPECT_EQ(character_label(cp), controls[cp]) << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(character_label(32), "SPACE");
    EXPECT_EQ(character_label(127), "DEL");
    // The controls from 128 to 159 have no short names in the table and are labelled by their code
    // point, with at least four hex digits.
    for (char32_t cp = 128; cp < 160; ++cp)
        EXPECT_EQ(character_label(cp), fmt::format("U+{:04X}", static_cast<std::uint32_t>(cp)))
            << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(character_label(160), "NBSP");
    EXPECT_EQ(character_label(161), "\u00a1");

    const char* latin1[] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
        "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
        "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
        "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
        "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
        "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
        "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
        "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
        "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    // The position in the list decides the code point, so the 96 names must cover 0xA0 to 0xFF
    // without a gap; a missing one would shift all that follow.
    static_assert(std::size(latin1) == 96);
    std::map<char32_t, std::string> expected;
    for (std::size_t i = 0; i < std::size(latin1); ++i)
        expected[static_cast<char32_t>(0xA0 + i)] = std::string("&") + latin1[i] + ";";
    const std::pair<char32_t, const char*> others[] = {
        {0x22, "quot"},    {0x26, "amp"},      {0x27, "apos"},     {0x3C, "lt"},       {0x3E, "gt"},
        {0x152, "OElig"},  {0x153, "oelig"},   {0x160, "Scaron"},  {0x161, "scaron"},  {0x178, "Yuml"},
        {0x17D, "Zcaron"}, {0x17E, "zcaron"},  {0x192, "fnof"},    {0x2C6, "circ"},    {0x2DC, "tilde"},
        {0x2013, "ndash"}, {0x2014, "mdash"},  {0x2018, "lsquo"},  {0x2019, "rsquo"},  {0x201A, "sbquo"},
        {0x201C, "ldquo"}, {0x201D, "rdquo"},  {0x201E, "bdquo"},  {0x2020, "dagger"}, {0x2021, "Dagger"},
        {0x2022, "bull"},  {0x2026, "hellip"}, {0x2030, "permil"}, {0x2039, "lsaquo"}, {0x203A, "rsaquo"},
        {0x20AC, "euro"},  {0x2122, "trade"}};
    for (const auto& [cp, name] : others) expected[cp] = std::string("&") + name + ";";
    // 96 names from the list and 32 pairs make 128. A code point given twice would overwrite the
    // earlier entry and show up here as a smaller total.
    ASSERT_EQ(expected.size(), 128u);
    // The scan goes through every value below U+10000, not just the expected ones, so a name given
    // to a character that should have none fails as well.
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        const auto found = expected.find(cp);
        const std::optional<std::string_view> html = html_entity_name(cp);
        if (found == expected.end()) {
            EXPECT_EQ(html, std::nullopt) << static_cast<std::uint32_t>(cp);
        } else {
            EXPECT_EQ(html, found->second) << static_cast<std::uint32_t>(cp);
        }
    }
}

// Case, spaces, underscores and hyphens between letters do not count when names are compared, but
// the whole name must match: "LATIN CAPITAL LETTER" finds nothing. Hangul and CJK names have to
// belong to a real character of that kind, so a syllable QQQ or an ideograph 0041 is refused.
TEST(CharacterPanel, NameLookupIsLoose) {
    struct Case {
        std::string name;
        std::optional<char32_t> found;
    };
    // Two names show where a hyphen does count. HANGUL JUNGSEONG O-E is U+1180, while OE, also
    // written "o e", is U+116C; dropping that hyphen would merge them. In TSA -PHRU the hyphen
    // follows a space, so it is not between letters.
    const std::vector<Case> cases = {
        {"latin capital letter a", U'A'},
        {"LATIN_CAPITAL_LETTER_A", U'A'},
        {"Latin-Capital-Letter-A", U'A'},
        {"  latin   capital\tletter a ", U'A'},
        {"LATIN CAPITAL LETTER", std::nullopt},
        {"no-break space", U'\u00A0'},
        {"NO BREAK SPACE", U'\u00A0'},
        {"HANGUL SYLLABLE GA", U'\uAC00'},
        {"hangul syllable hih", U'\uD7A3'},
        {"HANGUL SYLLABLE GAG", U'\uAC01'},
        {"HANGUL SYLLABLE QQQ", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E00", U'\u4E00'},
        {"cjk unified ideograph-20000", U'\U00020000'},
        {"CJK UNIFIED IDEOGRAPH-0041", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-", std::nullopt},
        {"HANGUL JUNGSEONG O-E", U'\u1180'},
        {"HANGUL JUNGSEONG OE", U'\u116C'},
        {"hangul jungseong o e", U'\u116C'},
        {"TIBETAN MARK TSA -PHRU", U'\u0F39'},
        // Formal name aliases of every type: correction, control, alternate, figment, abbreviation.
        {"LATIN CAPITAL LETTER GHA", U'\u01A2'},
        {"LINE FEED", U'\n'},
        {"line-feed", U'\n'},
        {"END OF LINE", U'\n'},
        {"BYTE ORDER MARK", U'\uFEFF'},
        {"ZERO WIDTH NO-BREAK SPACE", U'\uFEFF'},
        {"PADDING CHARACTER", U'\u0080'},
        {"BOM", U'\uFEFF'},
        {"zwj", U'\u200D'},
        {"VS256", U'\U000E01EF'},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup_character_name(c.name), c.found);
    }
}

TEST(CharacterPanel, NumberForms) {
    struct Case {
        std::string query;
        std::optional<char32_t> first;  // the first row's character; none for an empty result
    };
    // Blanks around a number are ignored, but a query that is just one space means the space
    // character. "U++41" works because the digits may carry a plus sign, as parse_u32_radix
    // allows. "007" is read as decimal 7, the bell.
    const std::vector<Case> cases = {
        {"U+1F600", U'\U0001F600'},
        {"u+1f600", U'\U0001F600'},
        {"0x1F600", U'\U0001F600'},
        {"&#x1F600;", U'\U0001F600'},
        {"&#128512;", U'\U0001F600'},
        {"\\u{1F600}", U'\U0001F600'},
        {"128512", U'\U0001F600'},
        {"  U+41  ", U'A'},
        {"U++41", U'A'},
        {"007", U'\a'},
        {"\xC3\xA9", U'\u00E9'},
        {" ", U' '},
        {"latin capital letter a", U'A'},
        {"line feed", U'\n'},
        {"BYTE ORDER MARK", U'\uFEFF'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto rows = search_characters(c.query, TextEncoding::windows1252);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].code_point, c.first);
    }
    const auto smiley = search_characters("U+1F600", TextEncoding::utf8);
    // No row of the byte table has 1F600 in its texts, so the target stands alone.
    EXPECT_EQ(smiley.size(), 1u);
}

TEST(CharacterPanel, QueriesWithoutTargetMatchTexts) {
    struct Case {
        std::string query;
        std::vector<char32_t> rows;
    };
    // "99999999999" does not fit in 32 bits and "0xZZ" has no hex digits, so neither gives a
    // number, and no row's text contains them. A query of several blanks finds nothing, unlike a
    // single space.
    const std::vector<Case> cases = {
        // A surrogate and a value past U+10FFFF parse but are no characters: text matches only.
        {"U+D800", {}},
        {"U+110000", {}},
        // No ";": no number form; the row of A matches through its Hex HTML text.
        {"&#x41", {U'A'}},
        {"\\u{41", {}},
        {"   ", {}},
        {"0xZZ", {}},
        {"99999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(code_points(search_characters(c.query, TextEncoding::windows1252)), c.rows);
    }
}

// A query may both select a character and match rows by text. "65" selects A by its decimal value,
// then finds e through U+0065 and ¥ through its value 165. The target is moved to the front and
// not listed a second time.
TEST(CharacterPanel, TargetFirstThenMatchingRowsInByteOrder) {
    // é first (byte 0xE9), then É (0xC9), whose normalised Char equals the normalised query.
    const auto e = search_characters("\xC3\xA9", TextEncoding::windows1252);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].byte, 0xE9);
    EXPECT_EQ(e[1].byte, 0xC9);
    // 007: BEL, then the rows containing 007 (U+0070 to U+007F) in byte order.
    const auto bel = search_characters("007", TextEncoding::windows1252);
    // The bell's own text U+0007 also contains 007, yet it appears once, as the target.
    std::vector<char32_t> expected = {U'\a'};
    for (char32_t cp = 0x70; cp <= 0x7F; ++cp) expected.push_back(cp);
    EXPECT_EQ(code_points(bel), expected);
    // Words of names list the table's rows whose names hold them.
    const auto capitals = search_characters("LATIN CAPITAL LETTER", TextEncoding::windows1252);
    // The phrase is not a complete name, so there is no target and the rows come purely from
    // matching. More than 26 are expected because accented capitals join A to Z.
    EXPECT_GT(capitals.size(), 26u);
    EXPECT_EQ(capitals[0].code_point, U'A');
    for (const CharacterRow& row : capitals)
        EXPECT_NE(row.unicode_name.value_or("").find("LATIN CAPITAL LETTER"), std::string::npos);
    // 65 selects A and lists every row with 65 in a text.
    EXPECT_EQ(code_points(search_characters("65", TextEncoding::windows1252)),
              (std::vector<char32_t>{U'A', U'e', U'\u00A5'}));
}

TEST(CharacterPanel, QueryCutAndNormalisation) {
    const std::string letters(300, 'q');
    EXPECT_EQ(truncate_character_query(letters).size(), 256u);
    // The search applies the same cut itself, so 300 letters and their first 256 give equal
    // results.
    EXPECT_EQ(search_characters(letters, TextEncoding::windows1252),
              search_characters(letters.substr(0, 256), TextEncoding::windows1252));
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(truncate_character_query(accents).size(), 256u);
    // The limit is in bytes, and the cut backs up to a whole character. With "a" in front, 127
    // accented letters end at byte 255 and the next would end at 257, so the result is one byte
    // short of the limit.
    EXPECT_EQ(truncate_character_query("a" + accents).size(), 255u);

    EXPECT_EQ(normalize_character_query("latin small-letter_a"), "LATINSMALLLETTERA");
    // A vertical tab is kept, although spaces, hyphens and underscores are removed.
    EXPECT_EQ(normalize_character_query("a\vb"), "A\vB");
    // Upper-casing can lengthen the text: ß becomes SS. The literal is split so that the e is not
    // read as part of the hex escape.
    EXPECT_EQ(normalize_character_query("stra\xC3\x9F"
                                        "e"),
              "STRASSE");
    // Ill-formed bytes read as U+FFFD rather than failing.
    EXPECT_NO_FATAL_FAILURE((void)search_characters("\xFF\xFE", TextEncoding::utf8));
}

TEST(CharacterPanel, ParseU32Radix) {
    EXPECT_EQ(parse_u32_radix("+41", 16), 0x41u);
    EXPECT_EQ(parse_u32_radix("ffffffff", 16), 0xFFFFFFFFu);
    // One past the 32-bit maximum is refused instead of wrapping round to 0.
    EXPECT_EQ(parse_u32_radix("100000000", 16), std::nullopt);
    EXPECT_EQ(parse_u32_radix("4294967295", 10), 4294967295u);
    EXPECT_EQ(parse_u32_radix("4294967296", 10), std::nullopt);
    // The whole text must be digits after at most one plus sign, so the caller has to trim blanks
    // first.
    for (const char* bad : {"", "+", "-1", "1a", " 1"}) EXPECT_EQ(parse_u32_radix(bad, 10), std::nullopt) << bad;
}

TEST(CharacterPanel, TableCaption) {
    // When the document's encoding has no byte table of its own, the caption names both the
    // encoding and the table shown in its place.
    EXPECT_EQ(character_table_caption(TextEncoding::utf8), "UTF-8 · Windows-1252 table");
    EXPECT_EQ(character_table_caption(TextEncoding::utf16_be_bomless), "UTF-16 BE (no BOM) · Windows-1252 table");
    EXPECT_EQ(character_table_caption(TextEncoding::windows1252), "Windows-1252");
    EXPECT_EQ(character_table_caption(TextEncoding::oem437), "OEM-US");
}

// Control characters and everything outside ASCII are written as escapes, so inserted text cannot
// break or blur the status line. Quotes and backslashes are escaped too, while plain ASCII such as
// &#233; passes unchanged. The noun is singular only for the case of one caret.
TEST(CharacterInsertionStatus, EscapesWhatItShows) {
    struct Case {
        std::string_view text;
        std::size_t carets;
        std::string_view expected;
    };
    const Case cases[] = {
        {"\u03a9", 2, "Inserted \\u{3a9} at 2 carets"}, {"\t", 1, "Inserted \\t at 1 caret"},
        {"\"", 1, "Inserted \\\" at 1 caret"},          {"a'\\\r\n", 3, "Inserted a\\'\\\\\\r\\n at 3 carets"},
        {"&#233;", 1, "Inserted &#233; at 1 caret"},    {"\U0001F600\x7f", 1, "Inserted \\u{1f600}\\u{7f} at 1 caret"},
    };
    for (const Case& c : cases) EXPECT_EQ(character_insertion_status(c.text, c.carets), c.expected) << c.text;
}

}  // namespace
}  // namespace quillmark
