// Highlight spans split into the lines of their text, as the editor view styles them: offsets
// relative to the line start, a line break never covered. The lines live in blocks of a few
// hundred that copies of a table share, so the result of an edit replaces the blocks of the lines
// it changed and nothing else, and copying a table costs a pointer a block. A table is never
// changed once built, so copies may travel between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

// A highlight span of one line as the document keeps it: offsets relative to the line start, the
// explicit style an index into its table's styles.
struct SyntaxLineSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
    std::uint16_t style = no_span_style;
    HighlightKind kind = HighlightKind::attribute;
    bool has_kind = false;  // none: a whole-line default style
    friend bool operator==(const SyntaxLineSpan&, const SyntaxLineSpan&) = default;
};

struct LineSpan;

// Either empty or one list of spans per line of its text.
class SyntaxLineSpans {
public:
    static constexpr std::size_t lines_per_block = 512;

    [[nodiscard]] std::size_t size() const { return line_count_; }
    [[nodiscard]] bool empty() const { return line_count_ == 0; }
    [[nodiscard]] std::size_t span_count() const { return span_count_; }
    [[nodiscard]] std::size_t block_count() const { return blocks_.size(); }
    // The spans of a line in order; none past the last line.
    [[nodiscard]] std::span<const SyntaxLineSpan> line(std::size_t line) const;
    [[nodiscard]] const SyntaxTextStyle* style_of(const SyntaxLineSpan& span) const {
        return styles_ && span.style < styles_->size() ? &(*styles_)[span.style] : nullptr;
    }
    [[nodiscard]] const std::vector<SyntaxTextStyle>& styles() const;
    // A line's spans as separate records, for reports and comparisons.
    [[nodiscard]] std::vector<LineSpan> line_list(std::size_t line) const;
    // The same spans on the same lines with the same styles, however the lines are blocked.
    friend bool operator==(const SyntaxLineSpans& a, const SyntaxLineSpans& b);

    // This table with the `replaced` lines from `first` on taken out and the lines of `lines` put
    // in their place; the blocks away from them are shared with this table. `lines` must refer
    // to the same styles.
    [[nodiscard]] SyntaxLineSpans with_lines_replaced(std::size_t first, std::size_t replaced,
                                                      const SyntaxLineSpans& lines) const;
    // The same for runs of lines at once, in order and apart: each mend's previous lines (of this
    // table) give way to its next `count` lines of `lines`, which holds the runs' lines in turn.
    [[nodiscard]] SyntaxLineSpans with_lines_replaced(std::span<const LineMend> mends,
                                                      const SyntaxLineSpans& lines) const;
    // A table of `count` lines without a span.
    [[nodiscard]] static SyntaxLineSpans blank(std::size_t count);
    // The lines of the tables one after another, their blocks shared; they must refer to the same
    // styles.
    [[nodiscard]] static SyntaxLineSpans joined(std::span<const SyntaxLineSpans> tables);

    struct Block {
        std::vector<SyntaxLineSpan> spans;
        std::vector<std::uint32_t> ends;  // the end of each line's spans in `spans`
    };

private:
    friend struct SyntaxLineSpansWriter;
    std::vector<std::shared_ptr<const Block>> blocks_;
    std::vector<std::size_t> first_lines_;  // the first line of each block
    std::shared_ptr<const std::vector<SyntaxTextStyle>> styles_;
    std::size_t line_count_ = 0;
    std::size_t span_count_ = 0;
};

// The highlight spans of a result split over the lines of its text (see `apply_syntax_results`).
// Pure: the syntax worker prepares it off the window thread.
struct SplitSyntaxSpans {
    SyntaxLineSpans lines;  // one list per line, or empty without spans
    std::size_t line_count = 1;
};

// The split of a whole analysis.
[[nodiscard]] SplitSyntaxSpans split_syntax_spans(const TextSource& text, const SyntaxAnalysis& outcome);

// Spans split over runs of whole lines of the text ([first, second) each, apart and in order):
// the lines of each run in turn, every span cut at its run's ends.
[[nodiscard]] SyntaxLineSpans split_spans_over_runs(const TextSource& text,
                                                    std::span<const std::pair<std::size_t, std::size_t>> runs,
                                                    std::span<const HighlightSpan> spans);

// The text's ranges of comment and string pieces, line by line and in order: the parts of the
// lines that commands which skip comments and strings step over.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> comment_and_string_ranges(const TextSource& text,
                                                                                         const SyntaxLineSpans& lines);

}  // namespace quillmark
