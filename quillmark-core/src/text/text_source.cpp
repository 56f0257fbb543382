/*
 * Gives one reading interface over text held either as a rope or as a flat string view, and builds
 * character, line and range queries on it. TextSource methods forward to the rope when there is
 * one and otherwise compute the answer from the view. TextCursor adds a cached chunk, so nearby
 * reads need no new rope lookup; its methods go through chunk_at, which may replace that chunk.
 * The free functions work in byte offsets, and several clamp or reject offsets beyond the end
 * before reading.
 */
#include "quillmark/text/text_source.hpp"

#include <cassert>
#include <cstring>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

std::size_t count_newlines(std::string_view text) { return count_byte(text, '\n'); }

}  // namespace

std::size_t TextSource::size() const {
    if (const Rope* r = rope()) return r->size();
    return std::get<std::string_view>(text_).size();
}

char TextSource::byte_at(std::size_t pos) const {
    assert(pos < size());
    if (const Rope* r = rope()) return r->byte_at(pos);
    const std::string_view text = std::get<std::string_view>(text_);
    // With assertions compiled out, a flat text still answers an offset past the end with NUL
    // rather than reading outside the view.
    return pos < text.size() ? text[pos] : '\0';
}

std::string TextSource::substr(std::size_t pos, std::size_t len) const {
    if (const Rope* r = rope()) return r->substr(pos, len);
    const std::string_view text = std::get<std::string_view>(text_);
    // string_view::substr throws when pos exceeds the size, so pos is clamped first; an overlong
    // len is cut by substr itself.
    pos = std::min(pos, text.size());
    return std::string(text.substr(pos, len));
}

std::size_t TextSource::line_of(std::size_t pos) const {
    if (const Rope* r = rope()) return r->line_of(pos);
    const std::string_view text = std::get<std::string_view>(text_);
    return count_newlines(text.substr(0, std::min(pos, text.size())));
}

std::size_t TextSource::line_start(std::size_t line) const {
    if (const Rope* r = rope()) return r->line_start(line);
    const std::string_view text = std::get<std::string_view>(text_);
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i) {
        const std::size_t lf = text.find('\n', at);
        // A line past the last one starts at the end of the text. line_at_offset depends on this
        // to find where the last line stops.
        if (lf == std::string_view::npos) return text.size();
        at = lf + 1;
    }
    return at;
}

std::size_t TextSource::line_count() const {
    if (const Rope* r = rope()) return r->line_count();
    // Text after the final LF counts as a line even when empty: "" has one line and "a\n" has two.
    return count_newlines(std::get<std::string_view>(text_)) + 1;
}

RopeChunk TextCursor::chunk_at(std::size_t pos) {
    // The first comparison guards the subtraction, which would wrap for a pos before the cached
    // chunk.
    if (pos >= chunk_.offset && pos - chunk_.offset < chunk_.text.size()) return chunk_;
    // Past the end the result is an empty chunk, and the cached one is kept for later reads.
    if (pos >= size_) return {};
    if (const Rope* rope = text_->rope()) {
        chunk_ = rope->chunk_at(pos);
    } else {
        // A flat text is a single chunk at offset 0, so once cached it serves any valid position.
        text_->for_each_chunk([&](std::string_view text) { chunk_ = {text, 0}; });
    }
    return chunk_;
}

char TextCursor::byte_at(std::size_t pos) {
    const RopeChunk chunk = chunk_at(pos);
    return chunk.text.empty() ? '\0' : chunk.text[pos - chunk.offset];
}

// pos must be below the text size: past the end chunk_at returns an empty chunk, and substr would
// throw for a nonzero pos.
Utf8Scalar TextCursor::char_at(std::size_t pos) {
    const RopeChunk chunk = chunk_at(pos);
    const std::string_view rest = chunk.text.substr(pos - chunk.offset);
    // Four bytes are the longest UTF-8 sequence, so with that many left, or in the last chunk,
    // nothing further on can matter. At offset 8 of a 10-byte chunk in a longer text, two bytes
    // remain and the slower path runs.
    if (rest.size() >= 4 || chunk.offset + chunk.text.size() == size_) return decode_utf8_at(rest, 0);
    // A character may continue in the next chunks: decode from its bytes joined.
    char bytes[4];
    const std::size_t n = std::min<std::size_t>(4, size_ - pos);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = byte_at(pos + i);
    return decode_utf8_at(std::string_view(bytes, n), 0);
}

// The view points into the chunk when the range fits there and into scratch otherwise. It is
// therefore usable only while both the text and scratch stay unchanged.
std::string_view TextCursor::range(std::size_t start, std::size_t end, std::string& scratch) {
    end = std::min(end, size_);
    if (start >= end) return {};
    const RopeChunk chunk = chunk_at(start);
    if (end - chunk.offset <= chunk.text.size()) return chunk.text.substr(start - chunk.offset, end - start);
    scratch = text_->substr(start, end - start);
    return scratch;
}

