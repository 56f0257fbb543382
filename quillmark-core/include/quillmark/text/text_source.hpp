// A read-only view of text as a sequence of chunks, so core algorithms read a rope snapshot and one
// contiguous string alike, and the character and range questions asked of document text.
// Offsets are byte offsets into UTF-8 with LF line breaks. A rope source holds its own snapshot;
// a string source borrows the string, which must outlive it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quillmark/base/utf8.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

class TextSource {
public:
    // Implicit on purpose: a rope or a string is passed wherever a text source is read.
    TextSource(const Rope& rope) : text_(rope) {}
    TextSource(std::string_view text) : text_(text) {}
    TextSource(const std::string& text) : text_(std::string_view(text)) {}
    TextSource(const char* text) : text_(std::string_view(text)) {}

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The rope behind this source, or null for a contiguous string.
    [[nodiscard]] const Rope* rope() const { return std::get_if<Rope>(&text_); }

    // The byte at pos; pos must be below size().
    [[nodiscard]] char byte_at(std::size_t pos) const;
    // The bytes [pos, pos + len), clamped to the text.
    [[nodiscard]] std::string substr(std::size_t pos, std::size_t len) const;
    [[nodiscard]] std::string to_string() const { return substr(0, size()); }

    // Zero-based line of a byte offset (the LF before it) and the offset where a line starts (size()
    // past the last line). O(log n) on a rope, a scan on a string.
    [[nodiscard]] std::size_t line_of(std::size_t pos) const;
    [[nodiscard]] std::size_t line_start(std::size_t line) const;
    [[nodiscard]] std::size_t line_count() const;

    // Calls f(std::string_view) for each chunk in order.
    template <class F>
    void for_each_chunk(F&& f) const {
        if (const Rope* r = rope()) {
            r->for_each_chunk(f);
        } else if (const auto text = std::get<std::string_view>(text_); !text.empty()) {
            f(text);
        }
    }

    // Calls f(piece, offset) for the text from pos on, chunk by chunk (the first piece starting at
    // pos), until f returns false or the text ends.
    template <class F>
    void for_each_chunk_from(std::size_t pos, F&& f) const {
        if (const Rope* r = rope()) {
            for (auto it = r->chunks_from(pos).begin(); it != Rope::ChunkIterator(); ++it) {
                const std::size_t skip = pos > it.offset() ? pos - it.offset() : 0;
                if (!f((*it).substr(skip), it.offset() + skip)) return;
            }
        } else if (const auto text = std::get<std::string_view>(text_); pos < text.size()) {
            f(text.substr(pos), pos);
        }
    }

private:
    std::variant<std::string_view, Rope> text_;
};

// Reads a text source at positions that mostly move forward or stay near each other, as parsers and
// lexers do: the chunk of the last read is kept, so such a read costs O(1) and a jump O(log n) on a
// rope. Views it returns point into the source's chunks and live as long as the source.
class TextCursor {
public:
    // The source must outlive the cursor.
    explicit TextCursor(const TextSource& text) : text_(&text), size_(text.size()) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    // The chunk holding the byte at pos, and its offset; empty at or past the end.
    [[nodiscard]] RopeChunk chunk_at(std::size_t pos);
    // The byte at pos; pos must be below size().
    [[nodiscard]] char byte_at(std::size_t pos);
    // The character that begins at pos (pos < size()), decoded across chunk seams.
    [[nodiscard]] Utf8Scalar char_at(std::size_t pos);
    // The bytes [start, end), clamped to the text: a view into the chunk when they lie in one, else a
    // copy in `scratch`, which the view then points into.
    [[nodiscard]] std::string_view range(std::size_t start, std::size_t end, std::string& scratch);

private:
    const TextSource* text_;
    std::size_t size_;
    RopeChunk chunk_;
};

// The character that begins at pos; none at or past the end. Bytes that do not form a well-formed
// UTF-8 sequence there (including a position inside a character) read as U+FFFD.
[[nodiscard]] std::optional<char32_t> char_at(const TextSource& text, std::size_t pos);
// The character that ends at pos (pos clamped to the text); none at the start; U+FFFD as above.
[[nodiscard]] std::optional<char32_t> char_before(const TextSource& text, std::size_t pos);

// A boundary is the start, the end, or a byte that does not continue a UTF-8 sequence.
[[nodiscard]] bool is_char_boundary(const TextSource& text, std::size_t pos);
// The nearest character boundary at or before the offset, the offset first capped at the text length.
[[nodiscard]] std::size_t floor_char_boundary(const TextSource& text, std::size_t offset);

// True when start <= end <= size, both on character boundaries, and the bytes between equal expected.
[[nodiscard]] bool rope_range_equals(const TextSource& text, std::size_t start, std::size_t end,
                                     std::string_view expected);

// One planned edit's range and the text it expects to find there.
struct ExpectedRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view text;
};
// True when every range still holds its expected text (an empty list is true).
[[nodiscard]] bool all_ranges_still_match(const TextSource& text, std::span<const ExpectedRange> ranges);

// Number of characters between two offsets given in either order; 0 when the range is not valid.
[[nodiscard]] std::size_t range_char_count(const TextSource& text, std::size_t start, std::size_t end);

struct LineAtOffset {
    std::size_t start = 0;
    std::string text;  // its LF included when it has one
};
// The line holding the offset (capped at the text length).
[[nodiscard]] LineAtOffset line_at_offset(const TextSource& text, std::size_t offset);

struct LineBreak {
    std::size_t offset = 0;
    std::size_t length = 0;  // 1 for LF, 2 for CR LF
};
// The first LF or CR LF that starts at or after from and ends before to; a CR alone is no break.
[[nodiscard]] std::optional<LineBreak> next_line_break(const TextSource& text, std::size_t from, std::size_t to);

[[nodiscard]] std::optional<std::string> non_empty_text_or_none(std::string_view text);

// Whether two rope snapshots hold the same bytes; compared chunk against chunk, never joined.
[[nodiscard]] inline bool ropes_equal(const Rope& a, const Rope& b) { return a == b; }

}  // namespace quillmark
