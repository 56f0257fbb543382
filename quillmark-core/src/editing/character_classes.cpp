/*
 * Answers the letter and number tests from ICU's Unicode data, with the wider test accepting
 * letters before it looks at the general category.
 */
#include "editing/character_classes.hpp"

#include <unicode/uchar.h>

namespace quillmark::editing_detail {

bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_letter_or_number(char32_t c) {
    if (is_letter(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace quillmark::editing_detail
