#include "quillmark/syntax/syntax_analysis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <tuple>

#include "quillmark/base/utf8.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/concurrency/processors.hpp"
#include "quillmark/syntax/raku_syntax.hpp"
#include "quillmark/syntax/syntax_line_spans.hpp"
#include "syntax/edit_regions.hpp"
#include "syntax/grammar_table.hpp"
#include "syntax/highlighter.hpp"
#include "syntax/recovery_spans.hpp"
#include "syntax/tree_passes.hpp"

// Where a reparsed tree differs from the edited tree it came from, as pairs of byte offsets, in
// memory freed with free() (third_party/grammars/subtree_identity.c).
extern "C" uint32_t* quillmark_ts_changed_spans(const TSTree* old_tree, const TSTree* new_tree, uint32_t* count);
// Whether a reparsed tree holds the nodes of the edited tree it came from, each of the same kind,
// alias and fields over the same bytes in the same nesting, the leaves' text aside (same file).
extern "C" bool quillmark_ts_same_shape(const TSTree* old_tree, const TSTree* new_tree);

namespace quillmark {

using syntax_detail::HighlightConfiguration;

std::string SyntaxAnalysisError::message() const {
    switch (variant) {
        case Variant::query:
            return fmt::format("could not compile the {} highlight query: {}", language_name, detail);
        case Variant::highlight:
            return fmt::format("could not highlight {} source", language_name);
        case Variant::parse:
            return fmt::format("could not parse {} source", language_name);
        case Variant::load_parser:
            return fmt::format("could not load the {} parser: {}", language_name, detail);
    }
    return {};
}

std::uint16_t intern_span_style(std::vector<SyntaxTextStyle>& styles, const std::optional<SyntaxTextStyle>& style) {
    if (!style) return no_span_style;
    // A language has a few dozen styles at most, and runs of spans share one: the newest is tried first.
    for (std::size_t i = styles.size(); i-- > 0;) {
        if (styles[i] == *style) return static_cast<std::uint16_t>(i);
    }
    if (styles.size() >= no_span_style) return no_span_style;
    styles.push_back(*style);
    return static_cast<std::uint16_t>(styles.size() - 1);
}

namespace {

// On two processors the pieces gained the highlighting a tenth to a fifth but lost it again to the
// walk for folds and outline that runs alongside: the whole analysis took as long or longer.
unsigned default_highlight_pieces() {
    const unsigned usable = usable_processors();
    return usable >= 3 ? std::min(SyntaxEngine::default_most_highlight_pieces, usable) : 1;
}

}  // namespace

struct SyntaxEngine::State {
    struct ParserDeleter {
        void operator()(TSParser* parser) const { ts_parser_delete(parser); }
    };
    struct CursorDeleter {
        void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
    };
    std::unique_ptr<TSParser, ParserDeleter> highlighter{ts_parser_new()};
    std::unique_ptr<TSQueryCursor, CursorDeleter> cursor{ts_query_cursor_new()};
    std::map<LanguageId, std::shared_ptr<const HighlightConfiguration>> configurations;
    std::shared_ptr<const HighlightConfiguration> markdown_inline;
    std::chrono::milliseconds parse_time_limit = SyntaxEngine::default_parse_time_limit;
    std::size_t reparse_least_steps = SyntaxEngine::default_reparse_least_steps;
    std::size_t reparse_bytes_per_step = SyntaxEngine::default_reparse_bytes_per_step;
    SyntaxPhaseTimes phase_times;
    const Clock* clock = nullptr;
    std::stop_token stop;
    std::function<void()> pause;
    std::size_t piece_bytes = SyntaxEngine::default_highlight_piece_bytes;
    unsigned most_pieces = default_highlight_pieces();
    // The thread freeing the trees a large text's analysis replaced, if one ran.
    std::optional<std::jthread> release;
};

SyntaxEngine::SyntaxEngine(const Clock& clock) : state_(std::make_unique<State>()) { state_->clock = &clock; }
SyntaxEngine::~SyntaxEngine() = default;
void SyntaxEngine::set_parse_time_limit(std::chrono::milliseconds limit) { state_->parse_time_limit = limit; }
void SyntaxEngine::set_reparse_budget(std::size_t least_steps, std::size_t bytes_per_step) {
    state_->reparse_least_steps = least_steps;
    state_->reparse_bytes_per_step = std::max<std::size_t>(1, bytes_per_step);
}
void SyntaxEngine::set_stop_token(std::stop_token stop) { state_->stop = std::move(stop); }
void SyntaxEngine::set_pause_point(std::function<void()> pause) { state_->pause = std::move(pause); }
void SyntaxEngine::set_highlight_pieces(std::size_t from_bytes, unsigned most) {
    state_->piece_bytes = from_bytes;
    state_->most_pieces = most;
}
const SyntaxPhaseTimes& SyntaxEngine::last_phase_times() const { return state_->phase_times; }

bool SyntaxEngine::has_cached_configuration(LanguageId language) const {
    return state_->configurations.contains(language);
}

namespace {

struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

TSPoint point_at(const Rope& text, std::size_t pos) {
    const std::size_t line = text.line_of(pos);
    return TSPoint{static_cast<uint32_t>(line), static_cast<uint32_t>(pos - text.line_start(line))};
}

// Where `inserted`, placed at `from`, ends.
TSPoint point_after(TSPoint from, std::string_view inserted) {
    const auto rows = static_cast<uint32_t>(std::ranges::count(inserted, '\n'));
    if (rows == 0) return TSPoint{from.row, from.column + static_cast<uint32_t>(inserted.size())};
    return TSPoint{from.row + rows, static_cast<uint32_t>(inserted.size() - inserted.rfind('\n') - 1)};
}

}  // namespace

struct SyntaxTrees::Trees {
    TreePtr main;
    LanguageId language = LanguageId::plain_text;
    // The analysis of the parsed text, mended instead of redone after edits (none for languages
    // that are never mended).
    struct Results {
        SplitSyntaxSpans split;
        std::vector<FoldRegion> folds;
        std::vector<syntax_detail::OutlineEntry> outline;
    };
    std::optional<Results> results;
    // The edits since the parse.
    syntax_detail::EditRegions edits;
    // While the edits are this few, the reparse reads each one's lines afresh (a hint only).
    static constexpr std::size_t most_edit_spans = 16;
    // Where error recovery ran in the tree (see `recovery_spans`), moved with the edits.
    std::vector<std::pair<std::size_t, std::size_t>> error_spans;
    // Whether an edit since the parse removed or inserted a line break.
    bool line_breaks_edited = false;
};

SyntaxTrees::SyntaxTrees() = default;
SyntaxTrees::~SyntaxTrees() = default;
SyntaxTrees::SyntaxTrees(SyntaxTrees&&) noexcept = default;
SyntaxTrees& SyntaxTrees::operator=(SyntaxTrees&&) noexcept = default;
bool SyntaxTrees::empty() const { return !trees_ || !trees_->main; }
LanguageId SyntaxTrees::language() const { return trees_ ? trees_->language : LanguageId::plain_text; }
void SyntaxTrees::clear() { trees_.reset(); }

const SplitSyntaxSpans* SyntaxTrees::split() const {
    return empty() || !trees_->results ? nullptr : &trees_->results->split;
}

void SyntaxTrees::edit(const Rope& before, std::size_t start, std::size_t removed, std::string_view inserted) {
    if (empty()) return;
    TSInputEdit change{};
    change.start_byte = static_cast<uint32_t>(start);
    change.old_end_byte = static_cast<uint32_t>(start + removed);
    change.new_end_byte = static_cast<uint32_t>(start + inserted.size());
    change.start_point = point_at(before, start);
    change.old_end_point = point_at(before, start + removed);
    change.new_end_point = point_after(change.start_point, inserted);
    ts_tree_edit(trees_->main.get(), &change);

    Trees& t = *trees_;
    if (change.old_end_point.row != change.start_point.row || change.new_end_point.row != change.start_point.row)
        t.line_breaks_edited = true;
    const std::size_t removed_end = start + removed;
    const std::size_t inserted_end = start + inserted.size();
    // A position after the edit moves with it; one inside the removed text becomes `inside`.
    const auto moved = [&](std::size_t pos, std::size_t inside) {
        if (pos <= start) return pos;
        return pos >= removed_end ? pos - removed + inserted.size() : inside;
    };
    for (auto& [error_start, error_end] : t.error_spans) {
        error_start = moved(error_start, start);
        error_end = moved(error_end, inserted_end);
    }
    t.edits.add(
        start, removed, inserted.size(),
        static_cast<std::ptrdiff_t>(change.new_end_point.row) - static_cast<std::ptrdiff_t>(change.old_end_point.row));
}

namespace {

// Hands tree-sitter the text chunk by chunk, as it asks for it, never joined. Tree-sitter decodes a
// character only within one piece, so a character that a chunk seam cuts goes out in a small
// buffer of its own with the bytes after it.
struct TextReader {
    explicit TextReader(const TextSource& text) : cursor(text) {}
    TextCursor cursor;
    std::array<char, 4> joined{};
};

const char* read_text(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
    auto& reader = *static_cast<TextReader*>(payload);
    const RopeChunk chunk = reader.cursor.chunk_at(byte_index);
    if (chunk.text.empty()) {
        *bytes_read = 0;
        return "";
    }
    std::string_view piece = chunk.text.substr(byte_index - chunk.offset);
    if (chunk.offset + chunk.text.size() < reader.cursor.size()) {
        const std::size_t cut = utf8_incomplete_tail(piece);
        if (cut < piece.size()) {
            piece.remove_suffix(cut);
        } else {
            const std::size_t n = std::min(reader.joined.size(), reader.cursor.size() - byte_index);
            for (std::size_t i = 0; i < n; ++i) reader.joined[i] = reader.cursor.byte_at(byte_index + i);
            piece = std::string_view(reader.joined.data(), n);
        }
    }
    *bytes_read = static_cast<uint32_t>(piece.size());
    return piece.data();
}

// A parse ends at its time limit, and at once when its worker is told to stop. The time it spends
// paused is added to the limit: the limit bounds the parse's own work. A reparse also ends when
// it has taken the steps of its budget.
struct Deadline {
    const Clock& clock;
    Instant at;
    const std::stop_token& stop;
    const std::function<void()>& pause;
    bool expired = false;
    std::optional<std::size_t> steps_left;
    bool budget_spent = false;
};

bool past_deadline(TSParseState* state) {
    auto* deadline = static_cast<Deadline*>(state->payload);
    if (deadline->pause) {
        const Instant before = deadline->clock.now();
        deadline->pause();
        deadline->at += deadline->clock.now() - before;
    }
    if (deadline->stop.stop_requested() || deadline->clock.now() >= deadline->at) deadline->expired = true;
    if (deadline->steps_left && (*deadline->steps_left)-- == 0) deadline->budget_spent = true;
    return deadline->expired || deadline->budget_spent;
}

enum class ParseOutcome { parsed, timed_out, failed };

using ByteSpan = std::pair<std::size_t, std::size_t>;

using syntax_detail::joined_runs;

// Spans in order, apart: `add` joins those that meet.
struct ByteSpans {
    std::vector<ByteSpan> spans;

