/*
 * Turns the positions given at launch into byte regions of a loaded text and words the status
 * message about them. Byte ranges win over a byte position, which wins over line and column, and
 * the winning form alone decides the result. Ranges are clamped to the text, while a position or
 * line that the go-to resolver rejects comes back as an error text.
 */
#include "quillmark/files/launch_positions.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"
#include "quillmark/documents/text_positions.hpp"

namespace quillmark {

namespace {

// Clamps to the text size, then steps back over continuation bytes to the first byte of a
// character. In "aé" (61 C3 A9) offset 2 becomes 1, while 3, the end, stays.
std::size_t back_to_char_start(const Rope& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && is_utf8_continuation(text.byte_at(offset))) --offset;
    return offset;
}

std::string navigation_error(const GoToError& error) {
    return "Command-line navigation: " + line_offset_error_text(error);
}

}  // namespace

std::expected<std::vector<LaunchRegion>, std::string> resolve_launch_regions(const Rope& text,
                                                                             const LaunchPositions& positions) {
    std::vector<LaunchRegion> regions;
    if (positions.byte_ranges) {
        for (const auto& [start, end] : *positions.byte_ranges) {
            // The minimum is taken in 64 bits before narrowing, so a huge value cannot wrap to a
            // small offset.
            regions.emplace_back(
                back_to_char_start(text, static_cast<std::size_t>(std::min<std::uint64_t>(start, text.size()))),
                back_to_char_start(text, static_cast<std::size_t>(std::min<std::uint64_t>(end, text.size()))));
        }
        return regions;
    }
    if (positions.byte_position) {
        auto target = resolve_go_to_target(text, GoToMode::offset, *positions.byte_position);
        if (!target) return std::unexpected(navigation_error(target.error()));
        regions.emplace_back(target->offset, target->offset);
        return regions;
    }
    if (!positions.line && !positions.column) return regions;
    auto target = resolve_go_to_target(text, GoToMode::line, positions.line.value_or(1));
    if (!target) return std::unexpected(navigation_error(target.error()));
    std::size_t offset = target->offset;
    if (positions.column) {
        const LineRange line = line_range_at(text, offset);
        // Columns start at 1 and count code points, not bytes; 0 is taken as 1. Column 3 in "éab"
        // makes two steps, over two bytes and then one, so the caret lands on byte 3.
        std::uint64_t steps = std::max<std::uint64_t>(*positions.column, 1) - 1;
        // A column past the end of the line stops at the line's end instead of failing.
        while (steps > 0 && offset < line.content_end) {
            const char byte = text.byte_at(offset);
            if (byte == '\n' || byte == '\r') break;
            ++offset;
            while (offset < line.content_end && is_utf8_continuation(text.byte_at(offset))) ++offset;
            --steps;
        }
    }
    regions.emplace_back(offset, offset);
    return regions;
}

std::string launch_regions_status(const std::vector<LaunchRegion>& regions) {
    // Only a single region gets its offsets spelled out; any other count, zero included, takes the
    // plural wording.
    if (regions.size() == 1) {
        const auto [start, end] = regions.front();
        if (start == end) return fmt::format("Placed caret at byte {} from the command line", start);
        return fmt::format("Selected bytes {}–{} from the command line", start, end);
    }
    return fmt::format("Placed {} command-line selections", regions.size());
}

}  // namespace quillmark
