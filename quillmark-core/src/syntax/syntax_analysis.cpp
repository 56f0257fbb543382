#include "quillmark/syntax/syntax_analysis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <span>
#include <tuple>

#include "quillmark/base/utf8.hpp"
#include "quillmark/syntax/raku_syntax.hpp"
#include "syntax/grammar_table.hpp"
#include "syntax/highlighter.hpp"
#include "syntax/tree_passes.hpp"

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

void apply_highlight_mend(std::vector<HighlightSpan>& spans, const HighlightMend& mend,
                          const std::vector<HighlightSpan>& mended) {
    const auto first =
        std::ranges::partition_point(spans, [&](const HighlightSpan& span) { return span.end <= mend.start; });
    const auto last =
        std::ranges::partition_point(spans, [&](const HighlightSpan& span) { return span.start < mend.previous_end; });
    const auto at = first - spans.begin();
    const std::ptrdiff_t moved_from = at + static_cast<std::ptrdiff_t>(mended.size());
    spans.erase(first, last);
    spans.insert(spans.begin() + at, mended.begin(), mended.end());
    for (auto it = spans.begin() + moved_from; it != spans.end(); ++it) {
        it->start = it->start - mend.previous_end + mend.end;
        it->end = it->end - mend.previous_end + mend.end;
    }
}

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
    SyntaxPhaseTimes phase_times;
    const Clock* clock = nullptr;
    std::stop_token stop;
};

SyntaxEngine::SyntaxEngine(const Clock& clock) : state_(std::make_unique<State>()) { state_->clock = &clock; }
SyntaxEngine::~SyntaxEngine() = default;
void SyntaxEngine::set_parse_time_limit(std::chrono::milliseconds limit) { state_->parse_time_limit = limit; }
void SyntaxEngine::set_stop_token(std::stop_token stop) { state_->stop = std::move(stop); }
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
    // A highlight span of a grammar, which never carries a style of its own.
    struct Span {
        uint32_t start = 0;
        uint32_t end = 0;
        HighlightKind kind = HighlightKind::attribute;
    };
    struct Results {
        std::vector<Span> highlights;
        std::vector<FoldRegion> folds;
        std::vector<syntax_detail::OutlineEntry> outline;
    };
    std::optional<Results> results;
    // The edits since the parse, in the edited text: [changed_start, changed_end) holds every
    // inserted byte; the text before it is as parsed, the text after it is the parsed text after
    // changed_end - size_change, and its lines moved by line_change.
    bool edited = false;
    std::size_t changed_start = 0;
    std::size_t changed_end = 0;
    std::ptrdiff_t size_change = 0;
    std::ptrdiff_t line_change = 0;
    // Where each edit put its text, in the edited text, while the edits are few; ranges that later
    // edits meet are joined with them. A hint only: the reparse reads these lines afresh.
    static constexpr std::size_t most_edit_spans = 16;
    std::vector<std::pair<std::size_t, std::size_t>> edit_spans;
    bool many_edits = false;
    // Where error recovery ran in the tree (see `recovery_spans`), moved with the edits.
    std::vector<std::pair<std::size_t, std::size_t>> error_spans;
};

SyntaxTrees::SyntaxTrees() = default;
SyntaxTrees::~SyntaxTrees() = default;
SyntaxTrees::SyntaxTrees(SyntaxTrees&&) noexcept = default;
SyntaxTrees& SyntaxTrees::operator=(SyntaxTrees&&) noexcept = default;
bool SyntaxTrees::empty() const { return !trees_ || !trees_->main; }
LanguageId SyntaxTrees::language() const { return trees_ ? trees_->language : LanguageId::plain_text; }
void SyntaxTrees::clear() { trees_.reset(); }