    void add(ByteSpan span) {
        const auto first =
            std::ranges::partition_point(spans, [&](const ByteSpan& s) { return s.second < span.first; });
        auto last = first;
        for (; last != spans.end() && last->first <= span.second; ++last)
            span = {std::min(span.first, last->first), std::max(span.second, last->second)};
        spans.insert(spans.erase(first, last), span);
    }
    // As `add` of each, in one sort: a broken text has thousands, and each `add` moves the spans
    // after it.
    void add_all(std::vector<ByteSpan> more) {
        more.insert(more.end(), spans.begin(), spans.end());
        spans = joined_runs(std::move(more));
    }
    [[nodiscard]] bool covers(ByteSpan span) const {
        const auto it = std::ranges::partition_point(spans, [&](const ByteSpan& s) { return s.second < span.second; });
        return it != spans.end() && it->first <= span.first;
    }
};

// The lines that hold [start, end), with `margin` lines more on either side, but no further than
// a few kilobytes from the span: a minified text is one long line.
ByteSpan lines_holding(TextCursor& reader, ByteSpan span, int margin) {
    constexpr std::size_t reach = 4096;
    const std::size_t size = reader.size();
    std::size_t from = std::min(span.first, size);
    const std::size_t lowest = from > reach ? from - reach : 0;
    for (int line = 0; line <= margin && from > lowest; ++line) {
        if (line > 0) --from;
        while (from > lowest && reader.byte_at(from - 1) != '\n') --from;
    }
    std::size_t to = std::min(std::max(span.second, span.first), size);
    const std::size_t highest = std::min(size, to + reach);
    for (int line = 0; line <= margin && to < highest; ++line) {
        while (to < highest && reader.byte_at(to) != '\n') ++to;
        if (to < highest) ++to;
    }
    return {from, to};
}

// Where the structure of a tree differs from that of the edited tree it was reparsed from: every
// node of either that the other does not hold at the same place (see subtree_identity.c). This
// covers the changed ranges tree-sitter gives, and the nodes it takes as alike without sharing them.
std::vector<ByteSpan> changed_spans(const TSTree* old, const TSTree* tree) {
    uint32_t count = 0;
    uint32_t* found = quillmark_ts_changed_spans(old, tree, &count);
    std::vector<ByteSpan> spans;
    spans.reserve(count);
    for (uint32_t i = 0; i < count; ++i) spans.emplace_back(found[2 * i], found[2 * i + 1]);
    std::free(found);
    return joined_runs(std::move(spans));
}

TSPoint point_of(const TextSource& text, std::size_t pos) {
    const std::size_t line = text.line_of(pos);
    return TSPoint{static_cast<uint32_t>(line), static_cast<uint32_t>(pos - text.line_start(line))};
}

// What a parse found besides its tree: where error recovery ran, and for a reparse, where the
// structure changed, when it had to know (else it is found when asked: it costs much of a reparse
// on a large tree, and the lines a view shows go out before it is needed).
struct ParseFindings {
    std::vector<ByteSpan> errors;
    std::optional<std::vector<ByteSpan>> changed;
    bool reparse_cut = false;
};

// Error recovery can settle differently where a reparse takes a token from a reused node of the old
// tree than where a parse from scratch reads it from the text. So where recovery ran in a reparse,
// the tokens must have been read afresh: the old tree is told that those spans changed, which
// makes the reparse read them from the text. The lines of the edits and the spans of the old
// tree's errors are read afresh from the start; an error found outside what was read afresh widens
// it for another reparse. A reparse whose errors all lie within what it read afresh builds the tree
// of a parse from scratch; failing that after a few tries, the text is parsed from scratch.
// An error of the new tree lies where the structure changed, where the old tree had one, or in
// the edited text, so only there is it looked for: a walk over a big tree costs as much as the
// reparse.
constexpr int most_reparses = 3;

// A large text: from this size on, a mend walks the tree for folds and outline alongside its
// highlighting, and the trees an analysis replaced are freed, on threads of their own.
constexpr std::size_t structure_thread_bytes = std::size_t{1} << 20;
// A large tree: from this many nodes on, a whole analysis walks it for folds and outline on a
// thread of its own, and highlights it in pieces side by side, as it does a large text; the work
// costs far more than the threads. A text full of syntax errors holds several times as many
// nodes per byte as a sound one (136 KB of broken TOML some 62,000; its highlighting took about
// half as long as its parse, the walk a fifth).
constexpr std::size_t large_tree_nodes = std::size_t{1} << 15;

ParseOutcome parse(TSParser* parser, const SyntaxTrees::Trees* old, const TextSource& text,
                   const SyntaxEngine::State& state, TreePtr& tree, ParseFindings& findings) {
    TextReader reader(text);
    TSInput input{&reader, read_text, TSInputEncodingUTF8, nullptr};
    Deadline deadline{*state.clock, state.clock->now() + state.parse_time_limit, state.stop, state.pause};
    TSParseOptions options{&deadline, past_deadline};
    const auto from_scratch = [&] {
        deadline.steps_left.reset();
        deadline.budget_spent = false;
        tree.reset(ts_parser_parse_with_options(parser, nullptr, input, options));
        if (!tree) {
            ts_parser_reset(parser);
            return deadline.expired ? ParseOutcome::timed_out : ParseOutcome::failed;
        }
        findings.errors = syntax_detail::recovery_spans(tree.get());
        findings.changed.reset();
        return ParseOutcome::parsed;
    };
    if (!old) return from_scratch();
    TextCursor cursor(text);
    ByteSpans afresh;
    std::vector<ByteSpan> first_read;
    if (old->edits.regions().size() <= SyntaxTrees::Trees::most_edit_spans) {
        for (const auto& region : old->edits.regions())
            first_read.push_back(lines_holding(cursor, {region.start, region.end}, 0));
    }
    for (const ByteSpan& span : old->error_spans) first_read.push_back(lines_holding(cursor, span, 0));
    afresh.add_all(std::move(first_read));
    // Where the errors spread over most of the text, the reparse reads it afresh nearly whole, and
    // often twice as recovery settles: a parse from scratch costs that once.
    std::size_t afresh_bytes = 0;
    for (const auto& [start, end] : afresh.spans) afresh_bytes += end - start;
    if (2 * afresh_bytes >= text.size()) return from_scratch();
    // The reparses share one budget; a grammar that cannot settle the edit within it gets the text
    // parsed from scratch, in its remaining time, rather than holding the last colours until the
    // time limit takes them.
    deadline.steps_left = std::max(state.reparse_least_steps, text.size() / state.reparse_bytes_per_step);
    for (int reparse = 0; reparse < most_reparses; ++reparse) {
        TreePtr marked(ts_tree_copy(old->main.get()));
        for (const auto& [start, end] : afresh.spans) {
            const TSPoint from = point_of(text, start);
            const TSPoint to = point_of(text, end);
            const TSInputEdit unchanged{
                static_cast<uint32_t>(start), static_cast<uint32_t>(end), static_cast<uint32_t>(end), from, to, to};
            ts_tree_edit(marked.get(), &unchanged);
        }
        tree.reset(ts_parser_parse_with_options(parser, marked.get(), input, options));
        if (!tree) {
            ts_parser_reset(parser);
            if (deadline.budget_spent && !deadline.expired) {
                findings.reparse_cut = true;
                return from_scratch();
            }
            return deadline.expired ? ParseOutcome::timed_out : ParseOutcome::failed;
        }
        findings.changed.reset();
        findings.errors.clear();
        if (!ts_node_has_error(ts_tree_root_node(tree.get()))) return ParseOutcome::parsed;
        findings.changed = changed_spans(old->main.get(), tree.get());
        ByteSpans suspects = afresh;
        std::vector<ByteSpan> more = *findings.changed;
        more.insert(more.end(), old->error_spans.begin(), old->error_spans.end());
        for (const auto& region : old->edits.regions()) more.emplace_back(region.start, region.end);
        suspects.add_all(std::move(more));
        findings.errors = syntax_detail::recovery_spans(tree.get(), &suspects.spans);
        bool settled = true;
        for (const ByteSpan& span : findings.errors) {
            if (afresh.covers(span)) continue;
            settled = false;
            afresh.add(lines_holding(cursor, span, 1));
        }
        if (settled) return ParseOutcome::parsed;
    }
    return from_scratch();
}

// An edited text keeps the highlighting it had.
std::string timeout_warning(std::string_view language_name, std::chrono::milliseconds limit, bool edited = false) {
    return fmt::format("Syntax analysis warning: {} parsing stopped after {} ms; {}", language_name, limit.count(),
                       edited ? "the last highlighting stays" : "the document is shown without highlighting");
}

SyntaxAnalysisError error(SyntaxAnalysisError::Variant variant, std::string_view name, std::string detail = {}) {
    return SyntaxAnalysisError{variant, std::string(name), std::move(detail)};
}

using Results = SyntaxTrees::Trees::Results;

// Frees the trees on a thread of their own, after the engine's last release has ended (on this
// thread when none could be started); the engine's next release, or its end, waits for it.
void release_on_thread(SyntaxEngine::State& state, std::unique_ptr<SyntaxTrees::Trees> trees) {
    // Whichever copies of the box the thread's body leaves, the trees go with the thread.
    auto box = std::make_shared<std::unique_ptr<SyntaxTrees::Trees>>(std::move(trees));
    state.release.reset();
    auto started = spawn_named_worker("quillmark-free", [box](std::stop_token) {
        const std::unique_ptr<SyntaxTrees::Trees> doomed = std::move(*box);
    });
    if (started) state.release = std::move(*started);
}

}  // namespace

// Defined where the trees are a complete type: the handed-over box is destroyed here.
void SyntaxEngine::release(SyntaxTrees trees) {
    if (!trees.empty()) release_on_thread(*state_, std::move(trees.trees_));
}

namespace {

// Hands a large text's old trees, once an analysis is done with them, to a thread that frees them:
// releasing a tree of millions of nodes costs a good part of a reparse, and nothing waits for it.
// The engine's next release (or its end) waits for this one. The trees of a mend of a few edits,
// which share nearly all their nodes with the new ones, are freed on the analysis's own thread
// (`on_thread` false): the next parse, beside the freeing of nodes it shares in the allocator it
// takes its nodes from, took about half as long again (an edit at the top of 10 MiB of C), and
// after it runs as fast as from a fresh tree.
struct ReleaseLater {
    SyntaxEngine::State& state;
    std::unique_ptr<SyntaxTrees::Trees>& trees;
    std::size_t text_size;
    bool on_thread = true;
    ReleaseLater(SyntaxEngine::State& state, std::unique_ptr<SyntaxTrees::Trees>& trees, std::size_t text_size)
        : state(state), trees(trees), text_size(text_size) {}
    ReleaseLater(const ReleaseLater&) = delete;
    ReleaseLater& operator=(const ReleaseLater&) = delete;
    ~ReleaseLater() {
        if (!trees || text_size < structure_thread_bytes || !on_thread) return;
        release_on_thread(state, std::move(trees));
    }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whole lines around [start, end), grown over the blank text on either side: a node can grow or
// shrink over white space without the characters there changing their place in the tree.
std::pair<std::size_t, std::size_t> lines_around(const TextSource& text, std::size_t start, std::size_t end) {
    TextCursor reader(text);
    const std::size_t size = text.size();
    std::size_t from = std::min(start, size);
    while (from > 0 && is_blank(reader.byte_at(from - 1))) --from;
    while (from > 0 && reader.byte_at(from - 1) != '\n') --from;
    std::size_t to = std::min(std::max(end, start), size);
    while (to < size && is_blank(reader.byte_at(to))) ++to;
    while (to < size && reader.byte_at(to) != '\n') ++to;
    return {from, std::min(to + 1, size)};
}

// Runs joined with those less than a few lines' worth of bytes after them.
std::vector<ByteSpan> coalesced_runs(std::vector<ByteSpan> runs) {
    constexpr std::size_t gap = 1024;
    std::vector<ByteSpan> joined;
    joined.reserve(runs.size());
    for (const ByteSpan& run : runs) {
        if (!joined.empty() && run.first <= joined.back().second + gap) {
            joined.back().second = std::max(joined.back().second, run.second);
        } else {
            joined.push_back(run);
        }
    }
    return joined;
}

// The bytes the runs take in all, of a text of `size` bytes (a run may end at `whole_text`).
std::size_t run_bytes(std::span<const ByteSpan> runs, std::size_t size = syntax_detail::whole_text) {
    std::size_t total = 0;
    for (const auto& [from, to] : runs) total += std::min(to, size) - std::min(from, size);
    return total;
}

// Whether `total` bytes of runs are worked in pieces side by side.
bool in_pieces(const SyntaxEngine::State& state, std::size_t total) {
    return state.most_pieces >= 2 && total >= state.piece_bytes;
}

// Whether runs of `total` bytes of the text hold a large tree's worth of nodes (taking their share
// of the nodes as their share of the bytes), worked in pieces side by side.
bool in_pieces_by_nodes(const SyntaxEngine::State& state, const TSTree* tree, std::size_t text_size,
                        std::size_t total) {
    if (state.most_pieces < 2 || text_size == 0) return false;
    const auto nodes = static_cast<double>(ts_node_descendant_count(ts_tree_root_node(tree)));
    return nodes * static_cast<double>(total) / static_cast<double>(text_size) >= static_cast<double>(large_tree_nodes);
}

// Whether [start, end] lies within one of the runs.
bool within_runs(const std::vector<ByteSpan>& runs, std::size_t start, std::size_t end) {
    const auto run = std::ranges::partition_point(runs, [&](const ByteSpan& r) { return r.second < end; });
    return run != runs.end() && run->first <= start;
}

// Whether [start, end] meets one of the runs (touching counts, as for nodes).
bool meets_runs(const std::vector<ByteSpan>& runs, std::size_t start, std::size_t end) {
    const auto run = std::ranges::partition_point(runs, [&](const ByteSpan& r) { return r.second < start; });
    return run != runs.end() && run->first <= end;
}

// The start of the line holding pos, and the start of the line after the one holding end - 1.
std::pair<std::size_t, std::size_t> whole_lines(TextCursor& reader, std::size_t pos, std::size_t end) {
    const std::size_t size = reader.size();
    pos = std::min(pos, size);
    while (pos > 0 && reader.byte_at(pos - 1) != '\n') --pos;
    end = std::min(std::max(end, pos), size);
    while (end > pos && end < size && reader.byte_at(end - 1) != '\n') ++end;
    return {pos, end};
}

// A capture of a match as two trees are compared by it.
struct CaptureKey {
    uint32_t pattern = 0;
    uint32_t capture = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    TSSymbol symbol = 0;
    friend auto operator<=>(const CaptureKey&, const CaptureKey&) = default;
};

// The captures of matches that meet [from, to) whose nodes reach out of the runs.
void captures_reaching_out(const HighlightConfiguration& config, const TSTree* tree, TSQueryCursor* cursor,
                           const ByteSpan& run, const std::vector<ByteSpan>& runs, std::vector<CaptureKey>& keys) {
    syntax_detail::for_each_match(config, tree, cursor, run.first, run.second, [&](const TSQueryMatch& match) {
        for (const TSQueryCapture& capture : std::span(match.captures, match.capture_count)) {
            const uint32_t start = ts_node_start_byte(capture.node);
            const uint32_t end = ts_node_end_byte(capture.node);
            if (!within_runs(runs, start, end))
                keys.push_back({match.pattern_index, capture.index, start, end, ts_node_symbol(capture.node)});
        }
    });
}

// The runs of whole lines to redo: those around the edits and the changed structure, and, as long
// as more turn up, those of captures outside them whose matches, met in the `pending` runs, changed
// with them. A capture that both trees' matches make alike (same pattern, node, kind of node, no
// text predicate) keeps its highlight. Past a few rounds the whole text is redone.
std::vector<ByteSpan> runs_to_redo(const HighlightConfiguration& config, TSQueryCursor* cursor, const TextSource& text,
                                   const TSTree* tree, const TSTree* old_tree, std::vector<ByteSpan> runs,
                                   std::vector<ByteSpan> pending) {
    constexpr int most_rounds = 8;
    TextCursor reader(text);
    // Nearby pending runs are searched as one: a search of a run costs a walk down both trees, and
    // searching the text between them only meets more matches to compare.
    pending = coalesced_runs(joined_runs(std::move(pending)));
    for (int round = 0; !pending.empty(); ++round) {
        if (round == most_rounds) return {{0, text.size()}};
        // Searching both trees over the pending runs would cost more than redoing the text outside
        // the runs (a batch of edits all over the text): the whole text is redone.
        const std::size_t outside = text.size() - std::min(text.size(), run_bytes(runs));
        if (2 * run_bytes(pending) >= outside) return {{0, text.size()}};
        std::vector<CaptureKey> now, before;
        for (const ByteSpan& run : pending) {
            captures_reaching_out(config, tree, cursor, run, runs, now);
            captures_reaching_out(config, old_tree, cursor, run, runs, before);
        }
        std::ranges::sort(now);
        std::ranges::sort(before);
        std::vector<CaptureKey> changed;
        std::ranges::set_symmetric_difference(now, before, std::back_inserter(changed));
        for (const std::vector<CaptureKey>* keys : {&now, &before}) {
            for (const CaptureKey& key : *keys) {
                if (!syntax_detail::pattern_has_text_predicates(config, key.pattern)) continue;
                changed.push_back(key);
            }
        }
        std::vector<ByteSpan> added;
        for (const CaptureKey& key : changed) {
            if (within_runs(runs, key.start, key.end)) continue;
            added.push_back(whole_lines(reader, key.start, key.end));
        }
        if (added.empty()) break;
        added = joined_runs(std::move(added));
        std::vector<ByteSpan> grown = runs;
        grown.insert(grown.end(), added.begin(), added.end());
        runs = joined_runs(std::move(grown));
        pending = coalesced_runs(std::move(added));
    }
    return runs;
}

// The old items kept (those away from every run, moved with the edits by `move`) merged with the
// fresh ones, in `precedes` order.
template <class T, class Start, class End, class Move, class Precedes>
std::vector<T> splice_items(std::vector<T>&& earlier, std::vector<T>&& fresh, const syntax_detail::EditRegions& edits,
                            const std::vector<ByteSpan>& runs, Start start, End end, Move move, Precedes precedes) {
    std::vector<T> all;
    all.reserve(earlier.size() + fresh.size());
    auto next = fresh.begin();
    for (T& item : earlier) {
        // Every edit lies within a run, so an item away from the runs moves as one piece.
        const auto at_start = edits.shift_before_old(start(item));
        const auto at_end = edits.shift_before_old(end(item));
        const auto moved_start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start(item)) + at_start.size);
        const auto moved_end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end(item)) + at_end.size);
        // An item in text an edit replaced is gone, wherever the shift would put it.
        if (at_start.size != at_end.size || edits.replaced_old(start(item)) || meets_runs(runs, moved_start, moved_end))
            continue;
        move(item, at_start);
        for (; next != fresh.end() && precedes(*next, item); ++next) all.push_back(std::move(*next));
        all.push_back(std::move(item));
    }
    all.insert(all.end(), std::make_move_iterator(next), std::make_move_iterator(fresh.end()));
    return all;
}

