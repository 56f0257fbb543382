// The one vocabulary of clipboard command failures, with the status text each one shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmark {

// Every clipboard payload read, written or produced is capped at 8 MiB.
inline constexpr std::size_t clipboard_payload_cap = 8'388'608;

enum class ClipboardErrorKind : std::uint8_t {
    format_missing = 0,
    too_large = 1,
    malformed_binary_envelope = 2,
    binary_not_utf8 = 3,
    rich_not_utf8 = 4,
    html_metadata_malformed = 5,
    too_many_markup_tokens = 6,
    nesting_too_deep = 7,
    rtf_malformed = 8,
    output_too_large = 9,
    no_continuous_region = 10,
    several_regions = 11,
    selection_outside_document = 12,
    too_many_selections = 13,
    expanded_edit_too_large = 14,
};

// The fixed status text of a failure kind.
[[nodiscard]] std::string_view clipboard_error_kind_text(ClipboardErrorKind kind);

// What every failed clipboard read or write shows, whatever the system said.
inline constexpr std::string_view clipboard_unavailable_text = "The requested clipboard format is unavailable";

}  // namespace quillmark
