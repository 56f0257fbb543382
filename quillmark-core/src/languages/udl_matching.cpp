/*
 * Matches keywords, markers and literals of user-defined languages against UTF-8 text by byte
 * offset. Word edges are judged by decoding the scalar on either side of an offset, while the
 * comparison itself runs byte by byte and folds only ASCII letters. The functions keep no state,
 * so a lexer can call them at any offset in any order.
 */
#include "quillmark/languages/udl_matching.hpp"

#include <unicode/uchar.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {

namespace {

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// At offset 0 nothing stands before, which counts as a word edge; word_char_at treats the end of
// the text alike.
bool word_char_before(std::string_view text, std::size_t pos) {
    return pos > 0 && is_word_char(decode_utf8_before(text, pos).value);
}

bool word_char_at(std::string_view text, std::size_t pos) {
    return pos < text.size() && is_word_char(decode_utf8_at(text, pos).value);
}

bool equal_names(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

// ASCII is settled without asking ICU. Beyond it, number characters such as "²" count as well as
// letters and digits.
bool is_word_char(char32_t c) {
    if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(code);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// An edge fails only if word characters stand on both of its sides. In "a+b" the range 1 to 2
// passes, since "+" is no word character, whereas find_literal_occurrences with whole_word refuses
// it because of the neighbouring letters.
bool is_whole_word_at(std::string_view text, std::size_t start, std::size_t end) {
    if (start >= end || end > text.size()) return true;
    if (word_char_at(text, start) && word_char_before(text, start)) return false;
    if (word_char_before(text, end) && word_char_at(text, end)) return false;
    return true;
}

bool text_matches_at(std::string_view text, std::size_t pos, std::string_view word, bool ignore_case) {
    // The length is compared by subtraction once pos is known to be in range, so the sum below
    // cannot run past the text.
    if (word.empty() || pos > text.size() || text.size() - pos < word.size()) return false;
    if (!is_utf8_boundary(text, pos + word.size())) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char a = text[pos + i];
        const char b = word[i];
        if (a == b) continue;
        if (!ignore_case || ascii_lower_char(a) != ascii_lower_char(b)) return false;
    }
    return true;
}

std::vector<ByteRange> find_literal_occurrences(std::string_view text, std::string_view literal, bool ignore_case,
                                                bool whole_word, std::size_t maximum_count) {
    std::vector<ByteRange> found;
    if (literal.empty() || maximum_count == 0) return found;
    // Advancing by one byte, not by the match length, lets matches overlap: "aa" in "aaa" gives 0
    // to 2 and 1 to 3.
    for (std::size_t pos = 0; pos + literal.size() <= text.size(); ++pos) {
        if (is_utf8_continuation(text[pos])) continue;
        if (!text_matches_at(text, pos, literal, ignore_case)) continue;
        const std::size_t end = pos + literal.size();
        if (whole_word && (word_char_before(text, pos) || word_char_at(text, end))) continue;
        found.emplace_back(pos, end);
        if (found.size() >= maximum_count) break;
    }
    return found;
}

bool word_starts_at(std::string_view text, std::size_t pos) { return !word_char_before(text, pos); }

bool word_ends_at(std::string_view text, std::size_t pos) { return !word_char_at(text, pos); }

std::size_t udl_word_end(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const Utf8Scalar c = decode_utf8_at(text, pos);
        if (!is_word_char(c.value)) break;
        pos += c.length;
    }
    return pos;
}

std::size_t longest_marker_at(std::span<const std::string> markers, std::string_view text, std::size_t pos,
                              bool ignore_case) {
    std::size_t longest = 0;
    for (const std::string& marker : markers) {
        // An empty marker never matches, so a result of 0 means that no marker stands here.
        // Skipping shorter markers first saves comparisons.
        if (marker.size() >= longest && text_matches_at(text, pos, marker, ignore_case)) longest = marker.size();
    }
    return longest;
}

// Folds case for the whole of Unicode, unlike text_matches_at, so the two sides may differ in byte
// length and still be equal.
bool fold_words_equal(std::string_view a, std::string_view b, bool case_insensitive) {
    if (a == b) return true;
    return case_insensitive && unicode_lower(a) == unicode_lower(b);
}

// Replaces the list of the first language whose name matches without ASCII case; if none does, the
// languages stay unchanged and the result is false.
bool set_user_language_function_list(std::vector<UserLanguage>& languages, std::string_view name,
                                     FunctionListDefinition definition) {
    for (UserLanguage& language : languages) {
        if (equal_names(language.name, name)) {
            language.function_list = std::move(definition);
            return true;
        }
    }
    return false;
}

}  // namespace quillmark