// The lines of each run, and the lines they replaced in the text before the edits.
std::vector<LineMend> line_mends(const TextSource& text, const syntax_detail::EditRegions& edits,
                                 const std::vector<ByteSpan>& runs) {
    std::vector<LineMend> mends;
    mends.reserve(runs.size());
    const std::size_t size = text.size();
    const std::size_t line_count = text.line_count();
    for (const auto& [from, to] : runs) {
        LineMend mend;
        mend.first = text.line_of(from);
        mend.count = (to >= size ? line_count : text.line_of(to)) - mend.first;
        // Every edit lies within a run: those that start before it lie before it.
        const auto before = edits.shift_before_start(from);
        const auto after = to >= size ? syntax_detail::EditRegions::Shift{edits.size_change(), edits.line_change()}
                                      : edits.shift_before_start(to);
        mend.previous_first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mend.first) - before.lines);
        mend.previous_count =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mend.count) - (after.lines - before.lines));
        mends.push_back(mend);
    }
    return mends;
}

// Whether the spans of a pass over a run were cut at its ends: the first that began before it,
// the last that ended after it.
struct CutEnds {
    bool start = false;
    bool end = false;
};

// The spans of one pass over [from, to), cut at its ends: a pass over a run may report captures
// of nodes outside it, whose lines keep their own spans. A pass's spans follow one another without
// overlapping, so only the first can begin before the run and only the last end after it.
CutEnds highlight_run(const HighlightConfiguration& config, const TSTree* tree, const TextSource& text,
                      TSQueryCursor* cursor, std::size_t from, std::size_t to, std::vector<HighlightSpan>& spans,
                      const std::stop_token& stop, std::atomic<bool>* read_outside) {
    const std::size_t first = spans.size();
    syntax_detail::highlight_tree(config, tree, text, cursor, spans, from, to, stop, read_outside);
    CutEnds cut_ends;
    auto kept = spans.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto it = kept; it != spans.end(); ++it) {
        if (it->end <= from || it->start >= to) continue;
        HighlightSpan cut = *it;
        if (cut.start < from) {
            cut.start = static_cast<uint32_t>(from);
            cut_ends.start = true;
        }
        if (cut.end > to) {
            cut.end = static_cast<uint32_t>(to);
            cut_ends.end = true;
        }
        *kept++ = cut;
    }
    spans.erase(kept, spans.end());
    return cut_ends;
}

