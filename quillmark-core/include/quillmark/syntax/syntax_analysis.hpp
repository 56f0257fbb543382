// Analysis of one document's whole text in a built-in language: highlight spans, fold regions and
// Function List symbols. Grammar languages go through tree-sitter with our own highlight iterator,
// Raku through its keyword lexer, Plain text and User defined yield nothing. All offsets are bytes
// into the analysed UTF-8 text; lines and columns are zero-based. A `SyntaxEngine` is used by one
// thread at a time (a syntax worker's) and keeps parsers and compiled queries between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/languages/highlight_kind.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/languages/syntax_style.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

// A span without an explicit style: every span of a grammar or the Raku lexer.
inline constexpr std::uint16_t no_span_style = 0xFFFF;

// Twelve bytes and no heap part: a large document has millions of spans. Offsets are 32-bit, as
// the parsers' are; explicit styles are few (those of a user language's style groups).
struct HighlightSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t style = no_span_style;  // explicit style: an index into the analysis's `styles`
    HighlightKind kind = HighlightKind::attribute;
    friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The index of `style` in `styles`, added when it is not there yet; `no_span_style` for none (and,
// never met in practice, for a style past the table's 65,535 entries).
[[nodiscard]] std::uint16_t intern_span_style(std::vector<SyntaxTextStyle>& styles,
                                              const std::optional<SyntaxTextStyle>& style);

// A run of whole lines that a mended analysis redid: lines [first, first + count) of the analysed
// text took the place of lines [previous_first, previous_first + previous_count) of the text the
// previous analysis was of. Every other line moved with the edits and kept its spans.
struct LineMend {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t previous_first = 0;
    std::size_t previous_count = 0;
    friend bool operator==(const LineMend&, const LineMend&) = default;
};

struct FoldRegion {
    std::size_t start_byte = 0;
    std::size_t end_byte = 0;
    std::size_t start_line = 0;
    std::size_t end_line = 0;
    friend bool operator==(const FoldRegion&, const FoldRegion&) = default;
};

enum class OutlineSymbolKind : std::uint8_t {
    function,
    method,
    class_,
    struct_,
    enum_,
    trait,
    module,
    constant,
    type,
    macro,
    table,
    element,
    selector,
    interface,
    heading,
    stage,
    section,
    target,
    property,
};
inline constexpr std::size_t outline_symbol_kind_count = 19;

// "Function", "Method"… the label the Function List shows and sorts by.
[[nodiscard]] std::string_view outline_symbol_kind_label(OutlineSymbolKind kind);

struct OutlineSymbol {
    std::string name;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    std::size_t column = 0;  // bytes from the start of the line
    OutlineSymbolKind kind = OutlineSymbolKind::function;
    friend bool operator==(const OutlineSymbol&, const OutlineSymbol&) = default;
};

struct SyntaxAnalysis {
    std::vector<HighlightSpan> highlights;
    std::vector<SyntaxTextStyle> styles;  // the explicit styles the spans refer to
    std::vector<FoldRegion> folds;        // ordered by (start_line, end_line)
    std::vector<OutlineSymbol> outline;   // ordered by (start, end)
    std::optional<SyntaxTextStyle> default_style;
    bool has_errors = false;
    LanguageId language = LanguageId::plain_text;
    // "Syntax analysis warning: …" texts, e.g. when a parse was stopped by the time bound.
    std::vector<std::string> warnings;
    // The parse ran out of time: this analysis holds nothing, and the colours shown (those of the
    // last analysis that finished, none before the first) stay.
    bool keeps_shown = false;
    // Set when this analysis mended the analysis of the text before its edits instead of redoing
    // it: the runs of lines it redid, in order (none when nothing changed). `highlights` then holds
    // only the spans of those lines, each cut at their ends; the spans of every line are in the
    // trees' split (`SyntaxTrees::split`).
    std::optional<std::vector<LineMend>> line_mends;
};

struct SyntaxAnalysisError {
    enum class Variant : std::uint8_t { query, highlight, parse, load_parser };
    Variant variant = Variant::parse;
    std::string language_name;
    std::string detail;  // the query or grammar error; empty for highlight and parse
    // "could not compile the {} highlight query: {}" and the others.
    [[nodiscard]] std::string message() const;
};

// Where the time of the last grammar analysis went (zero for phases that did not run).
struct SyntaxPhaseTimes {
    std::chrono::nanoseconds parse{};
    std::chrono::nanoseconds shown{};      // the lines handed over first
    std::chrono::nanoseconds highlight{};  // both passes for Markdown, with the inline parse
    std::chrono::nanoseconds split{};      // the spans split over lines, for trees kept
    // The walk for folds and outline entries; on a large text, what of it outlasted the
    // highlighting that ran alongside it.
    std::chrono::nanoseconds folds{};
    std::chrono::nanoseconds outline{};  // the outline entries made into the Function List's
    // The reparse of the edited tree ran out of its budget, and the text was parsed from scratch.
    bool reparse_cut = false;
};

class SyntaxEngine;
struct SplitSyntaxSpans;

// The lines the views of a text show, analysed and handed over before the rest of an analysis.
struct ShownLines {
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // inclusive, zero-based, in order
    // Receives, as soon as the text is parsed, the spans of every line: those of these lines and
    // of the lines of the edits as the whole analysis gives them, every other line's as in the
    // analysis before (none in a first analysis); and whether the parser found errors. A text
    // parsed from scratch may first send those of these lines that a parse of its start already
    // gives as the whole analysis does, every other line blank.
    std::function<void(const SplitSyntaxSpans& spans, bool has_errors)> deliver;
};

// The trees of a document's last grammar analysis, kept so that the next analysis of its edited
// text reparses only what changed. Every edit of the text they were built from must reach them
// through `edit`, in order, before they are handed to `run_syntax_analysis` again. Move-only; the
// trees are freed with the object.
class SyntaxTrees {
public:
    SyntaxTrees();
    ~SyntaxTrees();
    SyntaxTrees(SyntaxTrees&&) noexcept;
    SyntaxTrees& operator=(SyntaxTrees&&) noexcept;

    [[nodiscard]] bool empty() const;
    // The language the trees were parsed with (meaningless while empty).
    [[nodiscard]] LanguageId language() const;
    void clear();

    // Tells the trees that [start, start + removed) of `before`, the text they now describe, was
    // replaced by `inserted`.
    void edit(const Rope& before, std::size_t start, std::size_t removed, std::string_view inserted);

    // The highlight spans of the last analysis that built these trees, split over the lines of its
    // text; none while empty.
    [[nodiscard]] const SplitSyntaxSpans* split() const;

    struct Trees;

private:
    std::unique_ptr<Trees> trees_;
    friend class SyntaxEngine;
    friend std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine&, LanguageId,
                                                                                  const TextSource&, SyntaxTrees&,
                                                                                  const ShownLines*);
};

