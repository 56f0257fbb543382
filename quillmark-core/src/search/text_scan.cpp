#include "search/text_scan.hpp"

#include "quillmark/languages/udl_matching.hpp"

namespace quillmark::search_detail {

// Search and the user-defined-language passes share one word-character class.
bool is_word_char(char32_t code) { return quillmark::is_word_char(code); }

}  // namespace quillmark::search_detail