// Calls work(piece, own_thread) for each of `count` pieces that `wanted(piece)`: those after the
// first each on a thread of its own named `name` (own_thread true), the first and any whose thread
// could not be started on this one; returns once all are done.
template <class Wanted, class Work>
void share_out_pieces(const char* name, std::size_t count, Wanted wanted, Work work) {
    std::vector<std::jthread> helpers;
    std::vector<std::size_t> here;
    for (std::size_t piece = 1; piece < count; ++piece) {
        if (!wanted(piece)) continue;
        auto started = spawn_named_worker(name, [&work, piece](std::stop_token) { work(piece, true); });
        if (started) {
            helpers.push_back(std::move(*started));
        } else {
            here.push_back(piece);
        }
    }
    if (count > 0 && wanted(0)) work(0, false);
    for (const std::size_t piece : here) work(piece, false);
}

// A part of a run that one thread highlights; `continues` when it starts where the part before it,
// of the same run, was cut off.
struct RunPart {
    std::size_t from = 0;
    std::size_t to = 0;
    bool continues = false;
};

// The runs cut at line starts into about `pieces` parts of like size, in order, grouped by piece.
std::vector<std::vector<RunPart>> run_pieces(const TextSource& text, std::span<const ByteSpan> runs, std::size_t total,
                                             std::size_t pieces) {
    const std::size_t size = text.size();
    const std::size_t line_count = text.line_count();
    std::vector<std::vector<RunPart>> grouped(pieces);
    std::size_t piece = 0;
    std::size_t done = 0;  // bytes of the runs before the part being cut
    for (const auto& [run_from, run_to] : runs) {
        RunPart part{run_from, run_to, false};
        while (true) {
            const std::size_t end = std::min(part.to, size);
            const std::size_t target = total * (piece + 1) / pieces;
            if (piece + 1 >= pieces || part.from >= end || done + (end - part.from) <= target) break;
            // The line start after the target, if the run goes on past it.
            const std::size_t line = text.line_of(part.from + (target - done));
            const std::size_t cut = line + 1 < line_count ? text.line_start(line + 1) : size;
            if (cut <= part.from || cut >= end) {
                ++piece;
                continue;
            }
            grouped[piece].push_back({part.from, cut, part.continues});
            done += cut - part.from;
            part = {cut, part.to, true};
            ++piece;
        }
        grouped[piece].push_back(part);
        done += std::min(part.to, size) - std::min(part.from, size);
    }
    return grouped;
}

