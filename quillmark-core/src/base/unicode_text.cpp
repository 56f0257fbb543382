#include "quillmark/base/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes one scalar at `i` and advances; valid input assumed, bad bytes read as themselves.
char32_t decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<char32_t>(static_cast<unsigned char>(text[k])) : char32_t{0};
    };
    const char32_t lead = byte(i);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value =
            ((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
    } else if (lead >= 0xE0) {
        length = 3;
        value = ((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    } else if (lead >= 0xC0) {
        length = 2;
        value = ((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    }
    i += length;
    return value;
}

}  // namespace

std::vector<char32_t> utf8_scalars(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) out.push_back(decode(text, i));
    return out;
}

std::size_t count_scalars(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string_view cut_to_scalars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) decode(text, i);
    return text.substr(0, std::min(i, text.size()));
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_unicode_white_space(decode(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
        std::size_t probe = begin;
        if (!is_unicode_white_space(decode(text, probe))) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quillmark
