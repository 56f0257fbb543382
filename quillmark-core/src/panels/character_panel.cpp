/*
 * Builds a table of the 256 byte values in one encoding, and finds characters in it or beyond it
 * from a typed query. A search makes a row for each byte, works out the one character the query
 * may name, keeps the rows whose formatted texts match, and puts the named character first.
 * Display, matching and insertion all draw on the same formatting of a row. Names come from ICU
 * and an alias table through an index built on first use, while Hangul syllables and CJK unified
 * ideographs are worked out by rule.
 */
#include "quillmark/panels/character_panel.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "name_aliases.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

// Surrogates, D800 to DFFF, are code points but not scalar values and have no valid UTF-8 form, so
// they are shut out along with values above 10FFFF.
constexpr bool is_scalar_value(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

bool starts_with_either(std::string_view text, std::string_view lower, std::string_view upper) {
    return text.starts_with(lower) || text.starts_with(upper);
}

// The UAX44-LM2 key of a name: case, white space and "_" ignored; a hyphen between two letters
// or digits ignored unless asked to keep it (the one name that needs it is U+1180's).
enum class MedialHyphens : std::uint8_t { drop, keep };

std::string loose_name_key(std::string_view name, MedialHyphens hyphens) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        // Raised to at least 1 so that the loop moves on even if the length comes back as 0.
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(name, i), 1);
        if (length == 1) {
            const char c = name[i];
            // Judged on the original name, not on the key built so far: the hyphen in "TIBETAN
            // LETTER -A" follows a space, so it stays and keeps that name apart from "TIBETAN
            // LETTER A".
            const bool medial_hyphen =
                c == '-' && i > 0 && i + 1 < name.size() && is_ascii_alnum(name[i - 1]) && is_ascii_alnum(name[i + 1]);
            const bool space = c == ' ' || (c >= '\t' && c <= '\r');
            if (!space && c != '_' && !(medial_hyphen && hyphens == MedialHyphens::drop)) key += ascii_upper(c);
        } else if (!is_unicode_white_space(utf8_scalar_at(name, i, length))) {
            key.append(name.substr(i, length));
        }
        i += length;
    }
    return key;
}

// The key U+1180 is stored under. With its hyphen dropped it would be the same as the key of
// U+116C, HANGUL JUNGSEONG OE, and one of the two could not be found.
constexpr std::string_view hangul_o_e_key = "HANGULJUNGSEONGO-E";