std::vector<HighlightSpan> SyntaxTrees::highlights() const {
    std::vector<HighlightSpan> spans;
    if (empty() || !trees_->results) return spans;
    spans.reserve(trees_->results->highlights.size());
    for (const Trees::Span& span : trees_->results->highlights)
        spans.push_back(HighlightSpan{span.start, span.end, no_span_style, span.kind});
    return spans;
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
    std::pair<std::size_t, std::size_t> span{start, inserted_end};
    if (!t.edited) {
        t.changed_start = start;
        t.changed_end = inserted_end;
        t.edited = true;
    } else {
        // The changed range moves with this edit, then grows to hold it.
        t.changed_start = std::min(moved(t.changed_start, start), start);
        t.changed_end = std::max(moved(t.changed_end, inserted_end), inserted_end);
        std::erase_if(t.edit_spans, [&](std::pair<std::size_t, std::size_t>& earlier) {
            earlier = {moved(earlier.first, start), moved(earlier.second, inserted_end)};
            if (earlier.first > inserted_end || earlier.second < start) return false;
            span = {std::min(span.first, earlier.first), std::max(span.second, earlier.second)};
            return true;
        });
    }
    if (!t.many_edits) {
        t.many_edits = t.edit_spans.size() == Trees::most_edit_spans;
        if (t.many_edits) {
            t.edit_spans.clear();
        } else {
            t.edit_spans.push_back(span);
        }
    }
    t.size_change += static_cast<std::ptrdiff_t>(inserted.size()) - static_cast<std::ptrdiff_t>(removed);
    t.line_change += static_cast<std::ptrdiff_t>(change.new_end_point.row - change.start_point.row) -
                     static_cast<std::ptrdiff_t>(change.old_end_point.row - change.start_point.row);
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

// A parse ends at its time limit, and at once when its worker is told to stop.
struct Deadline {
    const Clock& clock;
    Instant at;
    const std::stop_token& stop;
    bool expired = false;
};

bool past_deadline(TSParseState* state) {
    auto* deadline = static_cast<Deadline*>(state->payload);
    if (deadline->stop.stop_requested() || deadline->clock.now() >= deadline->at) deadline->expired = true;
    return deadline->expired;
}

enum class ParseOutcome { parsed, timed_out, failed };

using ByteSpan = std::pair<std::size_t, std::size_t>;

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

// The end of the first token that ends after `at` and is not an extra (a comment), or `at`.
std::size_t end_of_token_after(TSNode root, std::size_t at) {
    while (true) {
        TSNode token = root;
        while (ts_node_child_count(token) > 0) {
            const TSNode child = ts_node_first_child_for_byte(token, static_cast<uint32_t>(at));
            if (ts_node_is_null(child)) return at;
            token = child;
        }
        const std::size_t end = ts_node_end_byte(token);
        if (end <= at || !ts_node_is_extra(token)) return std::max(at, end);
        at = end;
    }
}

// Where error recovery ran in a tree: each ERROR node and MISSING token that meets one of the
// spans (all of them without spans), with the token that ended the recovery (the first after it
// that is not an extra).
std::vector<ByteSpan> recovery_spans(const TSTree* tree, const std::vector<ByteSpan>* within = nullptr) {
    std::vector<ByteSpan> found;
    const TSNode root = ts_tree_root_node(tree);
    if (!ts_node_has_error(root)) return found;
    const auto take = [&](TSNode node, uint32_t) {
        if (ts_node_is_error(node) || ts_node_is_missing(node))
            found.emplace_back(ts_node_start_byte(node), end_of_token_after(root, ts_node_end_byte(node)));
    };
    if (within) {
        for (const auto& [start, end] : *within) syntax_detail::for_each_node_meeting(root, start, end, take);
        std::ranges::sort(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    while (true) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (ts_node_is_error(node) || ts_node_is_missing(node)) {
            take(node, 0);
        } else if (ts_node_has_error(node) && ts_tree_cursor_goto_first_child(&cursor)) {
            continue;
        }
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return found;
            }
        }
    }
}

// Where the structure of a tree differs from that of the edited tree it was reparsed from.
std::vector<ByteSpan> changed_spans(const TSTree* old, const TSTree* tree) {
    uint32_t count = 0;
    TSRange* ranges = ts_tree_get_changed_ranges(old, tree, &count);
    std::vector<ByteSpan> spans;
    spans.reserve(count);
    for (const TSRange& range : std::span(ranges, count)) spans.emplace_back(range.start_byte, range.end_byte);
    std::free(ranges);
    return spans;
}

TSPoint point_of(const TextSource& text, std::size_t pos) {
    const std::size_t line = text.line_of(pos);
    return TSPoint{static_cast<uint32_t>(line), static_cast<uint32_t>(pos - text.line_start(line))};
}

