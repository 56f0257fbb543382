// Where a view shows the very long lines of a text cut into pieces: line breaks of the display
// that are not in the text. The editor component lays out a whole line before it draws any of it,
// at a cost that grows with the line's bytes, so a line of megabytes would hold the window for
// seconds to minutes; its pieces are laid out one at a time instead. A text with such breaks is
// shown read-only: the text itself never holds them. Offsets are byte offsets of the text
// ("text" positions) or of the shown text with the breaks ("display" positions); lines are
// zero-based. Immutable once made; may be read from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/text/rope.hpp"

namespace quillmark {

// The component lays a line out whole again for each typed key, at a cost that grows with its
// bytes: from a key to the repaint 0.24 s on a line of 256 KiB, 0.88 s on 1 MiB and 1.9 s on 2 MiB
// of plain text, 0.17 s on a minified JSON file of 457 KB. Up to this length a key shows within
// about a second; a line longer than this (its line break not counted) is shown in pieces ...
inline constexpr std::size_t long_line_bytes = std::size_t{1} << 20;
// ... of this many bytes each, a little fewer where a piece would end inside a UTF-8 character.
inline constexpr std::size_t line_piece_bytes = std::size_t{4} << 10;

class DisplayBreaks {
public:
    DisplayBreaks() = default;

    // The breaks of the text's lines that are longer than `limit` bytes, one before each piece of
    // such a line but its first.
    [[nodiscard]] static DisplayBreaks of(const Rope& text, std::size_t limit = long_line_bytes,
                                          std::size_t piece = line_piece_bytes);

    [[nodiscard]] bool empty() const { return breaks_.empty(); }
    [[nodiscard]] std::size_t size() const { return breaks_.size(); }
    // The text offsets, ascending, before each of which the display has a line break.
    [[nodiscard]] std::vector<std::size_t> text_offsets() const;

    // A text offset shown: a break's offset is shown at the start of the piece after it.
    [[nodiscard]] std::size_t to_display(std::size_t offset) const;
    // The text offset of a display position; a break and the position after it both give the
    // offset of the byte that follows the break.
    [[nodiscard]] std::size_t to_text(std::size_t display) const;

    // The text line of a display line, and whether the display line is the first piece of it.
    struct TextLine {
        std::size_t line = 0;
        bool first_piece = true;
    };
    [[nodiscard]] TextLine text_line(std::size_t display_line) const;
    // The display line of a text line's first piece.
    [[nodiscard]] std::size_t display_line(std::size_t text_line) const;

    friend bool operator==(const DisplayBreaks&, const DisplayBreaks&) = default;

private:
    struct Break {
        std::size_t offset = 0;  // in the text
        std::size_t line = 0;    // the text line it cuts
        friend bool operator==(const Break&, const Break&) = default;
    };
    std::vector<Break> breaks_;
};

// Hands the text to `f` in pieces of bytes as the display shows it, a line break before each
// break offset, without joining the text into one string.
void for_each_displayed_chunk(const Rope& text, const DisplayBreaks& breaks,
                              const std::function<void(std::string_view)>& f);
// The same as one string (tests and small texts).
[[nodiscard]] std::string displayed_text(const Rope& text, const DisplayBreaks& breaks);

}  // namespace quillmark
