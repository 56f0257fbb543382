// The HTML paste path: the fragment taken out of a clipboard payload, a pre-scan that bounds its
// tags (65,536), their length (8 KiB) and their nesting (64) before the parser sees it, and the
// sanitised markup: gumbo's tree of the fragment (parsed in a body context) walked with an
// explicit stack, 28 formatting elements kept without attributes, 12 active or embedded
// elements dropped with their content, every other element unwrapped, comments dropped, and the
// result serialised as HTML fragment text. Output capped at 8 MiB. Pure; any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/clipboard/clipboard_errors.hpp"

namespace quillmark {

inline constexpr std::size_t html_tag_limit = 65'536;
inline constexpr std::size_t html_open_element_limit = 64;
inline constexpr std::size_t html_tag_length_limit = 8'192;

// The fragment of a payload. A payload with a byte-order mark is UTF-16 and is decoded first.
// The clipboard header ("Version:…", StartFragment/EndFragment offsets) is looked for only when
// the payload starts with "Version:" (ASCII case ignored); otherwise the whole payload is the
// fragment, which is how HTML reaches the clipboard on this system.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> html_clipboard_fragment(std::string_view payload);

// `too_many_markup_tokens`, `nesting_too_deep` or `html_metadata_malformed`, or nothing.
[[nodiscard]] std::optional<ClipboardErrorKind> prescan_html_tags(std::string_view fragment);

// The sanitised markup of a (pre-scanned) UTF-8 fragment, or `output_too_large`.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> sanitize_html_fragment(std::string_view fragment);

// What a rich paste does with an HTML payload: over the payload cap `too_large`, trailing zero
// bytes removed, fragment, pre-scan, sanitising, and an empty result `format_missing`.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> html_paste_text(std::string_view payload);

}  // namespace quillmark
