/*
 * Keeps the styled spans of a text's lines in immutable blocks that several tables can share, so
 * an edit rebuilds a table without copying all of it. Spans given as offsets in the whole text are
 * cut at line ends and stored relative to their line. Line bounds are gathered first, then spans
 * are counted and placed per line, and the finished blocks go to a writer that records where each
 * one starts. Splicing, joining and blank tables go through the same writer. Span styles are
 * indices, so tables that are combined must agree on one style list.
 */
#include "quillmark/syntax/syntax_line_spans.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "quillmark/base/utf8.hpp"
#include "quillmark/syntax/document_syntax_state.hpp"

namespace quillmark {

namespace {

using Block = SyntaxLineSpans::Block;
constexpr std::size_t block_lines = SyntaxLineSpans::lines_per_block;

std::size_t line_total(const Block& block) { return block.ends.size(); }

std::span<const SyntaxLineSpan> block_line(const Block& block, std::size_t line) {
    const std::uint32_t from = line == 0 ? 0 : block.ends[line - 1];
    return std::span<const SyntaxLineSpan>(block.spans).subspan(from, block.ends[line] - from);
}

// styles() returns a reference, so a table without a list needs an empty one that outlives the
// call.
const std::vector<SyntaxTextStyle>& no_styles() {
    static const std::vector<SyntaxTextStyle> none;
    return none;
}

}  // namespace

// Appends lines to a table being built: whole blocks of another table are shared where they can
// be, other lines are copied into blocks of `lines_per_block`. A shared block keeps at least half
// that many lines, so edits never leave a table of ever smaller blocks.
struct SyntaxLineSpansWriter {
    SyntaxLineSpans table;
    // Copied lines not yet in the table. They come after all pushed blocks, so they must be
    // flushed before another block is pushed.
    Block pending;

    explicit SyntaxLineSpansWriter(std::shared_ptr<const std::vector<SyntaxTextStyle>> styles) {
        table.styles_ = std::move(styles);
    }