std::optional<char32_t> char_at(const TextSource& text, std::size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    return TextCursor(text).char_at(pos).value;
}

std::optional<char32_t> char_before(const TextSource& text, std::size_t pos) {
    pos = std::min(pos, text.size());
    if (pos == 0) return std::nullopt;
    // The lead byte is at most four bytes back; the sequence it starts must end exactly at pos.
    TextCursor cursor(text);
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, pos); ++back) {
        if (is_utf8_continuation(cursor.byte_at(pos - back))) continue;
        const Utf8Scalar decoded = cursor.char_at(pos - back);
        // For "é" (C3 A9) and pos 2, the lead is found at back 2 and its length is 2, so U+00E9 is
        // returned. At pos 1 the lead is at back 1 but its length is 2, giving U+FFFD.
        return decoded.well_formed && decoded.length == back ? decoded.value : U'\uFFFD';
    }
    return U'\uFFFD';
}

bool is_char_boundary(const TextSource& text, std::size_t pos) {
    // The end is answered here because byte_at must not be called with pos equal to the size.
    if (pos == 0 || pos == text.size()) return true;
    if (pos > text.size()) return false;
    return !is_utf8_continuation(text.byte_at(pos));
}

// Steps back to the start of the character holding offset; offset 2 inside a three-byte character
// at 0 gives 0. The loop ends because 0 is always a boundary.
std::size_t floor_char_boundary(const TextSource& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (!is_char_boundary(text, offset)) --offset;
    return offset;
}

bool rope_range_equals(const TextSource& text, std::size_t start, std::size_t end, std::string_view expected) {
    // The order matters: start > end is rejected before end - start could wrap.
    if (start > end || end > text.size() || end - start != expected.size()) return false;
    if (!is_char_boundary(text, start) || !is_char_boundary(text, end)) return false;
    bool equal = true;
    std::size_t compared = 0;
    text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t) {
        // A piece may run past the range, so the comparison is cut to what is still expected. Five
        // expected bytes over pieces of 3 and 8 are compared as 3, then 2.
        const std::size_t n = std::min(piece.size(), expected.size() - compared);
        if (piece.substr(0, n) != expected.substr(compared, n)) equal = false;
        compared += n;
        return equal && compared < expected.size();
    });
    return equal;
}

// Stops at the first mismatch; an empty list counts as a match.
bool all_ranges_still_match(const TextSource& text, std::span<const ExpectedRange> ranges) {
    return std::all_of(ranges.begin(), ranges.end(), [&](const ExpectedRange& range) {
        return rope_range_equals(text, range.start, range.end, range.text);
    });
}

std::size_t range_char_count(const TextSource& text, std::size_t start, std::size_t end) {
    if (start > end) std::swap(start, end);
    // A result of 0 can mean an empty range or an unusable one, so callers cannot tell them apart.
    if (end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) return 0;
    std::size_t count = 0;
    text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t offset) {
        const std::size_t n = std::min(piece.size(), end - offset);
        count += utf8_scalar_count(piece.substr(0, n));
        return offset + n < end;
    });
    return count;
}

// The returned text includes its LF. In a flat "ab\ncd", offset 1 gives start 0 and "ab\n", while
// offset 4 gives start 3 and "cd".
LineAtOffset line_at_offset(const TextSource& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t start = text.line_start(text.line_of(offset));
    const std::size_t next = text.line_start(text.line_of(offset) + 1);
    return LineAtOffset{start, text.substr(start, next - start)};
}

std::optional<LineBreak> next_line_break(const TextSource& text, std::size_t from, std::size_t to) {
    to = std::min(to, text.size());
    if (from >= to) return std::nullopt;
    // Only a LF ends a line; it is two bytes long when a CR inside the range stands before it.
    std::optional<std::size_t> lf;
    text.for_each_chunk_from(from, [&](std::string_view piece, std::size_t offset) {
        // Limiting the search to the range keeps a LF at or after to from being reported.
        const std::size_t n = std::min(piece.size(), to - offset);
        if (const void* hit = std::memchr(piece.data(), '\n', n)) {
            lf = offset + static_cast<std::size_t>(static_cast<const char*>(hit) - piece.data());
            return false;
        }
        return offset + n < to;
    });
    if (!lf) return std::nullopt;
    // In "a\r\nb" a search from 0 gives offset 1, length 2. From 2, the CR lies before the range,
    // so the result is offset 2, length 1.
    if (*lf > from && text.byte_at(*lf - 1) == '\r') return LineBreak{*lf - 1, 2};
    return LineBreak{*lf, 1};
}

std::optional<std::string> non_empty_text_or_none(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace quillmark
