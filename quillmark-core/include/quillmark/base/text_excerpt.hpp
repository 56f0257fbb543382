// How error texts quote a value they refuse: a bad value may be megabytes long (a settings field,
// a command-line argument), so a message shows its first characters only and marks the cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::size_t error_excerpt_characters = 80;

// The value whole when it has at most 80 characters, else its first 80 followed by "…". Characters
// are UTF-8 sequences; each byte of an ill-formed one counts as one.
[[nodiscard]] std::string error_excerpt(std::string_view value);

}  // namespace quillmark