    // Empty blocks are never pushed from here: one would give two blocks the same first line. The
    // reset makes the moved-from block usable again.
    void flush() {
        if (pending.ends.empty()) return;
        push(std::make_shared<const Block>(std::move(pending)));
        pending = Block{};
    }
    // Reads the line count before adding to it, which makes it the block's first line. Does not
    // look at pending, so a caller that mixes this with add_line has to flush first.
    void push(std::shared_ptr<const Block> block) {
        table.first_lines_.push_back(table.line_count_);
        table.line_count_ += line_total(*block);
        table.span_count_ += block->spans.size();
        table.blocks_.push_back(std::move(block));
    }
    void add_line(std::span<const SyntaxLineSpan> spans) {
        pending.spans.insert(pending.spans.end(), spans.begin(), spans.end());
        pending.ends.push_back(static_cast<std::uint32_t>(pending.spans.size()));
        if (pending.ends.size() == block_lines) flush();
    }
    // Lines [from, to) of a block.
    void add_lines(const std::shared_ptr<const Block>& block, std::size_t from, std::size_t to) {
        if (from >= to) return;
        if (from == 0 && to == line_total(*block) && to >= block_lines / 2) {
            // Sharing needs pending to be empty. If lines_per_block were 8, 5 pending lines would
            // be flushed as a block of their own and the incoming block shared; with 3 pending, an
            // incoming block of 8 is copied instead, giving one full block and 3 lines still
            // pending.
            if (pending.ends.size() >= block_lines / 2) flush();
            if (pending.ends.empty()) {
                push(block);
                return;
            }
        }
        for (std::size_t line = from; line < to; ++line) add_line(block_line(*block, line));
    }
    // Moves the table out, so the writer is spent afterwards.
    SyntaxLineSpans finish() {
        flush();
        return std::move(table);
    }
};

std::span<const SyntaxLineSpan> SyntaxLineSpans::line(std::size_t line) const {
    if (line >= line_count_) return {};
    const auto found = std::ranges::upper_bound(first_lines_, line) - 1;
    const auto block = static_cast<std::size_t>(found - first_lines_.begin());
    return block_line(*blocks_[block], line - *found);
}

const std::vector<SyntaxTextStyle>& SyntaxLineSpans::styles() const { return styles_ ? *styles_ : no_styles(); }

std::vector<LineSpan> SyntaxLineSpans::line_list(std::size_t line) const {
    std::vector<LineSpan> list;
    for (const SyntaxLineSpan& span : this->line(line)) {
        const SyntaxTextStyle* style = style_of(span);
        list.push_back(LineSpan{span.start, span.end, style ? std::optional(*style) : std::nullopt,
                                span.has_kind ? std::optional(span.kind) : std::nullopt});
    }
    return list;
}

// Compares line by line because equal tables may be divided into blocks differently. Going through
// styles() makes a missing style list equal to an empty one.
bool operator==(const SyntaxLineSpans& a, const SyntaxLineSpans& b) {
    if (a.line_count_ != b.line_count_ || a.span_count_ != b.span_count_ || a.styles() != b.styles()) return false;
    for (std::size_t line = 0; line < a.line_count_; ++line) {
        if (!std::ranges::equal(a.line(line), b.line(line))) return false;
    }
    return true;
}

SyntaxLineSpans SyntaxLineSpans::with_lines_replaced(std::size_t first, std::size_t replaced,
                                                     const SyntaxLineSpans& lines) const {
    const LineMend mend{first, lines.size(), first, replaced};
    return with_lines_replaced(std::span(&mend, 1), lines);
}

// Mends must be ordered by previous_first, with their new lines following one another in `lines`.
// For 10 lines and two mends, 3 lines at 2 replaced by 1 and 2 lines inserted at 7, the result is
// old 0-1, new 0, old 5-6, new 1-2, old 7-9. The result keeps this table's styles, so style
// indices in `lines` must already refer to them.
SyntaxLineSpans SyntaxLineSpans::with_lines_replaced(std::span<const LineMend> mends,
                                                     const SyntaxLineSpans& lines) const {
    SyntaxLineSpansWriter writer(styles_);
    // Lines [from, to) of a table, block by block.
    const auto add = [&](const SyntaxLineSpans& table, std::size_t from, std::size_t to) {
        // A range past the end is cut to the lines there are, and an empty one adds nothing. This
        // also guarantees that a block containing `from` exists for the search below.
        to = std::min(to, table.line_count_);
        if (from >= to) return;
        const auto& starts = table.first_lines_;
        auto block = static_cast<std::size_t>(std::ranges::upper_bound(starts, from) - starts.begin()) - 1;
        for (; block < table.blocks_.size() && starts[block] < to; ++block) {
            const std::size_t start = starts[block];
            writer.add_lines(table.blocks_[block], std::max(from, start) - start,
                             std::min(to, start + line_total(*table.blocks_[block])) - start);
        }
    };
    std::size_t kept = 0;   // the next line of this table to keep
    std::size_t taken = 0;  // the next line of `lines` to put in
    for (const LineMend& mend : mends) {
        add(*this, kept, mend.previous_first);
        add(lines, taken, taken + mend.count);
        // The maximum keeps overlapping mends from moving back and adding replaced lines again.
        kept = std::max(kept, mend.previous_first + mend.previous_count);
        taken += mend.count;
    }
    add(*this, kept, line_count_);
    return writer.finish();
}

// The result takes the first table's styles; the others' style indices are copied unchanged and
// must refer to the same list.
SyntaxLineSpans SyntaxLineSpans::joined(std::span<const SyntaxLineSpans> tables) {
    SyntaxLineSpansWriter writer(tables.empty() ? nullptr : tables.front().styles_);
    for (const SyntaxLineSpans& table : tables) {
        for (const auto& block : table.blocks_) writer.add_lines(block, 0, line_total(*block));
    }
    return writer.finish();
}

SyntaxLineSpans SyntaxLineSpans::blank(std::size_t count) {
    SyntaxLineSpansWriter writer(nullptr);
    // Blank blocks are all alike: the full ones share one.
    std::shared_ptr<const Block> full;
    for (std::size_t first = 0; first < count; first += block_lines) {
        const std::size_t lines = std::min(block_lines, count - first);
        if (lines == block_lines && full) {
            writer.push(full);
            continue;
        }
        // Zero totals with no spans make each line of the block empty.
        auto block = std::make_shared<const Block>(Block{{}, std::vector<std::uint32_t>(lines, 0)});
        if (lines == block_lines) full = block;
        writer.push(std::move(block));
    }
    return writer.finish();
}

namespace {

// Offsets within a line; a line too long for them (no view can show one) keeps its first 4 GiB styled.
std::uint32_t narrow(std::size_t offset) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(offset, std::numeric_limits<std::uint32_t>::max()));
}

