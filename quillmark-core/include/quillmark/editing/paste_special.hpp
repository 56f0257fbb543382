// The last step of every special paste, planned as an edit value: each selection region replaced
// by one text, at most 1,024 regions and 8 MiB of inserted text in all, every region on character
// boundaries inside the text. Line breaks of the pasted text become LF first, so the text keeps
// its LF-only form whatever the clipboard carried. Pure.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quillmark/clipboard/clipboard_errors.hpp"
#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

inline constexpr std::size_t paste_special_region_limit = 1'024;

// CRLF and lone CR as LF; `converted` tells whether any was found.
[[nodiscard]] std::string clipboard_text_with_lf(std::string_view text, bool& converted);

// Both offsets on character boundaries and `high` within the text (`low` <= `high`).
[[nodiscard]] bool check_clipboard_range(const TextSource& text, std::size_t low, std::size_t high);

// The edits and the selection after them: a caret ends after its inserted text, a forward region
// selects it with the caret at its end, a backward one with the caret at its start. `pasted` is
// already LF-only.
[[nodiscard]] std::expected<EditOutcome, ClipboardErrorKind> plan_paste_special(const TextSource& text,
                                                                                const Selection& selection,
                                                                                const std::string& pasted);

}  // namespace quillmark
