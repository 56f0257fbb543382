/*
 * Rewrites the letter case of selected text in eight styles. Upper, lower and invert map each
 * character by itself in one pass over the bytes. The other styles first decode the text into code
 * points, because they look at neighbouring characters or step a generator per letter. All of them
 * emit mapped letters through one helper, which handles characters that grow when mapped. The
 * planner checks the selection, converts region by region and reports the number converted.
 */
#include "quillmark/editing/case_conversion.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "editing/character_classes.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

bool is_word_char(char32_t c) { return is_letter_or_number(c); }
bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

enum class Mapping : std::uint8_t { upper, lower };

// The full mapping of one code point on its own, so no context (final sigma) or language applies.
void append_mapped(std::string& out, char32_t c, Mapping mapping) {
    if (c < 0x80) {
        // ASCII maps within ASCII, one letter to one.
        char byte = static_cast<char>(c);
        if (mapping == Mapping::upper && byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
        if (mapping == Mapping::lower && byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
        out += byte;
        return;
    }
    // Two units hold any single code point, as a surrogate pair if needed.
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
    UChar mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t mapped_length = mapping == Mapping::upper ? u_strToUpper(mapped, 8, source, length, "", &status)
                                                            : u_strToLower(mapped, 8, source, length, "", &status);
    // If the mapping fails, the character is written unchanged so that no text is lost.
    if (U_FAILURE(status)) {
        append_utf8(out, c);
        return;
    }
    // One character may map to several, as "ß" becomes "SS" in upper case, so the whole result is
    // walked.
    for (int32_t i = 0; i < mapped_length;) {
        UChar32 cp = 0;
        U16_NEXT(mapped, i, mapped_length, cp);
        append_utf8(out, static_cast<char32_t>(cp));
    }
}

// Gives one element per character, so index i - 1 or i + 1 is a real neighbour. A byte that does
// not decode becomes one U+FFFD.
std::u32string scalars_of(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += utf8_scalar_at(text, i, length);
        i += length;
    }
    return out;
}

bool starts_proper_word(const std::u32string& text, std::size_t i) {
    if (i == 0) return true;
    const char32_t before = text[i - 1];
    // An apostrophe after a word character continues the word: the "t" in "don't" is not
    // capitalized. In "'tis" nothing precedes the apostrophe, so the "t" starts a word.
    if ((before == U'\'' || before == U'\u2019') && i >= 2 && is_word_char(text[i - 2])) return false;
    // Digits count as word characters, so the "r" in "3rd" does not start a word.
    return !is_word_char(before);
}

}  // namespace

std::string_view text_case_label(TextCaseKind kind) {
    switch (kind) {
        case TextCaseKind::upper:
            return "UPPERCASE";
        case TextCaseKind::lower:
            return "lowercase";
        case TextCaseKind::proper:
            return "Proper Case";
        case TextCaseKind::proper_blend:
            return "Proper Case (blend)";
        case TextCaseKind::sentence:
            return "Sentence case";
        case TextCaseKind::sentence_blend:
            return "Sentence case (blend)";
        case TextCaseKind::invert:
            return "iNVERT cASE";
        case TextCaseKind::random:
            return "ranDOm CasE";
    }
    return {};
}