// The lines to split spans over: where each starts and where its text ends (before its line
// break), in order.
struct LineBounds {
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
};

// Splits spans over lines in two passes over the same pieces: the first counts each line's spans,
// the second stores them, each line's in its own slice of its block, in the order they came. The
// spans lie within the lines, mostly sorted by start.
SyntaxLineSpans split_lines(const TextSource& text, const LineBounds& bounds, std::span<const HighlightSpan> spans,
                            std::optional<std::uint16_t> default_style,
                            std::shared_ptr<const std::vector<SyntaxTextStyle>> styles) {
    const std::size_t size = text.size();
    const std::vector<std::size_t>& starts = bounds.starts;
    const std::size_t lines = starts.size();
    const auto line_of = [&](std::size_t pos) {
        const auto found = std::ranges::upper_bound(starts, pos);
        return found == starts.begin() ? 0 : static_cast<std::size_t>(found - starts.begin()) - 1;
    };
    const auto content_end = [&](std::size_t line) { return bounds.ends[line]; };
    TextCursor cursor(text);
    // A span edge inside a multi-byte character is no boundary, and the span is dropped whole. The
    // ends of the text always count as boundaries.
    const auto boundary = [&](std::size_t pos) {
        return pos == 0 || pos >= size || !is_utf8_continuation(cursor.byte_at(pos));
    };

    // 32-bit places suffice per block because they restart at 0 in each one.
    std::vector<std::uint32_t> slots(lines, 0);  // counts, then each line's next place in its block
    std::vector<std::shared_ptr<Block>> blocks;
    // Both passes must produce identical pieces, since the second writes into slices sized by the
    // first. Default pieces come first, so they precede the highlights in each line.
    const auto for_each_piece = [&](auto&& add) {
        if (default_style) {
            for (std::size_t line = 0; line < lines; ++line) {
                const std::size_t start = starts[line];
                const std::size_t end = content_end(line);
                if (start < end) add(line, SyntaxLineSpan{0, narrow(end - start), *default_style});
            }
        }
        std::size_t line = 0;
        for (const HighlightSpan& span : spans) {
            if (!(span.start < span.end && span.end <= size && boundary(span.start) && boundary(span.end))) continue;
            // Spans come sorted by start, so the line usually is the previous one or the next.
            if (line + 1 < lines && starts[line + 1] <= span.start) {
                line = line + 2 < lines && starts[line + 2] > span.start ? line + 1 : line_of(span.start);
            } else if (starts[line] > span.start) {
                line = line_of(span.start);
            }
            // The end is exclusive, so a span ending exactly where the next line starts does not
            // reach it.
            const std::size_t last_line =
                line + 1 < lines && span.end > starts[line + 1] ? std::min(line_of(span.end - 1), lines - 1) : line;
            for (std::size_t covered = line; covered <= last_line; ++covered) {
                const std::size_t line_start = starts[covered];
                const std::size_t from = std::max<std::size_t>(span.start, line_start);
                const std::size_t to = std::min<std::size_t>(span.end, content_end(covered));
                if (from < to) {
                    add(covered, SyntaxLineSpan{narrow(from - line_start), narrow(to - line_start), span.style,
                                                span.kind, true});
                }
            }
        }
    };
    for_each_piece([&](std::size_t line, const SyntaxLineSpan&) { ++slots[line]; });
    for (std::size_t first = 0; first < lines; first += block_lines) {
        auto block = std::make_shared<Block>();
        const std::size_t count = std::min(block_lines, lines - first);
        block->ends.resize(count);
        std::uint32_t total = 0;
        // Turns counts into starting places: 2, 0, 3 become places 0, 2, 2 and ends 2, 2, 5.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t n = slots[first + i];
            slots[first + i] = total;
            total += n;
            block->ends[i] = total;
        }
        block->spans.resize(total);
        blocks.push_back(std::move(block));
    }
    // Dividing by block_lines finds the block because all blocks here are full except perhaps the
    // last. Each store advances the line's place, which keeps the pieces in order.
    for_each_piece(
        [&](std::size_t line, const SyntaxLineSpan& span) { blocks[line / block_lines]->spans[slots[line]++] = span; });
    SyntaxLineSpansWriter writer(std::move(styles));
    for (auto& block : blocks) writer.push(std::move(block));
    return writer.finish();
}