// Names and aliases by their loose keys, built once. Hangul syllables and CJK unified ideographs
// are left out: their names follow rules that the lookup applies directly. The aliases come from
// our own table, since ICU's alias names are the corrections only (no "LINE FEED", no "BOM").
class NameIndex {
public:
    NameIndex() {
        keys_.reserve(50'000);
        UErrorCode status = U_ZERO_ERROR;
        // The upper limit is exclusive, so the two calls together pass over AC00 to D7A3, the
        // Hangul syllables.
        u_enumCharNames(0, 0xAC00, &NameIndex::add, this, U_UNICODE_CHAR_NAME, &status);
        // ICU functions do nothing when handed a status that already holds a failure, so it is
        // reset to let the second range run whatever became of the first.
        status = U_ZERO_ERROR;
        u_enumCharNames(0xD7A4, 0x110000, &NameIndex::add, this, U_UNICODE_CHAR_NAME, &status);
        // Aliases go in last, and try_emplace leaves an existing key alone, so a character's own
        // name wins over an alias with the same loose key.
        for (const NameAlias& alias : unicode_name_aliases())
            keys_.try_emplace(loose_name_key(alias.alias, MedialHyphens::drop), alias.code_point);
    }

    [[nodiscard]] std::optional<char32_t> find(const std::string& key) const {
        const auto found = keys_.find(key);
        if (found == keys_.end()) return std::nullopt;
        return found->second;
    }

private:
    // ICU's callback is a plain function pointer, so this is static and gets the index through
    // context. Returning true goes on with the enumeration, also after a skipped name; false would
    // end it early.
    static UBool add(void* context, UChar32 code, UCharNameChoice, const char* name, int32_t length) {
        const std::string_view text(name, static_cast<std::size_t>(length));
        if (text.starts_with("CJK UNIFIED IDEOGRAPH-")) return true;
        auto* self = static_cast<NameIndex*>(context);
        const std::string key =
            code == 0x1180 ? std::string(hangul_o_e_key) : loose_name_key(text, MedialHyphens::drop);
        self->keys_.try_emplace(key, static_cast<char32_t>(code));
        return true;
    }

    std::unordered_map<std::string, char32_t> keys_;
};

// The local static is built on the first call, and the language has other threads wait for that
// one construction. Queries settled by a number or by the Hangul and CJK rules return before they
// get here, so they do not pay for the build.
const NameIndex& name_index() {
    static const NameIndex index;
    return index;
}

// Splits the letters after "HANGULSYLLABLE" into initial, medial and final, and composes the code
// point from their positions. The letters have no separators, so an early prefix match can be
// wrong and the loops go on: for "GGA" the initial "G" matches first, but no medial starts with
// "G", so "GG" is tried next. "GAG" has positions 0, 0 and 1, giving AC01. The order of the three
// arrays is part of the arithmetic and must not change.
std::optional<char32_t> hangul_syllable_by_rule(std::string_view jamo) {
    static constexpr std::array<std::string_view, 19> initials = {"G",  "GG", "N", "D",  "DD", "R", "M", "B", "BB", "S",
                                                                  "SS", "",   "J", "JJ", "C",  "K", "T", "P", "H"};
    static constexpr std::array<std::string_view, 21> medials = {"A",   "AE", "YA", "YAE", "EO", "E",  "YEO",
                                                                 "YE",  "O",  "WA", "WAE", "OE", "YO", "U",
                                                                 "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
    static constexpr std::array<std::string_view, 28> finals = {
        "",   "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
        "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};
    // The empty initial at position 11 matches any text and serves syllables that begin with a
    // vowel: "A" gives 11, 0, 0, which is AC00 + 6468 = C544.
    for (std::size_t l = 0; l < initials.size(); ++l) {
        if (!jamo.starts_with(initials[l])) continue;
        const std::string_view after_initial = jamo.substr(initials[l].size());
        for (std::size_t v = 0; v < medials.size(); ++v) {
            if (!after_initial.starts_with(medials[v])) continue;
            const std::string_view rest = after_initial.substr(medials[v].size());
            // The final must equal all that is left, so a split with letters over is refused; the
            // empty final at position 0 accepts a syllable that ends in its vowel.
            for (std::size_t t = 0; t < finals.size(); ++t)
                if (rest == finals[t]) return static_cast<char32_t>(0xAC00 + (l * 21 + v) * 28 + t);
        }
    }
    return std::nullopt;
}

// Accepts the hex digits of an ideograph's name only if ICU confirms that the character bears such
// a name: 4E00 passes, while 0041 fails because its name is a Latin letter's.
std::optional<char32_t> cjk_ideograph_by_rule(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const auto value = parse_u32_radix(digits, 16);
    // parse_u32_radix skips one leading plus sign, which has no place in a character name, so it
    // is refused here.
    if (!value || digits.front() == '+') return std::nullopt;
    const std::optional<std::string> name = unicode_character_name(static_cast<char32_t>(*value));
    if (!name || !name->starts_with("CJK UNIFIED IDEOGRAPH-")) return std::nullopt;
    return static_cast<char32_t>(*value);
}

// The width is a minimum: with 4 digits, 41 becomes 0041 while 1F600 keeps all five.
std::string hex_upper(std::uint32_t value, int min_digits) { return fmt::format("{:0{}X}", value, min_digits); }

std::string utf8_of(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

std::string full_upper(std::string_view text) {
    // Pure ASCII needs neither the trip through UTF-16 nor ICU. This is the usual case, and
    // row_matches comes here for one candidate after another.
    if (std::ranges::all_of(text, [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; })) {
        std::string out(text);
        for (char& c : out) c = ascii_upper(c);
        return out;
    }
    const std::u16string source = utf16_from_utf8(text);
    // Upper-casing can lengthen text, as ß becomes SS. A single UTF-16 unit grows to three at
    // most, so three times the source is enough room. The length ICU returns then trims the unused
    // end.
    std::u16string upper(source.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), source.data(),
                                        static_cast<int32_t>(source.size()), "", &status);
    if (U_FAILURE(status)) return std::string(text);
    upper.resize(static_cast<std::size_t>(length));
    return utf8_lossy_from_utf16(upper);
}

// The target character of a query that is not empty, by the first rule that applies.
std::optional<char32_t> query_target(std::string_view cut) {
    // A lone character stands for itself, and this comes before trimming so that a single space
    // can be looked up. It also means that 5 finds the digit U+0035, while the control U+0005
    // needs a form such as U+5.
    if (utf8_scalar_count(cut) == 1) return utf8_scalar_at(cut, 0, utf8_sequence_length(cut, 0));
    const std::string_view trimmed = trim_unicode(cut);
    if (trimmed.empty()) return std::nullopt;

    struct NumberForm {
        std::string_view lower_prefix;
        std::string_view upper_prefix;
        std::string_view suffix;
        unsigned radix;
    };
    // The order matters: "&#x" has to come before "&#", or "&#x41;" would match the decimal form
    // with "x41" as its digits and fail to parse.
    static constexpr std::array<NumberForm, 5> forms = {{
        {"u+", "U+", "", 16},
        {"0x", "0X", "", 16},
        {"&#x", "&#X", ";", 16},
        {"&#", "&#", ";", 10},
        {"\\u{", "\\u{", "}", 16},
    }};
    std::optional<std::string_view> digits;
    unsigned radix = 10;
    for (const NumberForm& form : forms) {
        if (!starts_with_either(trimmed, form.lower_prefix, form.upper_prefix)) continue;
        const std::string_view rest = trimmed.substr(form.lower_prefix.size());
        if (!rest.ends_with(form.suffix)) continue;  // a prefix without its suffix tries the next form
        digits = rest.substr(0, rest.size() - form.suffix.size());
        radix = form.radix;
        break;
    }
    // Digits without a prefix are decimal: 65 finds A, and 41 finds the closing parenthesis.
    if (!digits && std::ranges::all_of(trimmed, [](char c) { return c >= '0' && c <= '9'; })) digits = trimmed;
    // Digits that do not parse, or that give no scalar value, fall through to the name lookup
    // instead of ending the search for a target.
    if (digits) {
        const auto value = parse_u32_radix(*digits, radix);
        if (value && is_scalar_value(*value)) return static_cast<char32_t>(*value);
    }
    return lookup_character_name(trimmed);
}

// A row matches when one of its forms, or its label, equals the raw query apart from ASCII case,
// or contains the normalized query. The raw comparison still works for a query such as "--", which
// normalizes to nothing.
bool row_matches(const CharacterRow& row, std::string_view cut, const std::string& normalized) {
    const auto matches = [&](const std::string& candidate) {
        if (iequals_ascii(candidate, cut)) return true;
        // An empty string is found in any string, so without this test a query made up of hyphens
        // and spaces would match the whole table.
        return !normalized.empty() && normalize_character_query(candidate).find(normalized) != std::string::npos;
    };
    static constexpr std::array<CharacterForm, 8> order = {
        CharacterForm::value, CharacterForm::hex,       CharacterForm::unicode, CharacterForm::character,
        CharacterForm::name,  CharacterForm::html_name, CharacterForm::decimal, CharacterForm::hex_html,
    };
    for (const CharacterForm form : order) {
        const std::optional<std::string> candidate = format_character_representation(row, form);
        if (candidate && matches(*candidate)) return true;
    }
    // A label such as DEL is not among the forms above, so it is tried separately.
    return matches(row.label);
}

// A row with no byte takes its value and hex forms from the code point, which is how a target from
// outside the table is shown.
CharacterRow row_for_character(char32_t code_point, std::optional<std::uint8_t> byte) {
    return {character_label(code_point), unicode_character_name(code_point), html_entity_name(code_point), code_point,
            byte};
}

struct HtmlName {
    char32_t code_point;
    std::string_view name;
};

// The Latin-1 names of U+00A0 to U+00FF, in order.
constexpr std::array<std::string_view, 96> latin1_html_names = {
    "&nbsp;",   "&iexcl;",  "&cent;",   "&pound;",  "&curren;", "&yen;",    "&brvbar;", "&sect;",   "&uml;",
    "&copy;",   "&ordf;",   "&laquo;",  "&not;",    "&shy;",    "&reg;",    "&macr;",   "&deg;",    "&plusmn;",
    "&sup2;",   "&sup3;",   "&acute;",  "&micro;",  "&para;",   "&middot;", "&cedil;",  "&sup1;",   "&ordm;",
    "&raquo;",  "&frac14;", "&frac12;", "&frac34;", "&iquest;", "&Agrave;", "&Aacute;", "&Acirc;",  "&Atilde;",
    "&Auml;",   "&Aring;",  "&AElig;",  "&Ccedil;", "&Egrave;", "&Eacute;", "&Ecirc;",  "&Euml;",   "&Igrave;",
    "&Iacute;", "&Icirc;",  "&Iuml;",   "&ETH;",    "&Ntilde;", "&Ograve;", "&Oacute;", "&Ocirc;",  "&Otilde;",
    "&Ouml;",   "&times;",  "&Oslash;", "&Ugrave;", "&Uacute;", "&Ucirc;",  "&Uuml;",   "&Yacute;", "&THORN;",
    "&szlig;",  "&agrave;", "&aacute;", "&acirc;",  "&atilde;", "&auml;",   "&aring;",  "&aelig;",  "&ccedil;",
    "&egrave;", "&eacute;", "&ecirc;",  "&euml;",   "&igrave;", "&iacute;", "&icirc;",  "&iuml;",   "&eth;",
    "&ntilde;", "&ograve;", "&oacute;", "&ocirc;",  "&otilde;", "&ouml;",   "&divide;", "&oslash;", "&ugrave;",
    "&uacute;", "&ucirc;",  "&uuml;",   "&yacute;", "&thorn;",  "&yuml;",
};

// Scanned from front to back. No entry lies in A0 to FF, since html_entity_name answers that range
// from the Latin-1 array and would not reach it here.
constexpr std::array<HtmlName, 32> other_html_names = {{
    {0x22, "&quot;"},    {0x26, "&amp;"},      {0x27, "&apos;"},     {0x3C, "&lt;"},       {0x3E, "&gt;"},
    {0x152, "&OElig;"},  {0x153, "&oelig;"},   {0x160, "&Scaron;"},  {0x161, "&scaron;"},  {0x178, "&Yuml;"},
    {0x17D, "&Zcaron;"}, {0x17E, "&zcaron;"},  {0x192, "&fnof;"},    {0x2C6, "&circ;"},    {0x2DC, "&tilde;"},
    {0x2013, "&ndash;"}, {0x2014, "&mdash;"},  {0x2018, "&lsquo;"},  {0x2019, "&rsquo;"},  {0x201A, "&sbquo;"},
    {0x201C, "&ldquo;"}, {0x201D, "&rdquo;"},  {0x201E, "&bdquo;"},  {0x2020, "&dagger;"}, {0x2021, "&Dagger;"},
    {0x2022, "&bull;"},  {0x2026, "&hellip;"}, {0x2030, "&permil;"}, {0x2039, "&lsaquo;"}, {0x203A, "&rsaquo;"},
    {0x20AC, "&euro;"},  {0x2122, "&trade;"},
}};

}  // namespace

// The cut moves back to a character boundary, so the result may be a few bytes under the limit but
// does not end in half a character. It is a view into text and lasts no longer than the storage
// behind it.
std::string_view truncate_character_query(std::string_view text) {
    if (text.size() <= character_query_limit_bytes) return text;
    return text.substr(0, floor_utf8_boundary(text, character_query_limit_bytes));
}

// Both the query and the candidates pass through here, so "latin small" and "LATIN-SMALL" both
// become "LATINSMALL". Working byte by byte cannot split a character, because the bytes of
// multi-byte UTF-8 sequences are all 0x80 or above.
std::string normalize_character_query(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const bool dropped = c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '-' || c == '_';
        if (!dropped) kept += c;
    }
    return full_upper(kept);
}

// Value and hex describe the byte when there is one, the other forms the character: byte 80 in
// Windows-1252 gives 128 and 80, but U+20AC and &#8364;. No value means that the row lacks this
// form; an empty string comes back only for value and hex, when the row has neither byte nor code
// point.
std::optional<std::string> format_character_representation(const CharacterRow& row, CharacterForm form) {
    const std::optional<char32_t> cp = row.code_point;
    switch (form) {
        case CharacterForm::value:
            if (row.byte) return std::to_string(*row.byte);
            return cp ? std::to_string(static_cast<std::uint32_t>(*cp)) : std::string();
        case CharacterForm::hex:
            if (row.byte) return hex_upper(*row.byte, 2);
            return cp ? hex_upper(*cp, 4) : std::string();
        case CharacterForm::character:
            if (!cp) return std::nullopt;
            return utf8_of(*cp);
        case CharacterForm::unicode:
            if (!cp) return std::nullopt;
            return "U+" + hex_upper(*cp, 4);
        case CharacterForm::name:
            if (!cp) return std::nullopt;
            return row.unicode_name;
        case CharacterForm::html_name:
            if (!cp || !row.html_name) return std::nullopt;
            return std::string(*row.html_name);
        case CharacterForm::decimal:
            if (!cp) return std::nullopt;
            return fmt::format("&#{};", static_cast<std::uint32_t>(*cp));
        case CharacterForm::hex_html:
            if (!cp) return std::nullopt;
            return fmt::format("&#x{:X};", static_cast<std::uint32_t>(*cp));
    }
    return std::nullopt;
}

// Folds a missing form and an empty one into a single result, so callers have one test for nothing
// to insert. A lone carriage return goes in as a line feed.
std::optional<std::string> character_insertion_text(const CharacterRow& row, CharacterForm form) {
    std::optional<std::string> text = format_character_representation(row, form);
    if (!text || text->empty()) return std::nullopt;
    if (*text == "\r") return std::string("\n");
    return text;
}

std::string character_cell_text(const CharacterRow& row, CharacterForm form) {
    // Controls and spaces would leave the cell looking blank, so this column shows the label, such
    // as TAB or NBSP, while insertion still uses the character.
    if (form == CharacterForm::character) return row.label;
    return format_character_representation(row, form).value_or("—");
}

std::string character_label(char32_t code_point) {
    static constexpr std::array<std::string_view, 32> controls = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",  "VT",  "FF", "CR", "SO", "SI",
        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS", "GS", "RS", "US"};
    if (code_point < 32) return std::string(controls[code_point]);
    if (code_point == 32) return "SPACE";
    if (code_point == 127) return "DEL";
    // The controls 80 to 9F have no short names here and surrogates cannot be encoded, so both
    // appear as a number: 85 hex gives U+0085.
    if ((code_point >= 128 && code_point <= 159) || !is_scalar_value(code_point))
        return "U+" + hex_upper(code_point, 4);
    if (code_point == 160) return "NBSP";
    return utf8_of(code_point);
}

std::optional<std::string> unicode_character_name(char32_t code_point) {
    if (!is_scalar_value(code_point)) return std::nullopt;
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(static_cast<UChar32>(code_point), U_UNICODE_CHAR_NAME, buffer,
                                      static_cast<int32_t>(sizeof buffer), &status);
    // ICU reports a length of 0 for a character without a name, controls among them. That counts
    // as no name, as does a failure.
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string_view> html_entity_name(char32_t code_point) {
    // The array starts at A0, so C0 is found at position 32, "&Agrave;".
    if (code_point >= 0xA0 && code_point <= 0xFF) return latin1_html_names[code_point - 0xA0];
    for (const HtmlName& entry : other_html_names)
        if (entry.code_point == code_point) return entry.name;
    return std::nullopt;
}

// Reduces the name to its loose key, then tries the special cases before the index. A Hangul name
// that the rule cannot resolve still goes on to the index, but a CJK name ends with its rule
// because the index leaves those names out.
std::optional<char32_t> lookup_character_name(std::string_view name) {
    const std::string key = loose_name_key(name, MedialHyphens::drop);
    if (key.empty()) return std::nullopt;
    // Both "Jungseong OE" and "Jungseong O-E" lose the hyphen in the loose key, so the name is
    // keyed a second time with hyphens kept to tell U+1180 from U+116C.
    if (key == "HANGULJUNGSEONGOE" && loose_name_key(name, MedialHyphens::keep) == hangul_o_e_key) return 0x1180;
    constexpr std::string_view hangul = "HANGULSYLLABLE";
    if (key.starts_with(hangul)) {
        if (auto syllable = hangul_syllable_by_rule(std::string_view(key).substr(hangul.size()))) return syllable;
    }
    constexpr std::string_view cjk = "CJKUNIFIEDIDEOGRAPH";
    // The hyphen before the digits is medial and already gone: "CJK Unified Ideograph-4E00"
    // arrives as "CJKUNIFIEDIDEOGRAPH4E00" and leaves "4E00".
    if (key.starts_with(cjk)) return cjk_ideograph_by_rule(std::string_view(key).substr(cjk.size()));
    return name_index().find(key);
}

CharacterRow clone_character_row(const CharacterRow& row) { return row; }

CharacterRow character_row_for_byte(std::uint8_t byte, TextEncoding encoding) {
    // This depends on the order of the enum: encodings numbered up to windows1252 share its table,
    // so moving an enumerator across that point changes which table it gets.
    const TextEncoding table =
        static_cast<std::uint8_t>(encoding) <= static_cast<std::uint8_t>(TextEncoding::windows1252)
            ? TextEncoding::windows1252
            : encoding;
    const char single = static_cast<char>(byte);
    const auto decoded = decode_with_encoding(std::string_view(&single, 1), table);
    if (decoded && !decoded->empty() && is_valid_utf8(*decoded)) {
        const std::size_t length = utf8_sequence_length(*decoded, 0);
        // Accepts the byte only if it decodes to exactly one character, that is, if the first
        // sequence fills the whole result.
        if (length == decoded->size()) return row_for_character(utf8_scalar_at(*decoded, 0, length), byte);
    }
    // A byte that does not decode to one character still gets a row, so the table keeps 256 rows
    // and a row's position equals its byte.
    return CharacterRow{{}, std::nullopt, std::nullopt, std::nullopt, byte};
}

void append_character_row(std::vector<CharacterRow>& rows, TextEncoding encoding, std::uint8_t byte) {
    rows.push_back(character_row_for_byte(byte, encoding));
}

std::optional<std::uint32_t> parse_u32_radix(std::string_view digits, unsigned radix) {
    if (radix < 2 || radix > 36) return std::nullopt;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // Radix is at most 36, so this start value fails the test below for any character that is
        // not a letter or digit.
        unsigned digit = 36;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z')
            digit = static_cast<unsigned>(c - 'A' + 10);
        if (digit >= radix) return std::nullopt;
        value = value * radix + digit;
        // Checked after each digit, value enters the next step within 32 bits, and 36 times that
        // plus 35 cannot overflow the 64-bit type.
        if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// An empty query gives the whole table in byte order. Otherwise the matching rows keep that order,
// except that the target comes first, even if it lies outside the table.
std::vector<CharacterRow> search_characters(std::string_view query, TextEncoding encoding) {
    // Declared out here because query becomes a view into it and is read until the end of the
    // search.
    std::string repaired;
    if (!is_valid_utf8(query)) {
        repaired = utf8_lossy(query);
        query = repaired;
    }
    const std::string_view cut = truncate_character_query(query);
    std::vector<CharacterRow> table;
    table.reserve(256);
    for (unsigned byte = 0; byte < 256; ++byte) append_character_row(table, encoding, static_cast<std::uint8_t>(byte));
    if (cut.empty()) return table;

    const std::optional<char32_t> target = query_target(cut);
    const std::string normalized = normalize_character_query(cut);
    std::vector<CharacterRow> rows;
    rows.reserve(table.size() + 1);
    std::optional<std::size_t> target_row;
    for (CharacterRow& row : table) {
        // The first test is needed because two empty optionals compare equal: without it, a query
        // with no target would claim the rows that have no code point.
        const bool is_target = target && row.code_point == target;
        if (!is_target && !row_matches(row, cut, normalized)) continue;
        // Noted before the push, so the size is the index the row is about to get. If several
        // bytes decode to the target, the first one counts.
        if (is_target && !target_row) target_row = rows.size();
        rows.push_back(std::move(row));
    }
    if (target) {
        if (target_row) {
            // Rotating just this stretch brings the target to the front and keeps the others in
            // order: a, b, T, c becomes T, a, b, c.
            std::rotate(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(*target_row),
                        rows.begin() + static_cast<std::ptrdiff_t>(*target_row) + 1);
        } else {
            rows.insert(rows.begin(), row_for_character(*target, std::nullopt));
        }
    }
    return rows;
}

std::string character_insertion_status(std::string_view text, std::size_t carets) {
    std::string shown;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(text, offset), 1);
        const char32_t c = utf8_scalar_at(text, offset, length);
        offset += length;
        switch (c) {
            case U'\t':
                shown += "\\t";
                break;
            case U'\n':
                shown += "\\n";
                break;
            case U'\r':
                shown += "\\r";
                break;
            case U'\'':
            case U'"':
            case U'\\':
                shown += '\\';
                shown += static_cast<char>(c);
                break;
            default:
                if (c >= 0x20 && c <= 0x7E) {
                    shown += static_cast<char>(c);
                } else {
                    shown += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                }
        }
    }
    return fmt::format("Inserted {} at {} caret{}", shown, carets, carets == 1 ? "" : "s");
}

// The caption goes by is_unicode_encoding, while character_row_for_byte picks the table by enum
// order. The two must agree, or the caption names a table that is not the one shown.
std::string character_table_caption(TextEncoding encoding) {
    const std::string name(encoding_display_name(encoding));
    return is_unicode_encoding(encoding) ? name + " · Windows-1252 table" : name;
}

}  // namespace quillmark
