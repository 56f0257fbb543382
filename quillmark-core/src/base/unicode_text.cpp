/*
 * Tests for white space and decodes, cuts, trims and lower-cases UTF-8 text. The first three walks
 * share the decoders of utf8.hpp, which answer U+FFFD with length 1 for a byte that does not
 * decode, so a walk always moves on and refuses no input. Cutting and trimming return views into
 * the caller's text, which must outlive them.
 */
#include "quillmark/base/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<char32_t> utf8_scalars(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Scalar decoded = decode_utf8_at(text, i);
        out.push_back(decoded.value);
        i += decoded.length;
    }
    return out;
}

std::string_view cut_to_scalars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // A byte that does not decode counts as one scalar. Whole sequences are kept: "aéb" cut to 2
    // gives 3 bytes.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) i += decode_utf8_at(text, i).length;
    return text.substr(0, i);
}

// Bytes that do not decode are never white space, so trimming stops at them.
std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const Utf8Scalar decoded = decode_utf8_at(text, start);
        if (!is_unicode_white_space(decoded.value)) break;
        start += decoded.length;
    }
    std::size_t end = text.size();
    while (end > start) {
        const Utf8Scalar decoded = decode_utf8_before(text, end);
        if (!is_unicode_white_space(decoded.value)) break;
        end -= decoded.length;
    }
    return text.substr(start, end - start);
}

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "I" into a dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes from 0x80 up are left alone, so multi-byte sequences stay whole.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quillmark