// The lines that begin in [from, to) (from being a line start, to one or the text's end), added
// to `bounds`.
void add_lines_between(const TextSource& text, std::size_t from, std::size_t to, LineBounds& bounds) {
    bounds.starts.push_back(from);
    if (from < to) {
        text.for_each_chunk_from(from, [&](std::string_view piece, std::size_t offset) {
            const std::size_t length = std::min(piece.size(), to - offset);
            for (const char *at = piece.data(), *end = piece.data() + length;
                 (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) !=
                 nullptr;) {
                const std::size_t line_break = offset + static_cast<std::size_t>(at - piece.data());
                bounds.ends.push_back(line_break);
                ++at;
                // A break just before `to` starts a line outside the range, except at the text's
                // end, where it leaves a last empty line. "a\nb\n" in full gives starts 0, 2, 4,
                // but the range [0, 2) gives only 0.
                if (line_break + 1 < to || to >= text.size()) bounds.starts.push_back(line_break + 1);
            }
            return offset + piece.size() < to;
        });
    }
    // The last line had no break to end it, so it ends with the range.
    if (bounds.ends.size() < bounds.starts.size()) bounds.ends.push_back(std::min(to, text.size()));
}

}  // namespace

SplitSyntaxSpans split_syntax_spans(const TextSource& text, const SyntaxAnalysis& outcome) {
    SplitSyntaxSpans split;
    split.line_count = text.line_count();
    // Without a default style or highlights no table is built; the line count is still reported.
    if (!outcome.default_style && outcome.highlights.empty()) return split;
    LineBounds bounds;
    bounds.starts.reserve(split.line_count);
    bounds.ends.reserve(split.line_count);
    add_lines_between(text, 0, text.size(), bounds);
    auto styles = std::make_shared<std::vector<SyntaxTextStyle>>(outcome.styles);
    // Must run before the list is handed over as const below, since it is given the list to
    // change.
    const std::uint16_t default_style = intern_span_style(*styles, outcome.default_style);
    SyntaxLineSpans lines = split_lines(
        text, bounds, outcome.highlights, outcome.default_style ? std::optional(default_style) : std::nullopt,
        styles->empty() ? nullptr : std::shared_ptr<const std::vector<SyntaxTextStyle>>(std::move(styles)));
    // Spans that cover no character of a line style nothing: the lines are kept only with a piece.
    if (lines.span_count() > 0) split.lines = std::move(lines);
    return split;
}

SyntaxLineSpans split_spans_over_runs(const TextSource& text, std::span<const std::pair<std::size_t, std::size_t>> runs,
                                      std::span<const HighlightSpan> spans) {
    LineBounds bounds;
    for (const auto& [from, to] : runs) add_lines_between(text, from, to, bounds);
    return split_lines(text, bounds, spans, std::nullopt, nullptr);
}

// Line numbers of the table must match those of the text, as each span is shifted by its line's
// start. A comment over three non-empty lines yields three ranges, without the breaks between
// them.
std::vector<std::pair<std::size_t, std::size_t>> comment_and_string_ranges(const TextSource& text,
                                                                           const SyntaxLineSpans& lines) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::span<const SyntaxLineSpan> spans = lines.line(line);
        if (spans.empty()) continue;
        const std::size_t start = text.line_start(line);
        for (const SyntaxLineSpan& span : spans) {
            // Default-style pieces are stored without a kind, so has_kind is tested before kind is
            // trusted.
            if (span.has_kind && (span.kind == HighlightKind::comment || span.kind == HighlightKind::string))
                ranges.emplace_back(start + span.start, start + span.end);
        }
    }
    return ranges;
}

}  // namespace quillmark
