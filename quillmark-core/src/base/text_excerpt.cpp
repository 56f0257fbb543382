#include "quillmark/base/text_excerpt.hpp"

namespace quillmark {

namespace {

// The length a UTF-8 lead byte announces; any other byte stands for itself.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string error_excerpt(std::string_view value) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < value.size(); ++characters) {
        if (characters == error_excerpt_characters) return std::string(value.substr(0, end)) + "\u2026";
        const std::size_t length = sequence_length(static_cast<unsigned char>(value[end]));
        std::size_t next = end + 1;
        while (next < value.size() && next < end + length && is_continuation(static_cast<unsigned char>(value[next])))
            ++next;
        end = next;
    }
    return std::string(value);
}

}  // namespace quillmark
