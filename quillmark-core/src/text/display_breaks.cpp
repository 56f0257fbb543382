/*
 * Splits overlong lines for display by recording places where an extra line break is shown, while
 * the text itself stays unchanged. The breaks are kept in ascending order of offset, each with the
 * text line it cuts, and the conversions between text and display positions are binary searches
 * over them. Each break shifts everything after it by one byte and one line. The breaks fit only
 * the text they were computed from.
 */
#include "quillmark/text/display_breaks.hpp"

#include <algorithm>
#include <cstring>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

// A line of up to `limit` bytes stays whole; a longer one is cut into pieces of about `piece`
// bytes. With limit 8 and piece 4, a ten-byte ASCII line gets breaks at 4 and 8. A piece of zero
// could not advance, so it yields no breaks.
DisplayBreaks DisplayBreaks::of(const Rope& text, std::size_t limit, std::size_t piece) {
    DisplayBreaks result;
    if (piece == 0) return result;
    // Only a long line's cuts look at its bytes; the rest of the text is read once for its line
    // breaks.
    const auto cut = [&](std::size_t start, std::size_t end, std::size_t line) {
        if (end - start <= limit) return;
        std::size_t at = start;
        while (end - at > piece) {
            std::size_t next = at + piece;
            // Back to the start of the character the cut would fall in; a piece shorter than
            // that character holds the whole character instead.
            std::size_t back = next;
            while (back > at && is_utf8_continuation(text.byte_at(back))) --back;
            if (back > at) {
                next = back;
            } else {
                while (next < end && is_utf8_continuation(text.byte_at(next))) ++next;
            }
            // Moving forward over a wide character can reach the line's end, where a break would
            // only show an empty piece.
            if (next >= end) break;
            result.breaks_.push_back({next, line});
            at = next;
        }
    };
    std::size_t line = 0;
    std::size_t line_start = 0;
    std::size_t chunk_start = 0;
    for (const std::string_view chunk : text.chunks()) {
        for (std::size_t at = 0; at < chunk.size();) {
            const void* found = std::memchr(chunk.data() + at, '\n', chunk.size() - at);
            if (found == nullptr) break;
            const auto index = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
            // `line_start` counts from the start of the text and `index` from the start of the
            // chunk, so a line that spans chunks is still measured whole.
            cut(line_start, chunk_start + index, line);
            ++line;
            line_start = chunk_start + index + 1;
            at = index + 1;
        }
        chunk_start += chunk.size();
    }
    // The last line has no line feed to trigger its cut.
    cut(line_start, text.size(), line);
    return result;
}

std::vector<std::size_t> DisplayBreaks::text_offsets() const {
    std::vector<std::size_t> offsets;
    offsets.reserve(breaks_.size());
    for (const Break& cut : breaks_) offsets.push_back(cut.offset);
    return offsets;
}

// Adds the number of breaks at or before the offset. With breaks at 4 and 8, offset 3 stays 3 and
// offset 4 becomes 5, the start of the next piece.
std::size_t DisplayBreaks::to_display(std::size_t offset) const {
    const auto after = std::ranges::upper_bound(breaks_, offset, {}, &Break::offset);
    return offset + static_cast<std::size_t>(after - breaks_.begin());
}

// Both sides of an inserted break give the same text offset: with breaks at 4 and 8, display
// positions 4 and 5 both return 4.
std::size_t DisplayBreaks::to_text(std::size_t display) const {
    // Break k's own line break stands at display position offset + k.
    std::size_t low = 0;
    std::size_t high = breaks_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (breaks_[middle].offset + middle < display) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return display - low;
}

DisplayBreaks::TextLine DisplayBreaks::text_line(std::size_t display_line) const {
    // The piece after break k is display line line + k + 1.
    std::size_t low = 0;
    std::size_t high = breaks_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (breaks_[middle].line + middle + 1 <= display_line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const bool continued = low > 0 && breaks_[low - 1].line + low == display_line;
    return {display_line - low, !continued};
}

// Counts only the breaks of earlier lines, so the result is the first display line of the text
// line.
std::size_t DisplayBreaks::display_line(std::size_t text_line) const {
    const auto before = std::ranges::lower_bound(breaks_, text_line, {}, &Break::line);
    return text_line + static_cast<std::size_t>(before - breaks_.begin());
}

void for_each_displayed_chunk(const Rope& text, const DisplayBreaks& breaks,
                              const std::function<void(std::string_view)>& f) {
    const std::vector<std::size_t> offsets = breaks.text_offsets();
    auto next = offsets.begin();
    std::size_t chunk_start = 0;
    for (std::string_view chunk : text.chunks()) {
        const std::size_t chunk_end = chunk_start + chunk.size();
        std::size_t at = chunk_start;
        // A break exactly at a chunk's end is left to the next chunk, where the test below keeps
        // an empty piece from being passed on.
        while (next != offsets.end() && *next < chunk_end) {
            if (*next > at) f(chunk.substr(at - chunk_start, *next - at));
            f("\n");
            at = *next++;
        }
        if (at < chunk_end) f(chunk.substr(at - chunk_start));
        chunk_start = chunk_end;
    }
}

std::string displayed_text(const Rope& text, const DisplayBreaks& breaks) {
    std::string shown;
    shown.reserve(text.size() + breaks.size());
    for_each_displayed_chunk(text, breaks, [&](std::string_view piece) { shown.append(piece); });
    return shown;
}

}  // namespace quillmark
