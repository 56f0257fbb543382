// How many lines a match of a regular expression can reach, read off the expression's pattern: a
// small reader of the engine's syntax finds every part that matches one character, asks the
// engine whether that part can match a line break, and bounds the breaks a match can hold, with
// the parts under a repetition that may cross any number of lines gathered into an expression
// for the lines such a run can cross. Whatever the reader does not know gives no bound.
#pragma once

#include <optional>
#include <string>

#include <re2/re2.h>

#include "quillmark/search/search_query.hpp"

namespace quillmark::search_detail {

// Nothing when the pattern holds syntax the reader does not know, or the engine refuses a part.
[[nodiscard]] std::optional<MatchLineReach> regex_line_reach(const re2::RE2& regex);

// The text every match of a case-sensitive expression begins with (the literal characters that
// open the pattern, none of them repeated or optional, with no alternative beside them); empty
// when there is none.
[[nodiscard]] std::string regex_literal_prefix(const re2::RE2& regex);

}  // namespace quillmark::search_detail