// What a parse found besides its tree: where error recovery ran, and for a reparse, where the
// structure changed.
struct ParseFindings {
    std::vector<ByteSpan> errors;
    std::vector<ByteSpan> changed;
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

ParseOutcome parse(TSParser* parser, const SyntaxTrees::Trees* old, const TextSource& text,
                   const SyntaxEngine::State& state, TreePtr& tree, ParseFindings& findings) {
    TextReader reader(text);
    TSInput input{&reader, read_text, TSInputEncodingUTF8, nullptr};
    Deadline deadline{*state.clock, state.clock->now() + state.parse_time_limit, state.stop};
    TSParseOptions options{&deadline, past_deadline};
    const auto from_scratch = [&] {
        tree.reset(ts_parser_parse_with_options(parser, nullptr, input, options));
        if (!tree) {
            ts_parser_reset(parser);
            return deadline.expired ? ParseOutcome::timed_out : ParseOutcome::failed;
        }
        findings.errors = recovery_spans(tree.get());
        if (old) findings.changed = changed_spans(old->main.get(), tree.get());
        return ParseOutcome::parsed;
    };
    if (!old) return from_scratch();
    TextCursor cursor(text);
    ByteSpans afresh;
    for (const ByteSpan& span : old->edit_spans) afresh.add(lines_holding(cursor, span, 0));
    for (const ByteSpan& span : old->error_spans) afresh.add(lines_holding(cursor, span, 0));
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
            return deadline.expired ? ParseOutcome::timed_out : ParseOutcome::failed;
        }
        findings.changed = changed_spans(old->main.get(), tree.get());
        findings.errors.clear();
        if (!ts_node_has_error(ts_tree_root_node(tree.get()))) return ParseOutcome::parsed;
        ByteSpans suspects = afresh;
        for (const ByteSpan& span : findings.changed) suspects.add(span);
        for (const ByteSpan& span : old->error_spans) suspects.add(span);
        if (old->edited) suspects.add({old->changed_start, old->changed_end});
        findings.errors = recovery_spans(tree.get(), &suspects.spans);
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

std::string timeout_warning(std::string_view language_name, std::chrono::milliseconds limit) {
    return fmt::format(
        "Syntax analysis warning: {} parsing stopped after {} ms; the document is shown without "
        "highlighting",
        language_name, limit.count());
}

SyntaxAnalysisError error(SyntaxAnalysisError::Variant variant, std::string_view name, std::string detail = {}) {
    return SyntaxAnalysisError{variant, std::string(name), std::move(detail)};
}

using Results = SyntaxTrees::Trees::Results;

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

// Where earlier results go in the edited text: what lies before `from` stays, what lies after `to`
// moves with the edits, and whatever meets [from, to] is redone.
struct Mend {
    std::size_t from = 0;
    std::size_t to = 0;
    std::ptrdiff_t size_change = 0;
    std::ptrdiff_t line_change = 0;

    [[nodiscard]] bool before(std::size_t end) const { return end < from; }
    [[nodiscard]] bool after(std::size_t start) const {
        return static_cast<std::ptrdiff_t>(start) + size_change > static_cast<std::ptrdiff_t>(to);
    }
    [[nodiscard]] std::size_t moved(std::size_t pos) const {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) + size_change);
    }
    [[nodiscard]] std::size_t unmoved(std::size_t pos) const {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) - size_change);
    }
    [[nodiscard]] std::size_t moved_line(std::size_t line) const {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line) + line_change);
    }
};

// The earlier items kept (those before, and those after moved by `move`) merged with the fresh
// ones, in `precedes` order.
template <class T, class Start, class End, class Move, class Precedes>
std::vector<T> splice_items(std::vector<T>&& earlier, std::vector<T>&& fresh, const Mend& mend, Start start, End end,
                            Move move, Precedes precedes) {
    // Kept items stay in order when moved: all of them lie before the range or all after it.
    std::vector<T> all;
    all.reserve(earlier.size() + fresh.size());
    auto next = fresh.begin();
    for (T& item : earlier) {
        if (!mend.before(end(item))) {
            if (!mend.after(start(item))) continue;
            move(item);
        }
        for (; next != fresh.end() && precedes(*next, item); ++next) all.push_back(std::move(*next));
        all.push_back(std::move(item));
    }
    all.insert(all.end(), std::make_move_iterator(next), std::make_move_iterator(fresh.end()));
    return all;
}

