// The text tests that user-defined languages share: word characters (the underscore and Unicode
// letters and digits), whole-word ranges, literal occurrences for fold keywords, and the marker
// and keyword tests of the highlighter. Positions are byte offsets into UTF-8 text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

struct UserLanguage;
struct FunctionListDefinition;

[[nodiscard]] bool is_word_char(char32_t c);
// False when the range's first character and the one before it are both word characters, or its
// last character and the one after it are.
[[nodiscard]] bool is_whole_word_at(std::string_view text, std::size_t start, std::size_t end);

using ByteRange = std::pair<std::size_t, std::size_t>;

// Occurrences left to right, overlapping unless whole word; only ASCII letters fold with ignore_case.
[[nodiscard]] std::vector<ByteRange> find_literal_occurrences(std::string_view text, std::string_view literal,
                                                              bool ignore_case, bool whole_word,
                                                              std::size_t maximum_count);

// The text from pos on begins with word (ASCII case ignored when asked) and the word ends on a
// character boundary.
[[nodiscard]] bool text_matches_at(std::string_view text, std::size_t pos, std::string_view word, bool ignore_case);
[[nodiscard]] bool word_starts_at(std::string_view text, std::size_t pos);
[[nodiscard]] bool word_ends_at(std::string_view text, std::size_t pos);
// The end of the run of word characters that starts at pos (pos itself when none).
[[nodiscard]] std::size_t udl_word_end(std::string_view text, std::size_t pos);
// The length of the longest of the markers that match at pos; 0 when none does.
[[nodiscard]] std::size_t longest_marker_at(std::span<const std::string> markers, std::string_view text,
                                            std::size_t pos, bool ignore_case);
// Bytes equal, or with the case flag, equal once both are in Unicode lower case.
[[nodiscard]] bool fold_words_equal(std::string_view a, std::string_view b, bool case_insensitive);

// Replaces the Function List of the first language named so (ASCII case ignored); false, and the
// definition dropped, when none is.
bool set_user_language_function_list(std::vector<UserLanguage>& languages, std::string_view name,
                                     FunctionListDefinition definition);

}  // namespace quillmark
