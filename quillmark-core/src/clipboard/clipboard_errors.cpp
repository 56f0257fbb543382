/*
 * Gives each kind of clipboard failure a fixed sentence. The returned views point to string
 * literals, so they stay valid for the whole run.
 */
#include "quillmark/clipboard/clipboard_errors.hpp"

namespace quillmark {

std::string_view clipboard_error_kind_text(ClipboardErrorKind kind) {
    // Without a default label, a compiler that warns about unhandled enum values can point out a
    // new kind that has no text.
    switch (kind) {
        case ClipboardErrorKind::format_missing:
            // check_pasted_binary_bytes also gives this kind for empty bytes.
            return "The clipboard does not contain the requested format";
        case ClipboardErrorKind::too_large:
            // The limit is spelled out in the text, so a change to the cap must be repeated here
            // by hand.
            return "Clipboard content exceeds the 8 MiB safety limit";
        case ClipboardErrorKind::malformed_binary_envelope:
            // decode_binary_envelope gives this one kind for a wrong header, a bad count, invalid
            // base64 or a count that does not match.
            return "The binary clipboard envelope is malformed";
        case ClipboardErrorKind::binary_not_utf8:
            return "Binary clipboard bytes are not valid UTF-8 text";
        case ClipboardErrorKind::rich_not_utf8:
            return "Rich clipboard content is not valid UTF-8";
        case ClipboardErrorKind::html_metadata_malformed:
            return "HTML clipboard metadata is malformed";
        case ClipboardErrorKind::too_many_markup_tokens:
            return "HTML clipboard content has too many markup tokens";
        case ClipboardErrorKind::nesting_too_deep:
            return "HTML clipboard nesting exceeds the safety limit";
        case ClipboardErrorKind::rtf_malformed:
            return "RTF clipboard content is malformed or unsupported";
        case ClipboardErrorKind::output_too_large:
            return "Sanitized clipboard output exceeds the 8 MiB safety limit";
        case ClipboardErrorKind::no_continuous_region:
            return "Select one continuous region for a binary copy or cut";
        case ClipboardErrorKind::several_regions:
            return "Binary copy and cut require one continuous selection";
        case ClipboardErrorKind::selection_outside_document:
            return "The clipboard selection is outside the document";
        case ClipboardErrorKind::too_many_selections:
            return "Clipboard paste has too many selections";
        case ClipboardErrorKind::expanded_edit_too_large:
            return "Expanded clipboard edit exceeds the 8 MiB transaction limit";
    }
    // Reached only by a value that matches no case, since each case returns.
    return "The requested clipboard format is unavailable";
}

}  // namespace quillmark
