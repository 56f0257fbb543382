// The plain text of an RTF document, in one bounded pass: at most 64 open groups, 131,072
// backslash sequences and 8 MiB of output, so hostile input costs no more than the caps.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmark/clipboard/clipboard_errors.hpp"

namespace quillmark {

inline constexpr std::size_t rtf_group_depth_limit = 64;
inline constexpr std::size_t rtf_backslash_sequence_limit = 131'072;

// The UTF-8 text of the document; failures are `rtf_malformed`, `nesting_too_deep`,
// `too_many_markup_tokens` or `output_too_large`.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> rtf_to_text(std::string_view payload);

// What a rich paste does with an RTF payload: over the payload cap `too_large`, trailing zero
// bytes removed, converted, and an empty result `format_missing`.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> rtf_paste_text(std::string_view payload);

}  // namespace quillmark
