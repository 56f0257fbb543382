/*
 * Shortens a value to at most error_excerpt_characters scalars, adding an ellipsis only when
 * something was cut off.
 */
#include "quillmark/base/text_excerpt.hpp"

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

std::string error_excerpt(std::string_view value) {
    const std::string_view head = cut_to_scalars(value, error_excerpt_characters);
    if (head.size() == value.size()) return std::string(value);
    return std::string(head) + "\u2026";
}

}  // namespace quillmark
