// Reading an open file with a bound: what callers use to refuse a file that is too large, or that
// grew since its size was read, without holding more than one byte past their limit.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace quillmark {

// Reads an open file to its end or to `cap` bytes, whichever comes first; an errno on failure.
// `size_hint` (the size fstat gave) sizes the first buffer; it is never trusted as the length.
[[nodiscard]] std::expected<std::string, int> read_at_most(int fd, std::size_t cap, std::size_t size_hint);

}  // namespace quillmark
