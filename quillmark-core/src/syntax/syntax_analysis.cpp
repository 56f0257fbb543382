#include "quillmark/syntax/syntax_analysis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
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
};

SyntaxTrees::SyntaxTrees() = default;
SyntaxTrees::~SyntaxTrees() = default;
SyntaxTrees::SyntaxTrees(SyntaxTrees&&) noexcept = default;
SyntaxTrees& SyntaxTrees::operator=(SyntaxTrees&&) noexcept = default;
bool SyntaxTrees::empty() const { return !trees_ || !trees_->main; }
LanguageId SyntaxTrees::language() const { return trees_ ? trees_->language : LanguageId::plain_text; }
void SyntaxTrees::clear() { trees_.reset(); }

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

// A parse of `text`; with `old`, an edited tree of an earlier text, only what changed is reparsed.
// Error recovery around reused nodes can settle differently from a parse from scratch, so a
// reparse that ends with a syntax error is redone from scratch, within the same time bound.
ParseOutcome parse(TSParser* parser, const TSTree* old, const TextSource& text, const SyntaxEngine::State& state,
                   TreePtr& tree) {
    TextReader reader(text);
    TSInput input{&reader, read_text, TSInputEncodingUTF8, nullptr};
    Deadline deadline{*state.clock, state.clock->now() + state.parse_time_limit, state.stop};
    TSParseOptions options{&deadline, past_deadline};
    tree.reset(ts_parser_parse_with_options(parser, old, input, options));
    if (tree && old && ts_node_has_error(ts_tree_root_node(tree.get())))
        tree.reset(ts_parser_parse_with_options(parser, nullptr, input, options));
    if (tree) return ParseOutcome::parsed;
    ts_parser_reset(parser);
    return deadline.expired ? ParseOutcome::timed_out : ParseOutcome::failed;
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
    lap = clock.now();
    switch (parse(parser, old ? old->main.get() : nullptr, text, state, tree)) {
        case ParseOutcome::parsed:
            break;
        case ParseOutcome::timed_out:
            analysis.warnings.push_back(timeout_warning(name, state.parse_time_limit));
            return analysis;
        case ParseOutcome::failed:
            return std::unexpected(error(V::highlight, name));
    }
    state.phase_times.parse = take_lap();
    syntax_detail::highlight_tree(config, tree.get(), text, state.cursor.get(), analysis.highlights);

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
            switch (parse(parser, nullptr, text, state, inline_tree)) {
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
    analysis.outline = syntax_detail::collect_outline(language, root, text);
    state.phase_times.outline = take_lap();
    // Markdown's scanners do not always reparse an edited tree as they parse the text from scratch,
    // so its trees are not kept.
    if (language != LanguageId::markdown)
        trees.trees_ = std::make_unique<SyntaxTrees::Trees>(std::move(tree), language);
    return analysis;
}

}  // namespace quillmark