// clock_nanos and region_index matter only for the random style; the other results depend on the
// text alone.
std::string convert_text_case(std::string_view text, TextCaseKind kind, std::uint64_t clock_nanos,
                              std::size_t region_index) {
    std::string out;
    out.reserve(text.size());
    if (kind == TextCaseKind::upper || kind == TextCaseKind::lower || kind == TextCaseKind::invert) {
        // Each character by itself: the text is walked once, ASCII without a lookup.
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8_sequence_length(text, i);
            const char32_t c = length == 0   ? U'\uFFFD'
                               : length == 1 ? static_cast<char32_t>(text[i])
                                             : utf8_scalar_at(text, i, length);
            const bool ascii_lower = c >= U'a' && c <= U'z';
            const bool lowercase = c < 0x80 ? ascii_lower : is_lowercase(c);
            // Invert raises lowercase characters and lowers the rest, so "aB1" becomes "Ab1";
            // characters without a case come through the mapping unchanged.
            const bool to_upper = kind == TextCaseKind::upper || (kind == TextCaseKind::invert && lowercase);
            append_mapped(out, c, to_upper ? Mapping::upper : Mapping::lower);
            i += length == 0 ? 1 : length;
        }
        return out;
    }
    const std::u32string chars = scalars_of(text);
    switch (kind) {
        case TextCaseKind::upper:
        case TextCaseKind::lower:
        case TextCaseKind::invert:
            // These three returned above, before the decoding.
            break;
        case TextCaseKind::proper:
        case TextCaseKind::proper_blend:
            for (std::size_t i = 0; i < chars.size(); ++i) {
                const char32_t c = chars[i];
                if (!is_letter(c)) {
                    append_utf8(out, c);
                } else if (starts_proper_word(chars, i)) {
                    append_mapped(out, c, Mapping::upper);
                } else if (kind == TextCaseKind::proper) {
                    append_mapped(out, c, Mapping::lower);
                } else {
                    // The blend variant raises word starts but keeps the case of the remaining
                    // letters, so "mcDonald" becomes "McDonald".
                    append_utf8(out, c);
                }
            }
            break;
        case TextCaseKind::sentence:
        case TextCaseKind::sentence_blend: {
            bool capitalize = true;
            bool line_break_seen = false;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                const char32_t c = chars[i];
                if (!is_letter(c)) {
                    append_utf8(out, c);
                    if (c == U'\n') {
                        // Two line feeds with no letter between them start a new sentence, even if
                        // blanks, digits or punctuation stand there. A single line feed does not:
                        // "a\nb" keeps its "b" small, while "a\n\nb" gives "B".
                        if (line_break_seen) capitalize = true;
                        line_break_seen = true;
                    } else if (c == U'.' || c == U'!' || c == U'?') {
                        // A stop followed directly by a word character does not end a sentence, as
                        // in "3.5 kg". The assignment can also clear a pending capital: a text
                        // starting with ".net" does not get a capital "N".
                        capitalize = i + 1 == chars.size() || !is_word_char(chars[i + 1]);
                    }
                    continue;
                }
                std::string mapped;
                if (capitalize) {
                    append_mapped(mapped, c, Mapping::upper);
                } else if (kind == TextCaseKind::sentence) {
                    append_mapped(mapped, c, Mapping::lower);
                } else {
                    append_utf8(mapped, c);
                }
                // The pronoun "i" standing alone.
                if (mapped == "i" && i > 0 &&
                    (is_white_space(chars[i - 1]) || chars[i - 1] == U'(' || chars[i - 1] == U'"') &&
                    i + 1 < chars.size() && (is_white_space(chars[i + 1]) || chars[i + 1] == U'\'')) {
                    mapped = "I";
                }
                out += mapped;
                capitalize = false;
                line_break_seen = false;
            }
            break;
        }
        case TextCaseKind::random: {
            // Adding the region index gives regions converted at the same clock value different
            // seeds. The same clock value, index and text give the same result.
            std::uint64_t x = ((clock_nanos + region_index) * 0x9E3779B97F4A7C15ULL) ^ 0xA0761D6478BD642FULL;
            for (const char32_t c : chars) {
                if (!is_letter(c)) {
                    append_utf8(out, c);
                    continue;
                }
                // The state advances once per letter, and its lowest bit picks the case; other
                // characters do not consume a step.
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                append_mapped(out, c, (x & 1) != 0 ? Mapping::upper : Mapping::lower);
            }
            break;
        }
    }
    return out;
}

EditResult plan_case_conversion(const TextSource& text, const Selection& selection, TextCaseKind kind,
                                std::uint64_t clock_nanos) {
    const auto refuse = [] { return std::unexpected(std::string("Select text to convert first")); };
    // Invalid regions and a selection of carets only get the same refusal. One non-empty region is
    // enough to go on.
    if (!regions_are_valid(text, selection.regions)) return refuse();
    bool any_text = false;
    for (const SelectionRegion& region : selection.regions) any_text = any_text || !region.empty();
    if (!any_text) return refuse();

    std::size_t converted = 0;
    auto outcome = replace_each_region(
        text, selection,
        [&](std::size_t index, const std::string& old) -> std::expected<std::optional<std::string>, std::string> {
            // The region's index goes into the seed of the random style.
            return convert_text_case(old, kind, clock_nanos, index);
        },
        converted);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    outcome->status = "Converted " + counted(converted, "selection") + " to " + std::string(text_case_label(kind));
    return outcome;
}

}  // namespace quillmark
