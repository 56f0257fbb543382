#include "search/text_scan.hpp"

#include <unicode/uchar.h>

namespace quillmark::search_detail {

bool is_word_char(char32_t code) {
    if (code < 0x80) {
        return code == '_' || (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
               (code >= 'A' && code <= 'Z');
    }
    const auto c = static_cast<UChar32>(code);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace quillmark::search_detail