// The spans of one pass over each run, cut at the run's ends (see `highlight_run`), with the runs
// of a large stretch of text highlighted in pieces side by side; a span that a piece's end cut in
// two is joined again, so the spans are those of one pass over each run. A language whose locals
// follow definitions anywhere in their scope is highlighted in one piece. With `read_outside`, it is
// set when a match with text predicates reached out of its run (see `highlight_tree`).
void highlight_runs(const HighlightConfiguration& config, const TSTree* tree, const TextSource& text,
                    const SyntaxEngine::State& state, TSQueryCursor* cursor, const std::vector<ByteSpan>& runs,
                    std::vector<HighlightSpan>& spans, const std::stop_token& stop = {},
                    std::atomic<bool>* read_outside = nullptr) {
    const std::size_t total = run_bytes(runs, text.size());
    const bool pieces_pay = in_pieces(state, total) || in_pieces_by_nodes(state, tree, text.size(), total);
    if (!pieces_pay || syntax_detail::configuration_has_locals(config)) {
        for (const auto& [from, to] : runs)
            (void)highlight_run(config, tree, text, cursor, from, to, spans, stop, read_outside);
        return;
    }
    const std::vector<std::vector<RunPart>> pieces = run_pieces(text, runs, total, state.most_pieces);
    struct Done {
        std::vector<HighlightSpan> spans;
        std::vector<std::pair<std::size_t, CutEnds>> parts;  // where each part's spans begin, and its cuts
    };
    std::vector<Done> done(pieces.size());
    const auto highlight_piece = [&](std::size_t piece, TSQueryCursor* own_cursor, const TSTree* own_tree) {
        for (const RunPart& part : pieces[piece]) {
            const std::size_t first = done[piece].spans.size();
            done[piece].parts.emplace_back(first, highlight_run(config, own_tree, text, own_cursor, part.from, part.to,
                                                                done[piece].spans, stop, read_outside));
        }
    };
    share_out_pieces(
        "quillmark-highlight", pieces.size(), [&](std::size_t piece) { return !pieces[piece].empty(); },
        [&](std::size_t piece, bool own_thread) {
            if (!own_thread) {
                highlight_piece(piece, cursor, tree);
                return;
            }
            const std::unique_ptr<TSQueryCursor, SyntaxEngine::State::CursorDeleter> own_cursor(ts_query_cursor_new());
            const TreePtr own_tree(ts_tree_copy(tree));
            highlight_piece(piece, own_cursor.get(), own_tree.get());
        });
    std::size_t count = 0;
    for (const Done& piece : done) count += piece.spans.size();
    spans.reserve(spans.size() + count);
    bool cut_before = false;  // whether the last part's last span was cut at its end
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        const Done& piece_done = done[piece];
        for (std::size_t i = 0; i < pieces[piece].size(); ++i) {
            const RunPart& part = pieces[piece][i];
            const auto [first, cut] = piece_done.parts[i];
            const std::size_t last =
                i + 1 < piece_done.parts.size() ? piece_done.parts[i + 1].first : piece_done.spans.size();
            auto from = piece_done.spans.begin() + static_cast<std::ptrdiff_t>(first);
            const auto to = piece_done.spans.begin() + static_cast<std::ptrdiff_t>(last);
            // A span over the line start where this part was cut off from the one before it.
            if (part.continues && cut_before && cut.start && from != to && !spans.empty() &&
                spans.back().end == part.from && from->start == part.from && spans.back().kind == from->kind &&
                spans.back().style == from->style) {
                spans.back().end = from->end;
                ++from;
            }
            spans.insert(spans.end(), from, to);
            cut_before = cut.end;
        }
    }
}

// The spans split over the lines of the runs, those of a large stretch of text in pieces of whole
// lines side by side. A piece takes the spans that meet it, which follow one another without
// overlapping; one over a piece's end is cut at the line ends as it would be in one split.
SyntaxLineSpans split_runs_in_pieces(const SyntaxEngine::State& state, const TextSource& text,
                                     const std::vector<ByteSpan>& runs, const std::vector<HighlightSpan>& spans) {
    const std::size_t size = text.size();
    const std::size_t total = run_bytes(runs, size);
    if (!in_pieces(state, total)) return split_spans_over_runs(text, runs, spans);
    const std::vector<std::vector<RunPart>> pieces = run_pieces(text, runs, total, state.most_pieces);
    std::vector<SyntaxLineSpans> tables(pieces.size());
    const auto split_piece = [&](std::size_t piece) {
        std::vector<ByteSpan> parts;
        for (const RunPart& part : pieces[piece]) parts.emplace_back(part.from, part.to);
        const std::size_t from = parts.front().first, to = std::min(parts.back().second, size);
        const auto first =
            std::ranges::partition_point(spans, [&](const HighlightSpan& span) { return span.end <= from; });
        const auto last =
            std::partition_point(first, spans.end(), [&](const HighlightSpan& span) { return span.start < to; });
        tables[piece] = split_spans_over_runs(text, parts, std::span(first, last));
    };
    share_out_pieces(
        "quillmark-spans", pieces.size(), [&](std::size_t piece) { return !pieces[piece].empty(); },
        [&](std::size_t piece, bool) { split_piece(piece); });
    return SyntaxLineSpans::joined(tables);
}

// Hands over the lines the views show (those before `below_line`), with those of the edits, as
// `tree` highlights them, every other line's spans as before (`earlier`, edited to the text, when
// there is one; else blank). The tree was parsed from `read`: the text, or a start of it.
void deliver_shown_lines(const HighlightConfiguration& config, const SyntaxEngine::State& state, TSQueryCursor* cursor,
                         const TextSource& text, const TextSource& read, const TSTree* tree,
                         const SyntaxTrees::Trees* earlier, const ShownLines& shown, bool has_errors,
                         std::size_t below_line = std::numeric_limits<std::size_t>::max()) {
    const std::size_t size = text.size();
    const std::size_t line_count = text.line_count();
    std::vector<ByteSpan> runs;
    for (const auto& [first, shown_last] : shown.lines) {
        if (first >= std::min(line_count, below_line)) continue;
        const std::size_t last = std::min(shown_last, below_line - 1);
        const std::size_t end = last + 1 < line_count ? text.line_start(last + 1) : size;
        runs.emplace_back(text.line_start(first), end);
    }
    const bool mended = earlier && earlier->results;
    if (mended) {
        for (const auto& region : earlier->edits.regions())
            runs.push_back(lines_around(text, region.start, region.end));
    }
    runs = joined_runs(std::move(runs));
    if (runs.empty()) return;
    std::vector<HighlightSpan> spans;
    highlight_runs(config, tree, read, state, cursor, runs, spans);
    const syntax_detail::EditRegions none;
    const std::vector<LineMend> mends = line_mends(text, mended ? earlier->edits : none, runs);
    const SyntaxLineSpans* before = mended ? &earlier->results->split.lines : nullptr;
    SplitSyntaxSpans split;
    split.line_count = line_count;
    split.lines =
        (before && !before->empty() ? *before
                                    : SyntaxLineSpans::blank(mended ? earlier->results->split.line_count : line_count))
            .with_lines_replaced(mends, split_spans_over_runs(text, runs, spans));
    shown.deliver(split, has_errors);
}