class SyntaxEngine {
public:
    // Parses longer than this stop with a warning instead of holding the worker.
    static constexpr std::chrono::milliseconds default_parse_time_limit{10'000};

    // Parse deadlines are read from `clock`, which must outlive the engine.
    explicit SyntaxEngine(const Clock& clock = system_clock());
    ~SyntaxEngine();
    SyntaxEngine(const SyntaxEngine&) = delete;
    SyntaxEngine& operator=(const SyntaxEngine&) = delete;

    void set_parse_time_limit(std::chrono::milliseconds limit);
    // A reparse of an edited tree may take as many parser steps (a step is some hundred parser
    // operations, between two calls of the pause point) as its text has bytes per
    // `bytes_per_step`, and at least `least_steps`; past that it stops and the text is parsed from
    // scratch instead. An edit can make a grammar's reparse cost far more than a parse from
    // scratch (a comment opener in a large XML text); by default the budget is about a quarter of
    // what a parse from scratch takes (one step per 90 to 120 bytes).
    static constexpr std::size_t default_reparse_bytes_per_step = 400;
    static constexpr std::size_t default_reparse_least_steps = 2'000;
    void set_reparse_budget(std::size_t least_steps, std::size_t bytes_per_step);
    // A stop request ends a running parse at once, as its time limit would.
    void set_stop_token(std::stop_token stop);
    // Called on the analysing thread between bounded steps of an analysis (every few hundred
    // parser operations, and between its passes), where the analysis may wait while other work
    // runs; the time spent inside does not count against the parse time limit.
    void set_pause_point(std::function<void()> pause);

    // Highlighting at least `from_bytes` of text is shared out among `most` threads, each taking a
    // piece of whole lines; the spans are those of one pass. By default the processors the process
    // may use, up to eight and when there are at least three, share a mebibyte or more, and any
    // text whose tree is large for its size (full of syntax errors) from some 32,000 nodes on.
    static constexpr std::size_t default_highlight_piece_bytes = std::size_t{1} << 20;
    static constexpr unsigned default_most_highlight_pieces = 8;
    void set_highlight_pieces(std::size_t from_bytes, unsigned most);

    // Whether a compiled configuration for the language is cached (for tests and diagnostics).
    [[nodiscard]] bool has_cached_configuration(LanguageId language) const;

    [[nodiscard]] const SyntaxPhaseTimes& last_phase_times() const;

    // Frees the trees on a thread of its own: the trees of a large text take a good part of a
    // reparse to free, and nothing waits for them. The engine's next release, or its end, waits.
    void release(SyntaxTrees trees);

    struct State;

private:
    std::unique_ptr<State> state_;
    friend std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine&, LanguageId,
                                                                                  const TextSource&, SyntaxTrees&,
                                                                                  const ShownLines*);
};

// The whole text as UTF-8 with LF line ends: a contiguous string, or a rope snapshot, which the
// parsers read chunk by chunk; only the texts of names and other small ranges are copied.
[[nodiscard]] std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine& engine,
                                                                                     LanguageId language,
                                                                                     const TextSource& text);

// The same analysis, reparsing from `trees` when they hold a parse in the same language (edited to
// match `text`); afterwards they hold this parse and its spans split over lines, or nothing when it
// stopped or failed or the language is Markdown or has no grammar. Where a reparse recovers from
// syntax errors it reads the text afresh, as a parse from scratch does, and builds the same tree.
// The analysis then mends the one of the text the trees were parsed from only where the edits and
// the reparse changed something, with the captures that changed with them (see `line_mends`):
// highlights, folds and outline equal those of an analysis from scratch, the highlights line for
// line.
// With `shown`, the lines it names go out first (see `ShownLines`).
[[nodiscard]] std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine& engine,
                                                                                     LanguageId language,
                                                                                     const TextSource& text,
                                                                                     SyntaxTrees& trees,
                                                                                     const ShownLines* shown = nullptr);

}  // namespace quillmark
