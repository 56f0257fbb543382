// The Character Panel's model: one row per byte value of a document's encoding (the six Unicode
// encodings show the Windows-1252 table), eight textual forms of a character, and the search of
// a query (a character, a code point in one of six notations, or words of a Unicode name). Names
// come from ICU; the loose name lookup (UAX44-LM2) is an index built once. Pure functions, safe on
// any thread; queries are cut to 256 bytes, so the work per query is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

inline constexpr std::size_t character_query_limit_bytes = 256;

struct CharacterRow {
    std::string label;  // the Char column's text; empty without a character
    std::optional<std::string> unicode_name;
    std::optional<std::string_view> html_name;  // static text
    std::optional<char32_t> code_point;
    std::optional<std::uint8_t> byte;  // absent for a query's target outside the table

    friend bool operator==(const CharacterRow&, const CharacterRow&) = default;
};

// The panel's columns, in order; also what `format_character_representation` produces.
enum class CharacterForm : std::uint8_t {
    value = 0,
    hex = 1,
    character = 2,
    unicode = 3,
    name = 4,
    html_name = 5,
    decimal = 6,
    hex_html = 7,
};
inline constexpr std::size_t character_form_count = 8;

// The longest prefix of at most 256 bytes that ends on a character boundary.
[[nodiscard]] std::string_view truncate_character_query(std::string_view text);
// The matching form: ASCII white space (not U+000B), "-" and "_" dropped, the rest upper-cased
// by the full Unicode mapping.
[[nodiscard]] std::string normalize_character_query(std::string_view text);
// Value and Hex are never absent (an empty text stands for nothing); the others are absent
// without a character, Name and HTML Name also without the name.
[[nodiscard]] std::optional<std::string> format_character_representation(const CharacterRow& row, CharacterForm form);
// What inserting a representation puts into the document: the representation, except that the
// Char form of U+000D is a line break ("\n"), so the text in memory keeps LF line breaks only.
// None when the representation is absent or empty.
[[nodiscard]] std::optional<std::string> character_insertion_text(const CharacterRow& row, CharacterForm form);
// The status after an insertion: "Inserted " + the text escaped ("\\t", "\\n", "\\r", a backslash
// before ', " and \\, printable ASCII as it is, anything else "\\u{hex}") + " at N caret(s)".
[[nodiscard]] std::string character_insertion_status(std::string_view text, std::size_t carets);
// The panel's cell: the representation, the label for Char, "—" for an absent one.
[[nodiscard]] std::string character_cell_text(const CharacterRow& row, CharacterForm form);

// Control abbreviations, "SPACE", "DEL", "U+0080".."U+009F", "NBSP", else the character.
[[nodiscard]] std::string character_label(char32_t code_point);
// The Name property (names built by rule included); none for controls, unassigned and private use.
[[nodiscard]] std::optional<std::string> unicode_character_name(char32_t code_point);
// One of the 128 HTML names of the Windows-1252 repertoire and the markup characters.
[[nodiscard]] std::optional<std::string_view> html_entity_name(char32_t code_point);
// The character whose name or name alias matches under UAX44-LM2 (case, white space, "_" and
// medial hyphens ignored, the hyphen of U+1180 kept); Hangul syllables and CJK unified
// ideographs by rule.
[[nodiscard]] std::optional<char32_t> lookup_character_name(std::string_view name);

[[nodiscard]] CharacterRow clone_character_row(const CharacterRow& row);
// The row of one byte value: decoded alone in the encoding (Windows-1252 for the Unicode ones);
// without a character when it does not decode to exactly one.
[[nodiscard]] CharacterRow character_row_for_byte(std::uint8_t byte, TextEncoding encoding);
void append_character_row(std::vector<CharacterRow>& rows, TextEncoding encoding, std::uint8_t byte);

// Digits in a radix (2..36), with an optional leading "+"; none when empty, signed otherwise,
// not a digit, or above 4,294,967,295.
[[nodiscard]] std::optional<std::uint32_t> parse_u32_radix(std::string_view digits, unsigned radix);

// The byte table for an empty query; else the target character first (when there is one) and
// the table rows that match, in byte order. Ill-formed UTF-8 in the query reads as U+FFFD.
[[nodiscard]] std::vector<CharacterRow> search_characters(std::string_view query, TextEncoding encoding);

// "{name} · Windows-1252 table" for the Unicode encodings, else the encoding's short name.
[[nodiscard]] std::string character_table_caption(TextEncoding encoding);

}  // namespace quillmark