// A text parsed from scratch is first parsed up to a little past the lines the views show, which
// then go out long before the parse of a large text ends. A parse of a start of the text builds
// what the parse of all of it builds until the text it did not read matters, so only the shown
// lines well before where it first recovered from an error (at its end at the latest) go out; the
// others stay blank until the whole text is parsed.
constexpr std::size_t prefix_margin_lines = 200;
constexpr std::size_t most_prefix_bytes = std::size_t{1} << 20;

void deliver_shown_lines_from_start(const HighlightConfiguration& config, const SyntaxEngine::State& state,
                                    TSParser* parser, const TextSource& text, const ShownLines& shown) {
    const std::size_t line_count = text.line_count();
    std::size_t last_shown = 0;
    for (const auto& [first, last] : shown.lines) {
        if (first < line_count) last_shown = std::max(last_shown, std::min(last, line_count - 1));
    }
    const std::size_t end_line = last_shown + 1 + prefix_margin_lines;
    if (shown.lines.empty() || end_line >= line_count) return;
    const std::size_t end = text.line_start(end_line);
    if (end > most_prefix_bytes) return;
    const std::string start = text.substr(0, end);
    const TextSource read(start);
    TreePtr tree;
    ParseFindings findings;
    if (parse(parser, nullptr, read, state, tree, findings) != ParseOutcome::parsed) return;
    std::size_t clean = end;
    for (const ByteSpan& error : findings.errors) clean = std::min(clean, error.first);
    const std::size_t clean_line = text.line_of(clean);
    if (clean_line <= prefix_margin_lines) return;
    // Whether the whole text has errors is known once it is parsed.
    deliver_shown_lines(config, state, state.cursor.get(), text, read, tree.get(), nullptr, shown, false,
                        clean_line - prefix_margin_lines);
}

// The one run of the whole text, for the structural passes.
constexpr std::pair<std::size_t, std::size_t> whole_run{0, syntax_detail::whole_text};

// The folds and outline of the whole text, collected afresh for a mend whose edits make up most of
// the text (a batch such as Replace All): its runs would take in most of the text anyway, and the
// walk need not wait for them, so on a large text it starts as soon as the tree is parsed and runs
// alongside the shown lines and the highlighting.
struct WholeStructure {
    bool wanted = false;
    // On a text large enough to highlight in pieces the highlighting is redone whole too, as a
    // fresh analysis does it, without looking for where the structure changed (which costs much of
    // a reparse).
    bool redo = false;
    std::optional<syntax_detail::StructureEntries> entries;
    // Declared after what it fills, so that it is joined first.
    std::optional<std::jthread> walker;
};

// Whether the edits, with the gaps of a few lines between them, make up at least half the text.
bool edits_cover_most(const syntax_detail::EditRegions& edits, std::size_t size) {
    std::vector<ByteSpan> spans;
    spans.reserve(edits.regions().size());
    for (const auto& region : edits.regions()) spans.emplace_back(region.start, region.end);
    return 2 * run_bytes(coalesced_runs(joined_runs(std::move(spans)))) >= size;
}

// The lines of a batch of edits that changed no structure: the reparsed tree holds the nodes of the
// edited one, of the same kinds and fields over the same bytes, only leaves' text differing; no edit
// took or put a line break, and neither tree has a syntax error. Every pattern then matches the
// same nodes as before, so every other line keeps its spans, and every node away from these lines
// its folds and outline entries, moved with the edits; only a text predicate can read what changed,
// which the highlighting of these lines tells. None when the edits changed more.
std::optional<std::vector<ByteSpan>> lines_of_kept_shape(const HighlightConfiguration& config,
                                                         const SyntaxTrees::Trees& old, const TSTree* tree,
                                                         const TextSource& text) {
    if (old.line_breaks_edited || !old.error_spans.empty() || syntax_detail::configuration_has_locals(config) ||
        ts_node_has_error(ts_tree_root_node(tree)) || ts_node_has_error(ts_tree_root_node(old.main.get())) ||
        !quillmark_ts_same_shape(old.main.get(), tree))
        return std::nullopt;
    const std::size_t size = text.size();
    const std::size_t line_count = text.line_count();
    std::vector<ByteSpan> lines;
    lines.reserve(old.edits.regions().size());
    for (const auto& region : old.edits.regions()) {
        const std::size_t last = text.line_of(std::min(region.end, size));
        lines.emplace_back(text.line_start(text.line_of(region.start)),
                           last + 1 < line_count ? text.line_start(last + 1) : size);
    }
    return joined_runs(std::move(lines));
}

// The folds and outline of the runs, with the runs of a large stretch of text walked in pieces of
// whole lines side by side, each on a copy of the tree: a node is taken in the first piece it meets,
// so the pieces together find what one walk finds.
syntax_detail::StructureEntries collect_structure_in_pieces(const SyntaxEngine::State& state, LanguageId language,
                                                            const TSTree* tree, const TextSource& text,
                                                            syntax_detail::ByteRuns runs) {
    const TSNode root = ts_tree_root_node(tree);
    const std::size_t total = run_bytes(runs, text.size());
    if (!in_pieces(state, total)) return syntax_detail::collect_structure(language, root, text, runs);
    std::vector<ByteSpan> parts;
    std::vector<std::size_t> firsts;  // where each piece's parts begin, and the end
    for (const auto& piece : run_pieces(text, runs, total, state.most_pieces)) {
        firsts.push_back(parts.size());
        for (const RunPart& part : piece) parts.emplace_back(part.from, part.to);
    }
    firsts.push_back(parts.size());
    const std::size_t pieces = firsts.size() - 1;
    std::vector<syntax_detail::StructureEntries> found(pieces);
    const auto walk_piece = [&](std::size_t piece, const TSTree* own_tree) {
        found[piece] = syntax_detail::collect_structure(language, ts_tree_root_node(own_tree), text, runs, parts,
                                                        firsts[piece], firsts[piece + 1]);
    };
    share_out_pieces(
        "quillmark-folds", pieces, [&](std::size_t piece) { return piece == 0 || firsts[piece] < firsts[piece + 1]; },
        [&](std::size_t piece, bool own_thread) {
            if (!own_thread) {
                walk_piece(piece, tree);
                return;
            }
            const TreePtr own_tree(ts_tree_copy(tree));
            walk_piece(piece, own_tree.get());
        });
    syntax_detail::StructureEntries entries;
    std::size_t fold_count = 0, outline_count = 0;
    for (const auto& piece : found) {
        fold_count += piece.folds.size();
        outline_count += piece.outline.size();
    }
    entries.folds.reserve(fold_count);
    entries.outline.reserve(outline_count);
    for (auto& piece : found) {
        entries.folds.insert(entries.folds.end(), piece.folds.begin(), piece.folds.end());
        entries.outline.insert(entries.outline.end(), std::make_move_iterator(piece.outline.begin()),
                               std::make_move_iterator(piece.outline.end()));
    }
    // A region or symbol of a node over a piece's end sorts among those of the next piece.
    std::ranges::sort(entries.folds, syntax_detail::fold_precedes);
    entries.folds.erase(std::unique(entries.folds.begin(), entries.folds.end()), entries.folds.end());
    std::ranges::sort(entries.outline, syntax_detail::outline_entry_precedes);
    return entries;
}

// Collects the folds and outline of the runs into `out` from a copy of the tree on a thread of its
// own, while the caller highlights; nothing when no thread could be started. The runs and the
// text must outlast the thread.
std::optional<std::jthread> walk_structure_alongside(const SyntaxEngine::State& state, LanguageId language,
                                                     const TSTree* tree, const TextSource& text,
                                                     syntax_detail::ByteRuns runs,
                                                     std::optional<syntax_detail::StructureEntries>& out) {
    const std::shared_ptr<TSTree> copy(ts_tree_copy(tree), ts_tree_delete);
    auto started = spawn_named_worker("quillmark-folds", [&out, &state, copy, language, &text, runs](std::stop_token) {
        out = collect_structure_in_pieces(state, language, copy.get(), text, runs);
    });
    if (!started) return std::nullopt;
    return std::move(*started);
}

