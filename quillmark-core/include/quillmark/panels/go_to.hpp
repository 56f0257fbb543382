// The Go To window's rules: reading the typed number, resolving it against the document's text
// (lines 1-based, offsets 0-based bytes of the UTF-8 text), the texts of its refusals and of a
// successful jump, and the two figures the window shows. Pure functions over a rope snapshot.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/documents/text_position.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

// The input without surrounding white space as an unsigned 64-bit decimal number (one leading
// "+" allowed); else the mode's input-error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_go_to_number(std::string_view input, GoToMode mode);

// The target of the typed input in the mode, or the text of the refusal.
[[nodiscard]] std::expected<TextPosition, std::string> go_to_target(const Rope& text, GoToMode mode,
                                                                    std::string_view input);

// "Go To — line L, column C, offset O".
[[nodiscard]] std::string go_to_status_text(const TextPosition& target);

// The largest offset a jump accepts: the start of the last character (0 for an empty text).
[[nodiscard]] std::size_t largest_go_to_offset(const Rope& text);

// "You are here" and "You can't go further than"; "—" both without an active editor. The caret
// is a byte offset (the end of the editor's last selection region).
struct GoToFigures {
    std::string here;
    std::string limit;
    friend bool operator==(const GoToFigures&, const GoToFigures&) = default;
};
[[nodiscard]] GoToFigures go_to_figures(const Rope* text, std::size_t caret, GoToMode mode);

// The message line's hint when there is no error, and the footer's mode caption.
[[nodiscard]] std::string_view go_to_hint(GoToMode mode);
[[nodiscard]] std::string_view go_to_mode_caption(GoToMode mode);

}  // namespace quillmark