std::vector<SyntaxTrees::Trees::Span> compact_spans(const std::vector<HighlightSpan>& spans) {
    std::vector<SyntaxTrees::Trees::Span> compact;
    compact.reserve(spans.size());
    for (const HighlightSpan& span : spans)
        compact.push_back({static_cast<uint32_t>(span.start), static_cast<uint32_t>(span.end), span.kind});
    return compact;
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

// Redoes the highlighting of the whole lines around the mend's range, grown until every match that
// meets them, in the new tree or the old one, and every earlier span that reaches into them, lie
// within them: a pass over such a range yields the spans a pass over the whole tree yields there.
// `spans` becomes the spans of the whole new text; `fresh` receives those of the range.
HighlightMend mend_highlights(const HighlightConfiguration& config, TSQueryCursor* cursor, const TextSource& text,
                              const TSTree* tree, const TSTree* old_tree, const Mend& mend,
                              std::vector<SyntaxTrees::Trees::Span>& spans, std::vector<HighlightSpan>& fresh) {
    using Span = SyntaxTrees::Trees::Span;
    TextCursor reader(text);
    std::size_t start = mend.from;
    std::size_t end = mend.to;
    while (true) {
        const auto [new_start, new_end] = syntax_detail::match_extent(config, tree, cursor, start, end);
        const auto [old_start, old_end] = syntax_detail::match_extent(config, old_tree, cursor, start, end);
        std::size_t grown_start = std::min(new_start, old_start);
        std::size_t grown_end = std::max(new_end, old_end);
        const auto first =
            std::ranges::partition_point(spans, [&](const Span& span) { return span.end <= grown_start; });
        if (first != spans.end() && first->start < grown_start) grown_start = first->start;
        const std::size_t old_grown_end = mend.unmoved(grown_end);
        const auto last =
            std::ranges::partition_point(spans, [&](const Span& span) { return span.start < old_grown_end; });
        if (last != spans.begin() && std::prev(last)->end > old_grown_end) grown_end = mend.moved(std::prev(last)->end);
        std::tie(grown_start, grown_end) = whole_lines(reader, grown_start, grown_end);
        if (grown_start >= start && grown_end <= end) break;
        start = std::min(start, grown_start);
        end = std::max(end, grown_end);
    }
    syntax_detail::highlight_tree(config, tree, text, cursor, fresh, start, end);

    const std::size_t previous_end = mend.unmoved(end);
    const auto first = std::ranges::partition_point(spans, [&](const Span& span) { return span.end <= start; });
    const auto last = std::ranges::partition_point(spans, [&](const Span& span) { return span.start < previous_end; });
    const auto at = first - spans.begin();
    const auto replaced = last - first;
    const auto added = static_cast<std::ptrdiff_t>(fresh.size());
    if (added > replaced) {
        spans.insert(spans.begin() + at + replaced, static_cast<std::size_t>(added - replaced), Span{});
    } else {
        spans.erase(spans.begin() + at + added, spans.begin() + at + replaced);
    }
    for (std::ptrdiff_t i = 0; i < added; ++i) {
        const HighlightSpan& span = fresh[static_cast<std::size_t>(i)];
        spans[static_cast<std::size_t>(at + i)] = {static_cast<uint32_t>(span.start), static_cast<uint32_t>(span.end),
                                                   span.kind};
    }
    // Unsigned arithmetic wraps, so adding the change's two's complement moves spans back as well.
    const auto shift = static_cast<uint32_t>(mend.size_change);
    for (auto it = spans.begin() + at + added; it != spans.end(); ++it) {
        it->start += shift;
        it->end += shift;
    }
    return HighlightMend{start, end, previous_end, mend.line_change};
}

// The analysis of an edited text from the analysis of the text before the edits: the highlight
// query, the folds and the outline run again only where the tree or the text changed, and their
// results replace the earlier ones there. `earlier` holds the edited trees the new tree was
// parsed from.
template <class Lap>
Results mend_analysis(const HighlightConfiguration& config, TSQueryCursor* cursor, LanguageId language,
                      const TextSource& text, SyntaxTrees::Trees& earlier, const TSTree* tree,
                      const std::vector<ByteSpan>& changed, SyntaxAnalysis& analysis, SyntaxPhaseTimes& times,
                      Lap take_lap) {
    Results& previous = *earlier.results;
    std::size_t low = earlier.edited ? earlier.changed_start : std::numeric_limits<std::size_t>::max();
    std::size_t high = earlier.edited ? earlier.changed_end : 0;
    for (const auto& [start, end] : changed) {
        low = std::min(low, start);
        high = std::max(high, end);
    }
    const TSNode root = ts_tree_root_node(tree);
    analysis.has_errors = ts_node_has_error(root);
    Results results;
    if (low > high) {
        // Neither the text nor the tree changed.
        results = std::move(previous);
        analysis.highlight_mend = HighlightMend{};
        times.highlight = take_lap();
    } else {
        const auto [from, to] = lines_around(text, low, high);
        Mend mend{from, to, earlier.size_change, earlier.line_change};

        if (syntax_detail::configuration_has_locals(config)) {
            // A local's highlight follows its definition anywhere in the scope: redone whole.
            syntax_detail::highlight_tree(config, tree, text, cursor, analysis.highlights);
            results.highlights = compact_spans(analysis.highlights);
        } else {
            results.highlights = std::move(previous.highlights);
            analysis.highlight_mend = mend_highlights(config, cursor, text, tree, earlier.main.get(), mend,
                                                      results.highlights, analysis.highlights);
        }
        times.highlight = take_lap();

        results.folds = splice_items(
            std::move(previous.folds), syntax_detail::collect_fold_regions(language, root, from, to), mend,
            [](const FoldRegion& f) { return f.start_byte; }, [](const FoldRegion& f) { return f.end_byte; },
            [&](FoldRegion& f) {
                f.start_byte = mend.moved(f.start_byte);
                f.end_byte = mend.moved(f.end_byte);
                f.start_line = mend.moved_line(f.start_line);
                f.end_line = mend.moved_line(f.end_line);
            },
            syntax_detail::fold_precedes);
        times.folds = take_lap();

        results.outline = splice_items(
            std::move(previous.outline), syntax_detail::collect_outline_entries(language, root, text, from, to), mend,
            [](const syntax_detail::OutlineEntry& e) { return e.node_start; },
            [](const syntax_detail::OutlineEntry& e) { return e.node_end; },
            [&](syntax_detail::OutlineEntry& e) {
                e.node_start = mend.moved(e.node_start);
                e.node_end = mend.moved(e.node_end);
                e.symbol.start = mend.moved(e.symbol.start);
                e.symbol.end = mend.moved(e.symbol.end);
                e.symbol.line = mend.moved_line(e.symbol.line);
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
                                                                       const TextSource& text, SyntaxTrees& trees) {
    // The old trees serve only a parse in their own language; whatever happens next, they are
    // replaced by this parse's trees or dropped.
    std::unique_ptr<SyntaxTrees::Trees> old = std::move(trees.trees_);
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
    TreePtr tree;
    ParseFindings findings;
    lap = clock.now();
    switch (parse(parser, old.get(), text, state, tree, findings)) {
        case ParseOutcome::parsed:
            break;
        case ParseOutcome::timed_out:
            analysis.warnings.push_back(timeout_warning(name, state.parse_time_limit));
            return analysis;
        case ParseOutcome::failed:
            return std::unexpected(error(V::highlight, name));
    }
    state.phase_times.parse = take_lap();
    // Markdown's scanners do not always reparse an edited tree as they parse the text from scratch,
    // so its trees are not kept, and neither is anything to mend.
    const bool keep = language != LanguageId::markdown;
    if (keep && old && old->results) {
        SyntaxTrees::Trees::Results results =
            mend_analysis(config, state.cursor.get(), language, text, *old, tree.get(), findings.changed, analysis,
                          state.phase_times, take_lap);
        trees.trees_ = std::make_unique<SyntaxTrees::Trees>(std::move(tree), language, std::move(results));
        trees.trees_->error_spans = std::move(findings.errors);
        return analysis;
    }
    syntax_detail::highlight_tree(config, tree.get(), text, state.cursor.get(), analysis.highlights, 0,
                                  std::numeric_limits<uint32_t>::max(), state.stop);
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

    // The structural passes read the tree of the highlighting parse: a second parse of the same
    // text with the same grammar would build the same tree.
    state.phase_times.highlight = take_lap();
    const TSNode root = ts_tree_root_node(tree.get());
    analysis.has_errors = ts_node_has_error(root);
    analysis.folds = syntax_detail::collect_fold_regions(language, root);
    state.phase_times.folds = take_lap();
    std::vector<syntax_detail::OutlineEntry> outline = syntax_detail::collect_outline_entries(language, root, text);
    analysis.outline = syntax_detail::outline_symbols(outline);
    state.phase_times.outline = take_lap();
    if (keep) {
        trees.trees_ = std::make_unique<SyntaxTrees::Trees>(
            std::move(tree), language,
            SyntaxTrees::Trees::Results{compact_spans(analysis.highlights), analysis.folds, std::move(outline)});
        trees.trees_->error_spans = std::move(findings.errors);
    }
    return analysis;
}

}  // namespace quillmark