// The analysis of an edited text from the analysis of the text before the edits: the highlight
// query, the folds and the outline run again only over the runs of lines that the edits, the
// changed structure and the captures that changed with them touch, and their results replace the
// earlier ones there. `earlier` holds the edited trees the new tree was parsed from. With
// `edited_lines` (see `lines_of_kept_shape`) only those lines are redone.
template <class Lap>
Results mend_analysis(const HighlightConfiguration& config, const SyntaxEngine::State& state, TSQueryCursor* cursor,
                      LanguageId language, const TextSource& text, SyntaxTrees::Trees& earlier, const TSTree* tree,
                      std::optional<std::vector<ByteSpan>>& changed, WholeStructure& whole,
                      const std::vector<ByteSpan>* edited_lines, SyntaxAnalysis& analysis, SyntaxPhaseTimes& times,
                      Lap take_lap) {
    Results& previous = *earlier.results;
    const syntax_detail::EditRegions& edits = earlier.edits;
    std::vector<ByteSpan> seeds;
    if (whole.redo) {
        seeds.emplace_back(0, text.size());
    } else if (edited_lines) {
        seeds = *edited_lines;
    } else {
        if (!changed) changed = changed_spans(earlier.main.get(), tree);
        seeds.reserve(edits.regions().size() + changed->size());
        for (const auto& region : edits.regions()) seeds.push_back(lines_around(text, region.start, region.end));
        for (const auto& [start, end] : *changed) seeds.push_back(lines_around(text, start, end));
    }
    const TSNode root = ts_tree_root_node(tree);
    analysis.has_errors = ts_node_has_error(root);
    Results results;
    if (seeds.empty()) {
        // Neither the text nor the tree changed.
        results = std::move(previous);
        analysis.line_mends.emplace();
        times.highlight = take_lap();
    } else {
        const bool locals = syntax_detail::configuration_has_locals(config);
        // Runs a few lines apart are redone as one: a pass over a run costs a walk down the tree. The
        // lines of a batch are not: the text between them would cost more than the walks.
        std::vector<ByteSpan> runs = edited_lines ? std::move(seeds) : coalesced_runs(joined_runs(std::move(seeds)));
        if (!locals && !whole.redo && !edited_lines) {
            // Where only text changed, a match changes only with its text: in the node it captures,
            // unless a predicate of a pattern that captures several nodes compares them.
            std::vector<ByteSpan> pending;
            if (syntax_detail::configuration_has_cross_capture_predicates(config)) {
                pending = runs;
            } else {
                // runs_to_redo joins them.
                for (const auto& [start, end] : *changed) {
                    if (start < end) pending.push_back(lines_around(text, start, end));
                }
            }
            runs = runs_to_redo(config, cursor, text, tree, earlier.main.get(), std::move(runs), std::move(pending));
        }
        // Over a large stretch of text (a batch such as Replace All) the folds and outline are
        // collected from a copy of the tree on a thread of their own while the highlighting runs.
        const std::size_t redone = run_bytes(runs);
        std::optional<syntax_detail::StructureEntries> structure;
        std::optional<std::jthread> walker;
        if (!whole.wanted && redone >= structure_thread_bytes) {
            walker = walk_structure_alongside(state, language, tree, text, runs, structure);
        }
        if (locals) {
            // A local's highlight follows its definition anywhere in the scope: redone whole.
            syntax_detail::highlight_tree(config, tree, text, cursor, analysis.highlights);
            results.split = split_syntax_spans(text, analysis);
        } else {
            std::atomic<bool> read_outside = false;
            highlight_runs(config, tree, text, state, cursor, runs, analysis.highlights, {},
                           edited_lines ? &read_outside : nullptr);
            if (read_outside) {
                // A text predicate read edited text beyond the edited lines: the whole text is
                // redone, as a fresh analysis does it.
                if (walker) walker->join();
                walker.reset();
                structure.reset();
                whole.wanted = true;
                runs = {{0, text.size()}};
                analysis.highlights.clear();
                highlight_runs(config, tree, text, state, cursor, runs, analysis.highlights);
            }
            std::vector<LineMend> mends = line_mends(text, edits, runs);
            const SyntaxLineSpans& before = previous.split.lines;
            const SyntaxLineSpans lines =
                (before.empty() ? SyntaxLineSpans::blank(previous.split.line_count) : before)
                    .with_lines_replaced(mends, split_runs_in_pieces(state, text, runs, analysis.highlights));
            results.split.line_count = text.line_count();
            // A table without a span holds no lines, as a whole split of the same spans would.
            if (lines.span_count() > 0) results.split.lines = lines;
            analysis.line_mends = std::move(mends);
        }
        times.highlight = take_lap();

        const auto move_lines = [](std::size_t& line, const syntax_detail::EditRegions::Shift& shift) {
            line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line) + shift.lines);
        };
        const auto move_byte = [](std::size_t& pos, const syntax_detail::EditRegions::Shift& shift) {
            pos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) + shift.size);
        };
        const std::vector<ByteSpan> whole_runs{whole_run};
        const std::vector<ByteSpan>& structure_runs = whole.wanted ? whole_runs : runs;
        if (whole.walker) {
            whole.walker->join();
            structure = std::move(whole.entries);
        } else if (walker) {
            walker->join();
        } else {
            structure = collect_structure_in_pieces(state, language, tree, text, structure_runs);
        }
        syntax_detail::StructureEntries fresh = std::move(*structure);
        results.folds = splice_items(
            std::move(previous.folds), std::move(fresh.folds), edits, structure_runs,
            [](const FoldRegion& f) { return f.start_byte; }, [](const FoldRegion& f) { return f.end_byte; },
            [&](FoldRegion& f, const syntax_detail::EditRegions::Shift& shift) {
                move_byte(f.start_byte, shift);
                move_byte(f.end_byte, shift);
                move_lines(f.start_line, shift);
                move_lines(f.end_line, shift);
            },
            syntax_detail::fold_precedes);
        times.folds = take_lap();

        results.outline = splice_items(
            std::move(previous.outline), std::move(fresh.outline), edits, structure_runs,
            [](const syntax_detail::OutlineEntry& e) { return e.node_start; },
            [](const syntax_detail::OutlineEntry& e) { return e.node_end; },
            [&](syntax_detail::OutlineEntry& e, const syntax_detail::EditRegions::Shift& shift) {
                move_byte(e.node_start, shift);
                move_byte(e.node_end, shift);
                move_byte(e.symbol.start, shift);
                move_byte(e.symbol.end, shift);
                move_lines(e.symbol.line, shift);
            },
            syntax_detail::outline_entry_precedes);
    }
    analysis.folds = results.folds;
    analysis.outline = syntax_detail::outline_symbols(results.outline);
    times.outline = take_lap();
    return results;
}

}  // namespace

std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine& engine, LanguageId language,
                                                                       const TextSource& source) {
    SyntaxTrees trees;
    return run_syntax_analysis(engine, language, source, trees);
}

std::expected<SyntaxAnalysis, SyntaxAnalysisError> run_syntax_analysis(SyntaxEngine& engine, LanguageId language,
                                                                       const TextSource& text, SyntaxTrees& trees,
                                                                       const ShownLines* shown) {
    // The old trees serve only a parse in their own language; whatever happens next, they are
    // replaced by this parse's trees or dropped.
    std::unique_ptr<SyntaxTrees::Trees> old = std::move(trees.trees_);
    ReleaseLater release_old{*engine.state_, old, text.size()};
    if (old && old->language != language) old.reset();

    using V = SyntaxAnalysisError::Variant;
    if (language == LanguageId::raku) return highlight_raku(text);
    SyntaxAnalysis analysis;
    analysis.language = language;
    const grammars::GrammarRecord* grammar = grammars::grammar_for(language);
    // Plain text, User defined and languages without a grammar in this build.
    if (!grammar) return analysis;

    auto& state = *engine.state_;
    state.phase_times = {};
    const Clock& clock = *state.clock;
    Instant lap = clock.now();
    const auto take_lap = [&lap, &clock] {
        const Instant now = clock.now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lap);
        lap = now;
        return elapsed;
    };
    // Between passes the analysis may wait for other documents' work; the wait is no phase's.
    const auto give_way = [&state, &lap, &clock] {
        if (!state.pause) return;
        state.pause();
        lap = clock.now();
    };
    const std::string_view name = language_display_name(language);
    auto found = state.configurations.find(language);
    if (found == state.configurations.end()) {
        auto compiled = syntax_detail::compile_highlight_configuration(grammar->load(), grammar->highlights,
                                                                       grammar->injections, grammar->locals);
        if (!compiled) return std::unexpected(error(V::query, name, compiled.error()));
        found = state.configurations.emplace(language, std::move(*compiled)).first;
    }
    const HighlightConfiguration& config = *found->second;

    TSParser* parser = state.highlighter.get();
    if (!ts_parser_set_language(parser, syntax_detail::configuration_language(config)))
        return std::unexpected(error(V::load_parser, name, "Incompatible language version"));
    // A local's highlight follows its definition anywhere in its scope: no lines go out alone.
    const bool lines_go_out_alone = !syntax_detail::configuration_has_locals(config);
    const bool keep = language != LanguageId::markdown;
    if (!old && shown && shown->deliver && keep && lines_go_out_alone)
        deliver_shown_lines_from_start(config, state, parser, text, *shown);
    TreePtr tree;
    ParseFindings findings;
    lap = clock.now();
    switch (parse(parser, old.get(), text, state, tree, findings)) {
        case ParseOutcome::parsed:
            break;
        case ParseOutcome::timed_out:
            // The colours shown stay rather than leave the view; the trees are gone, so the next
            // analysis parses from scratch.
            analysis.keeps_shown = true;
            analysis.warnings.push_back(timeout_warning(name, state.parse_time_limit, old != nullptr));
            return analysis;
        case ParseOutcome::failed:
            return std::unexpected(error(V::highlight, name));
    }
    state.phase_times.parse = take_lap();
    state.phase_times.reparse_cut = findings.reparse_cut;
    give_way();
    // Markdown's scanners do not always reparse an edited tree as they parse the text from scratch,
    // so its trees are not kept, and neither is anything to mend.
    const bool mend = keep && old && old->results;
    WholeStructure whole_structure;
    std::optional<std::vector<ByteSpan>> edited_lines;
    if (mend && !old->edits.regions().empty() && edits_cover_most(old->edits, text.size())) {
        edited_lines = lines_of_kept_shape(config, *old, tree.get(), text);
        if (!edited_lines) {
            whole_structure.wanted = true;
            whole_structure.redo = text.size() >= state.piece_bytes;
            if (text.size() >= structure_thread_bytes) {
                whole_structure.walker = walk_structure_alongside(
                    state, language, tree.get(), text, syntax_detail::ByteRuns(&whole_run, 1), whole_structure.entries);
            }
        }
    }
    // The old trees of a batch share only its leaves with the new ones.
    release_old.on_thread = !mend || whole_structure.redo || edited_lines;
    if (shown && shown->deliver && keep && lines_go_out_alone) {
        // Where a large text's structure changed is found alongside, from copies of both trees.
        std::optional<std::jthread> comparer;
        if (mend && !whole_structure.redo && !edited_lines && !findings.changed &&
            text.size() >= structure_thread_bytes) {
            const std::shared_ptr<TSTree> before(ts_tree_copy(old->main.get()), ts_tree_delete);
            const std::shared_ptr<TSTree> after(ts_tree_copy(tree.get()), ts_tree_delete);
            auto started = spawn_named_worker("quillmark-compare", [&findings, before, after](std::stop_token) {
                findings.changed = changed_spans(before.get(), after.get());
            });
            if (started) comparer = std::move(*started);
        }
        // Under edits over most of a large text (a batch such as Replace All) the lines of the
        // edits would cost as much as the rest of the analysis, which follows at once: only the
        // shown lines go out, the others blank until then.
        const bool shown_alone = whole_structure.redo || (edited_lines && text.size() >= state.piece_bytes);
        deliver_shown_lines(config, state, state.cursor.get(), text, text, tree.get(),
                            shown_alone ? nullptr : old.get(), *shown,
                            ts_node_has_error(ts_tree_root_node(tree.get())));
        comparer.reset();
        state.phase_times.shown = take_lap();
    }
    if (mend) {
        SyntaxTrees::Trees::Results results = mend_analysis(
            config, state, state.cursor.get(), language, text, *old, tree.get(), findings.changed, whole_structure,
            edited_lines ? &*edited_lines : nullptr, analysis, state.phase_times, take_lap);
        trees.trees_ = std::make_unique<SyntaxTrees::Trees>(std::move(tree), language, std::move(results));
        trees.trees_->error_spans = std::move(findings.errors);
        return analysis;
    }
    const TSNode root = ts_tree_root_node(tree.get());
    analysis.has_errors = ts_node_has_error(root);
    // The structural passes read the tree of the highlighting parse (a second parse of the same
    // text with the same grammar would build the same tree). On a large tree (a large text, or a
    // smaller one full of syntax errors) they walk a copy of it on a thread of their own while the
    // highlighting runs.
    std::optional<syntax_detail::StructureEntries> structure;
    std::optional<std::jthread> walker;
    if (ts_node_descendant_count(root) >= large_tree_nodes && language != LanguageId::markdown) {
        walker = walk_structure_alongside(state, language, tree.get(), text, syntax_detail::ByteRuns(&whole_run, 1),
                                          structure);
    }
    if (language == LanguageId::markdown) {
        syntax_detail::highlight_tree(config, tree.get(), text, state.cursor.get(), analysis.highlights, 0,
                                      std::numeric_limits<uint32_t>::max(), state.stop);
    } else {
        highlight_runs(config, tree.get(), text, state, state.cursor.get(), {{0, syntax_detail::whole_text}},
                       analysis.highlights, state.stop);
    }
    // Told to stop, the worker drops this analysis: the passes over the whole tree are skipped.
    if (state.stop.stop_requested()) return analysis;

    if (language == LanguageId::markdown) {
        constexpr std::string_view inline_name = "Markdown inline";
        const grammars::GrammarRecord* inline_grammar = grammars::markdown_inline_grammar();
        if (inline_grammar) {
            if (!state.markdown_inline) {
                auto compiled = syntax_detail::compile_highlight_configuration(
                    inline_grammar->load(), inline_grammar->highlights, inline_grammar->injections, {});
                if (!compiled) return std::unexpected(error(V::query, inline_name, compiled.error()));
                state.markdown_inline = std::move(*compiled);
            }
            if (!ts_parser_set_language(parser, syntax_detail::configuration_language(*state.markdown_inline)))
                return std::unexpected(error(V::highlight, inline_name));
            TreePtr inline_tree;
            ParseFindings inline_findings;
            switch (parse(parser, nullptr, text, state, inline_tree, inline_findings)) {
                case ParseOutcome::parsed:
                    break;
                case ParseOutcome::timed_out:
                    analysis.warnings.push_back(timeout_warning(inline_name, state.parse_time_limit));
                    return analysis;
                case ParseOutcome::failed:
                    return std::unexpected(error(V::highlight, inline_name));
            }
            syntax_detail::highlight_tree(*state.markdown_inline, inline_tree.get(), text, state.cursor.get(),
                                          analysis.highlights);
            auto& spans = analysis.highlights;
            std::ranges::stable_sort(spans, [](const HighlightSpan& a, const HighlightSpan& b) {
                return std::tie(a.start, a.end) < std::tie(b.start, b.end);
            });
            spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
        }
    }

    state.phase_times.highlight = take_lap();
    give_way();
    SplitSyntaxSpans split;
    if (keep) split = split_syntax_spans(text, analysis);
    state.phase_times.split = take_lap();
    if (walker) {
        walker->join();
    } else {
        structure =
            collect_structure_in_pieces(state, language, tree.get(), text, syntax_detail::ByteRuns(&whole_run, 1));
    }
    // The walk, or what of it outlasted the highlighting.
    state.phase_times.folds = take_lap();
    analysis.folds = structure->folds;
    analysis.outline = syntax_detail::outline_symbols(structure->outline);
    state.phase_times.outline = take_lap();
    if (keep) {
        trees.trees_ = std::make_unique<SyntaxTrees::Trees>(
            std::move(tree), language,
            SyntaxTrees::Trees::Results{std::move(split), std::move(structure->folds), std::move(structure->outline)});
        trees.trees_->error_spans = std::move(findings.errors);
    }
    return analysis;
}

}  // namespace quillmark
