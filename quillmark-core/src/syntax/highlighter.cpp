/*
 * Compiles a grammar's query texts into one tree-sitter query and runs it over a tree to produce
 * highlight spans. The texts are joined in the order injections, locals, highlights, and two
 * pattern indexes in `HighlightConfiguration` tell the groups apart afterwards. `highlight_tree`
 * then drives a pass: `CaptureStream` yields the captures whose text predicates hold, the locals
 * among them maintain a stack of scopes with their definitions, and `SpanWriter` flattens nested
 * highlights into spans. The configuration is not changed by a pass; the cursor and the scopes
 * belong to one pass at a time.
 */
#include "syntax/highlighter.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <variant>

namespace quillmark::syntax_detail {

namespace {

struct QueryDeleter {
    void operator()(TSQuery* query) const { ts_query_delete(query); }
};

// A predicate on captured text, evaluated for every match of its pattern.
struct TextPredicate {
    enum class Op { eq_string, eq_capture, regex, any_of };
    // Decides which operand is read: `value` for eq_string, `other_capture` for eq_capture,
    // `regex` for regex and `values` for any_of.
    Op op = Op::eq_string;
    uint32_t capture = 0;
    uint32_t other_capture = 0;
    std::string value;
    std::shared_ptr<const re2::RE2> regex;
    std::vector<std::string> values;
    // False for the "not-" forms. A comparison counts as a hit when its outcome equals this flag,
    // so the negated forms need no code of their own.
    bool positive = true;
    bool match_all = true;  // "eq?" requires every captured node; "any-eq?" one of them
};

// Kept at the pattern's own index in the query. The defaults are what a pattern without directives
// gets.
struct PatternInfo {
    std::vector<TextPredicate> predicates;
    bool non_local = false;      // carries `#is-not? local`
    bool scope_inherits = true;  // `#set! local.scope-inherits`
};

}  // namespace

class HighlightConfiguration {
public:
    const TSLanguage* language = nullptr;
    std::unique_ptr<TSQuery, QueryDeleter> query;
    // Both are counts of leading patterns. With 2 injection and 3 locals patterns they are 2 and
    // 5: patterns 0 and 1 are injections, 2 to 4 locals, and 5 onwards highlights.
    uint32_t locals_pattern_index = 0;
    uint32_t highlights_pattern_index = 0;
    // Indexed by capture id. An empty entry is a capture whose name is not recognised; it gives no
    // highlight of its own.
    std::vector<std::optional<HighlightKind>> capture_kinds;
    std::vector<PatternInfo> patterns;
    // Each of these stays empty when the query has no capture of that name, and the matching
    // branch in `highlight_tree` is then never taken.
    std::optional<uint32_t> local_scope_capture;
    std::optional<uint32_t> local_def_capture;
    std::optional<uint32_t> local_def_value_capture;
    std::optional<uint32_t> local_ref_capture;
    bool cross_capture_predicates = false;  // see `configuration_has_cross_capture_predicates`
};

namespace {

std::string render_query_error(std::string_view source, uint32_t offset, TSQueryError error) {
    // This error concerns the grammar as a whole, so there is no place in the query to point at.
    if (error == TSQueryErrorLanguage) return "Incompatible language version";
    std::size_t row = 0;
    std::size_t line_start = 0;
    std::string_view line;
    while (true) {
        const auto newline = source.find('\n', line_start);
        const std::size_t line_end = newline == std::string_view::npos ? source.size() : newline;
        // A line break belongs to the line it ends. For "ab\ncd" and offset 4, the first line ends
        // at 2 and is passed over, the second starts at 3, and the error is reported at 2:2.
        if (line_end + 1 > offset || newline == std::string_view::npos) {
            line = source.substr(line_start, line_end - line_start);
            break;
        }
        line_start = line_end + 1;
        ++row;
    }
    const std::size_t column = offset - line_start;
    std::string message;
    std::string_view kind;
    switch (error) {
        case TSQueryErrorNodeType:
        case TSQueryErrorField:
        case TSQueryErrorCapture: {
            // The offset is clamped because `substr` throws when its start lies past the end.
            const std::string_view suffix = source.substr(std::min<std::size_t>(offset, source.size()));
            std::size_t end = 0;
            while (end < suffix.size()) {
                const unsigned char c = static_cast<unsigned char>(suffix[end]);
                // Bytes from 0x80 up are taken as part of the name, so a UTF-8 character is not
                // cut in the message.
                if (!(std::isalnum(c) || c == '_' || c == '-' || c >= 0x80)) break;
                ++end;
            }
            message = std::string(suffix.substr(0, end));
            kind = error == TSQueryErrorNodeType ? "Invalid node type "
                   : error == TSQueryErrorField  ? "Invalid field name "
                                                 : "Invalid capture name ";
            break;
        }
        case TSQueryErrorStructure:
            kind = "Impossible pattern:\n";
            message = fmt::format("{}\n{}^", line, std::string(column, ' '));
            break;
        default:
            kind = "Invalid syntax:\n";
            message = fmt::format("{}\n{}^", line, std::string(column, ' '));
            break;
    }
    return fmt::format("Query error at {}:{}. {}{}", row + 1, column + 1, kind, message);
}

// The view points into memory that the query owns and ends with it.
std::string_view capture_name(const TSQuery* query, uint32_t id) {
    uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(query, id, &length);
    return {name, length};
}

std::string_view string_value(const TSQuery* query, uint32_t id) {
    uint32_t length = 0;
    const char* value = ts_query_string_value_for_id(query, id, &length);
    return {value, length};
}

// The position reported is the start of the pattern that holds the predicate, not of the predicate
// itself, since that is the offset the query can supply.
std::string predicate_error(std::string_view source, uint32_t pattern_offset, std::string message) {
    std::size_t row = 0;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < pattern_offset && i < source.size(); ++i)
        if (source[i] == '\n') {
            ++row;
            line_start = i + 1;
        }
    return fmt::format("Query error at {}:{}. Invalid predicate: {}", row + 1, pattern_offset - line_start + 1,
                       message);
}

// Reads the predicates of every pattern: text predicates become filters, `set!` and `is?`/`is-not?`
// become pattern properties, anything else is accepted and filters nothing.
std::expected<void, std::string> read_predicates(HighlightConfiguration& config, std::string_view source) {
    const TSQuery* query = config.query.get();
    const uint32_t pattern_count = ts_query_pattern_count(query);
    // Sized before any predicate is read, so that each pattern number the cursor later reports is
    // a valid index, even for patterns without predicates.
    config.patterns.resize(pattern_count);
    for (uint32_t pattern = 0; pattern < pattern_count; ++pattern) {
        uint32_t step_count = 0;
        const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &step_count);
        auto& info = config.patterns[pattern];
        const uint32_t pattern_offset = ts_query_start_byte_for_pattern(query, pattern);
        std::size_t i = 0;
        while (i < step_count) {
            // The steps of all predicates of a pattern lie in one array, each closed by a Done
            // step. `(#eq? @a "x")` is a string, a capture, a string and Done: `predicate` takes
            // the first three, `args` the last two of those, and the next predicate starts at step
            // 4.
            std::size_t end = i;
            while (end < step_count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
            const std::span<const TSQueryPredicateStep> predicate(steps + i, end - i);
            i = end + 1;
            if (predicate.empty() || predicate[0].type != TSQueryPredicateStepTypeString) {
                return std::unexpected(
                    predicate_error(source, pattern_offset, "predicate must begin with a literal value"));
            }
            const std::string_view name = string_value(query, predicate[0].value_id);
            const auto args = predicate.subspan(1);
            const auto is_capture = [&](std::size_t n) { return args[n].type == TSQueryPredicateStepTypeCapture; };
            const auto wrong_count = [&](std::size_t expected) {
                return std::unexpected(
                    predicate_error(source, pattern_offset,
                                    fmt::format("Wrong number of arguments to #{} predicate. Expected {}, got {}.",
                                                name, expected, args.size())));
            };
            if (name == "eq?" || name == "not-eq?" || name == "any-eq?" || name == "any-not-eq?") {
                if (args.size() != 2) return wrong_count(2);
                if (!is_capture(0))
                    return std::unexpected(
                        predicate_error(source, pattern_offset,
                                        fmt::format("First argument to #{} predicate must be a capture name.", name)));
                TextPredicate p;
                p.positive = name == "eq?" || name == "any-eq?";
                // The "any-" forms hold as soon as one captured node is a hit; the others need
                // each node to be one.
                p.match_all = !name.starts_with("any-");
                p.capture = args[0].value_id;
                if (is_capture(1)) {
                    p.op = TextPredicate::Op::eq_capture;
                    p.other_capture = args[1].value_id;
                } else {
                    p.op = TextPredicate::Op::eq_string;
                    // Copied, so the predicate does not depend on the query's own string storage.
                    p.value = std::string(string_value(query, args[1].value_id));
                }
                info.predicates.push_back(std::move(p));
            } else if (name == "match?" || name == "not-match?" || name == "any-match?" || name == "any-not-match?") {
                if (args.size() != 2) return wrong_count(2);
                if (!is_capture(0) || is_capture(1))
                    return std::unexpected(predicate_error(
                        source, pattern_offset,
                        fmt::format("#{} predicate takes a capture name and a regular expression.", name)));
                TextPredicate p;
                p.op = TextPredicate::Op::regex;
                p.positive = name == "match?" || name == "any-match?";
                p.match_all = !name.starts_with("any-");
                p.capture = args[0].value_id;
                re2::RE2::Options options;
                // The error goes back to the caller in the result, so RE2 need not log it as well.
                options.set_log_errors(false);
                // Compiled once with the configuration instead of for each match. A bad expression
                // makes the whole configuration fail here and cannot surface during a highlighting
                // pass.
                auto regex = std::make_shared<re2::RE2>(std::string(string_value(query, args[1].value_id)), options);
                if (!regex->ok()) return std::unexpected(predicate_error(source, pattern_offset, regex->error()));
                p.regex = std::move(regex);
                info.predicates.push_back(std::move(p));
            } else if (name == "any-of?" || name == "not-any-of?") {
                // The message counts only the literals after the capture: with `@a` alone `args`
                // has one element and the text says "got 0". Zero arguments are handled apart
                // because the unsigned subtraction would wrap.
                if (args.size() < 2)
                    return std::unexpected(predicate_error(
                        source, pattern_offset,
                        fmt::format("Wrong number of arguments to #{} predicate. Expected at least 1, got {}.", name,
                                    args.size() == 0 ? 0 : args.size() - 1)));
                if (!is_capture(0))
                    return std::unexpected(
                        predicate_error(source, pattern_offset,
                                        fmt::format("First argument to #{} predicate must be a capture name.", name)));
                TextPredicate p;
                p.op = TextPredicate::Op::any_of;
                p.positive = name == "any-of?";
                p.capture = args[0].value_id;
                for (std::size_t a = 1; a < args.size(); ++a) {
                    if (is_capture(a))
                        return std::unexpected(predicate_error(
                            source, pattern_offset, fmt::format("Arguments to #{} predicate must be literals.", name)));
                    p.values.emplace_back(string_value(query, args[a].value_id));
                }
                info.predicates.push_back(std::move(p));
            } else if (name == "set!" || name == "is?" || name == "is-not?") {
                // Properties: a key, an optional value, possibly a capture among them.
                std::vector<std::string_view> strings;
                for (const auto& arg : args)
                    if (arg.type == TSQueryPredicateStepTypeString)
                        strings.push_back(string_value(query, arg.value_id));
                // A property without any literal has no key, so there is nothing to record.
                if (strings.empty()) continue;
                const std::string_view key = strings[0];
                const std::optional<std::string_view> value =
                    strings.size() > 1 ? std::optional(strings[1]) : std::nullopt;
                // Without a value the directive means true; a value other than "true" turns
                // inheritance off.
                if (name == "set!" && key == "local.scope-inherits") info.scope_inherits = !value || *value == "true";
                if (name == "is-not?" && key == "local") info.non_local = true;
            }
            // Other predicates and directives (`#lua-match?`, `#has-ancestor?`, `#offset!`…) filter nothing.
        }
    }
    return {};
}

// The node's text: a view into the text's chunk, or into `copy` when the node crosses a chunk seam.
std::string_view node_text(TextCursor& text, TSNode node, std::string& copy) {
    // When the text had to be joined, the view lasts only until `copy` is used again. Callers that
    // need two texts at once pass two buffers.
    return text.range(ts_node_start_byte(node), ts_node_end_byte(node), copy);
}

// The predicates of a pattern are joined by "and": the first that fails rejects the match, and a
// pattern without any accepts each match.
bool satisfies(const PatternInfo& info, std::span<const TSQueryCapture> captures, TextCursor& text) {
    std::string copy, other_copy;
    for (const auto& p : info.predicates) {
        // A capture under a quantifier can hold several nodes in one match, or none, so each
        // predicate works on a list.
        const auto nodes_of = [&](uint32_t capture) {
            std::vector<TSNode> nodes;
            for (const auto& c : captures)
                if (c.index == capture) nodes.push_back(c.node);
            return nodes;
        };
        bool ok = true;
        switch (p.op) {
            case TextPredicate::Op::eq_string:
            case TextPredicate::Op::regex: {
                const auto test = [&](TSNode node) {
                    const auto t = node_text(text, node, copy);
                    if (p.op == TextPredicate::Op::eq_string) return t == p.value;
                    // The match is not anchored: an expression has to carry its own ^ and $ to
                    // cover the whole node.
                    return re2::RE2::PartialMatch(re2::StringPiece(t.data(), t.size()), *p.regex);
                };
                // This is also the answer when the capture has no node: `eq?` then holds and
                // `any-eq?` does not. For nodes "x" and "y" against "x", `eq?` fails at "y", while
                // `any-eq?` succeeds at "x".
                ok = p.match_all;
                for (TSNode node : nodes_of(p.capture)) {
                    const bool hit = test(node) == p.positive;
                    if (!hit && p.match_all) {
                        ok = false;
                        break;
                    }
                    if (hit && !p.match_all) {
                        ok = true;
                        break;
                    }
                }
                break;
            }
            case TextPredicate::Op::eq_capture: {
                const auto left = nodes_of(p.capture);
                const auto right = nodes_of(p.other_capture);
                ok = p.match_all;
                // Nodes are compared in pairs, first with first and so on; those beyond the
                // shorter list are not looked at.
                for (std::size_t n = 0; n < std::min(left.size(), right.size()); ++n) {
                    const bool hit =
                        (node_text(text, left[n], copy) == node_text(text, right[n], other_copy)) == p.positive;
                    if (!hit && p.match_all) {
                        ok = false;
                        break;
                    }
                    if (hit && !p.match_all) {
                        ok = true;
                        break;
                    }
                }
                break;
            }
            case TextPredicate::Op::any_of:
                for (TSNode node : nodes_of(p.capture)) {
                    const auto t = node_text(text, node, copy);
                    // `not-any-of?` fails on the first node whose text is in the list, `any-of?`
                    // on the first whose text is not. `match_all` plays no part here.
                    if ((std::ranges::find(p.values, t) != p.values.end()) != p.positive) {
                        ok = false;
                        break;
                    }
                }
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// One capture as the iterator sees it: the match it belongs to, copied out of the cursor.
struct CaptureEvent {
    uint32_t match_id = 0;
    uint32_t pattern_index = 0;
    TSNode node{};
    uint32_t capture_id = 0;
    // A copy, because the capture array of a match belongs to the cursor and does not outlast its
    // next step, and the look-ahead takes that step early.
    std::vector<TSQueryCapture> match_captures;
};

// The query cursor's captures with one capture of look-ahead; matches whose text predicates fail
// are removed from the cursor and never seen.
class CaptureStream {
public:
    CaptureStream(const HighlightConfiguration& config, TSQueryCursor* cursor, TextCursor& text, std::size_t from,
                  std::size_t to, std::atomic<bool>* read_outside)
        : config_(config), cursor_(cursor), text_(text), from_(from), to_(to), read_outside_(read_outside) {}

    // The pointer refers to `peeked_` and is good until the next call of `next`. Null means that
    // the cursor has run out.
    const CaptureEvent* peek() {
        if (!peeked_) peeked_ = fetch();
        return peeked_ ? &*peeked_ : nullptr;
    }
    std::optional<CaptureEvent> next() {
        // An event already looked at must be handed out before the cursor moves on, otherwise it
        // would be lost or come out of order.
        if (!peeked_) return fetch();
        auto event = std::move(peeked_);
        peeked_.reset();
        return event;
    }
    // Stops the cursor from reporting further captures of the match. An event already held in
    // `peeked_` still comes out.
    void remove_match(uint32_t match_id) { ts_query_cursor_remove_match(cursor_, match_id); }

private:
    std::optional<CaptureEvent> fetch() {
        TSQueryMatch match;
        uint32_t capture_index = 0;
        while (ts_query_cursor_next_capture(cursor_, &match, &capture_index)) {
            const std::span<const TSQueryCapture> captures(match.captures, match.capture_count);
            const auto& info = config_.patterns[match.pattern_index];
            // Tells the caller that the outcome of this pass may depend on text outside from..to.
            // It is noted before the predicates run, since a match that they reject depends on
            // that text just as much. Relaxed order is enough for a flag that publishes no other
            // data.
            if (read_outside_ && !info.predicates.empty()) {
                for (const TSQueryCapture& capture : captures) {
                    if (ts_node_start_byte(capture.node) < from_ || ts_node_end_byte(capture.node) > to_)
                        read_outside_->store(true, std::memory_order_relaxed);
                }
            }
            if (!info.predicates.empty() && !satisfies(info, captures, text_)) {
                // The cursor reports a match once per capture, so without the removal the rejected
                // match would come back with its next capture.
                ts_query_cursor_remove_match(cursor_, match.id);
                continue;
            }
            CaptureEvent event;
            event.match_id = match.id;
            event.pattern_index = match.pattern_index;
            event.node = captures[capture_index].node;
            event.capture_id = captures[capture_index].index;
            // Only a local definition looks at the rest of its match (for its value's range).
            if (match.pattern_index < config_.highlights_pattern_index && config_.local_def_value_capture)
                event.match_captures.assign(captures.begin(), captures.end());
            return event;
        }
        return std::nullopt;
    }

    const HighlightConfiguration& config_;
    TSQueryCursor* cursor_;
    TextCursor& text_;
    std::size_t from_;
    std::size_t to_;
    std::atomic<bool>* read_outside_;
    std::optional<CaptureEvent> peeked_;
};

struct LocalDefinition {
    // Views either the text's chunks or a string in `joined_names`, and so must not outlive the
    // pass.
    std::string_view name;
    // References that start before this byte do not see the definition, so a name used inside its
    // own initial value refers to an earlier definition. It is 0 when the match has no value
    // capture.
    std::size_t value_end = 0;
    // Empty until the highlight of the defining node itself has been decided, later in the same
    // turn of the main loop.
    std::optional<HighlightKind> highlight;
};

struct LocalScope {
    bool inherits = true;
    std::size_t end = 0;
    std::vector<LocalDefinition> definitions;
};

// Turns highlight start/end events into spans of the innermost open highlight.
class SpanWriter {
public:
    explicit SpanWriter(std::vector<HighlightSpan>& spans) : spans_(spans) {}
    void advance_to(std::size_t offset) {
        // An offset at or behind the current position writes nothing, so the spans come out in
        // order, without overlap and never empty.
        if (offset <= position_) return;
        if (!open_.empty())
            spans_.push_back(HighlightSpan{static_cast<uint32_t>(position_), static_cast<uint32_t>(offset),
                                           no_span_style, open_.back()});
        position_ = offset;
    }
    void start(std::size_t offset, HighlightKind kind) {
        // The text up to here still belongs to the outer highlight, so it is written before the
        // new one is pushed. Starting A at 0 and B at 3, then ending at 5 and at 9, gives A 0..3,
        // B 3..5 and A 5..9.
        advance_to(offset);
        open_.push_back(kind);
    }
    void end(std::size_t offset) {
        advance_to(offset);
        if (!open_.empty()) open_.pop_back();
    }

private:
    std::vector<HighlightSpan>& spans_;
    std::vector<HighlightKind> open_;
    std::size_t position_ = 0;
};

}  // namespace

std::expected<std::shared_ptr<const HighlightConfiguration>, std::string> compile_highlight_configuration(
    const TSLanguage* language, std::string_view highlights, std::string_view injections, std::string_view locals) {
    std::string source;
    source.reserve(injections.size() + locals.size() + highlights.size());
    // The order is part of the design: the group of a pattern is later read from its number alone,
    // and the offsets noted between the appends mark where each group starts.
    source.append(injections);
    const std::size_t locals_offset = source.size();
    source.append(locals);
    const std::size_t highlights_offset = source.size();
    source.append(highlights);

    uint32_t error_offset = 0;
    TSQueryError error_type = TSQueryErrorNone;
    auto config = std::make_shared<HighlightConfiguration>();
    config->language = language;
    config->query.reset(
        ts_query_new(language, source.data(), static_cast<uint32_t>(source.size()), &error_offset, &error_type));
    if (!config->query) return std::unexpected(render_query_error(source, error_offset, error_type));

    const TSQuery* query = config->query.get();
    const uint32_t pattern_count = ts_query_pattern_count(query);
    for (uint32_t i = 0; i < pattern_count; ++i) {
        // Patterns are numbered in the order of the source, so counting those that start before an
        // offset gives the index of the first one after it.
        const uint32_t offset = ts_query_start_byte_for_pattern(query, i);
        if (offset < highlights_offset) {
            ++config->highlights_pattern_index;
            if (offset < locals_offset) ++config->locals_pattern_index;
        }
    }
    // Needs the query to be compiled; the check for several captures below in turn needs the
    // predicates read here.
    if (auto predicates = read_predicates(*config, source); !predicates) return std::unexpected(predicates.error());
    const uint32_t captures = ts_query_capture_count(query);
    for (uint32_t pattern = 0; pattern < pattern_count && !config->cross_capture_predicates; ++pattern) {
        if (config->patterns[pattern].predicates.empty()) continue;
        uint32_t used = 0;
        for (uint32_t capture = 0; capture < captures; ++capture) {
            // A quantifier other than zero means that the capture occurs in this pattern. More
            // than one such capture in a pattern with predicates means that a node's highlight may
            // hang on the text of another node. One such pattern settles it, so the loop stops
            // there.
            if (ts_query_capture_quantifier_for_id(query, pattern, capture) != TSQuantifierZero) ++used;
        }
        config->cross_capture_predicates = used > 1;
    }

    const uint32_t capture_count = ts_query_capture_count(query);
    config->capture_kinds.resize(capture_count);
    // Resolves names to ids and kinds once, so that a pass compares only numbers.
    for (uint32_t id = 0; id < capture_count; ++id) {
        const std::string_view name = capture_name(query, id);
        if (const auto index = match_capture_name(name)) config->capture_kinds[id] = recognised_capture_kind(*index);
        if (name == "local.scope") config->local_scope_capture = id;
        if (name == "local.definition") config->local_def_capture = id;
        if (name == "local.definition-value") config->local_def_value_capture = id;
        if (name == "local.reference") config->local_ref_capture = id;
    }
    return config;
}

const TSLanguage* configuration_language(const HighlightConfiguration& configuration) { return configuration.language; }

bool configuration_has_locals(const HighlightConfiguration& config) {
    return config.local_scope_capture || config.local_def_capture || config.local_ref_capture;
}

void for_each_match(const HighlightConfiguration& config, const TSTree* tree, TSQueryCursor* cursor, std::size_t from,
                    std::size_t to, const std::function<void(const TSQueryMatch&)>& visit) {
    // The cursor may come from an earlier use and still carry that range, so it is set before each
    // run. Matches that merely touch the range are reported too, so their nodes may reach past it.
    ts_query_cursor_set_byte_range(cursor, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
    ts_query_cursor_exec(cursor, config.query.get(), ts_tree_root_node(tree));
    // Text predicates are not evaluated here: a visitor that cares has to check with
    // `pattern_has_text_predicates`. The match's captures belong to the cursor and may be read
    // only during the call.
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor, &match)) visit(match);
}

bool configuration_has_cross_capture_predicates(const HighlightConfiguration& config) {
    return config.cross_capture_predicates;
}

bool pattern_has_text_predicates(const HighlightConfiguration& config, uint32_t pattern) {
    // A pattern number past the end is answered with false.
    return pattern < config.patterns.size() && !config.patterns[pattern].predicates.empty();
}

void highlight_tree(const HighlightConfiguration& config, const TSTree* tree, const TextSource& source,
                    TSQueryCursor* cursor, std::vector<HighlightSpan>& spans, std::size_t from, std::size_t to,
                    const std::stop_token& stop, std::atomic<bool>* read_outside) {
    // The range limits which matches are found, not the spans: a node that begins before `from` or
    // ends after `to` is written with its full extent.
    ts_query_cursor_set_byte_range(cursor, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
    ts_query_cursor_exec(cursor, config.query.get(), ts_tree_root_node(tree));
    TextCursor text(source);
    CaptureStream stream(config, cursor, text, from, to, read_outside);
    // Names of local definitions view the text's chunks; the few that cross a seam are kept here.
    std::deque<std::string> joined_names;
    std::string copy;
    SpanWriter writer(spans);
    // End offsets of the open highlights, innermost last. It grows and shrinks together with the
    // stack inside `SpanWriter`; pushing to one without the other would close the wrong highlight.
    std::vector<std::size_t> end_stack;
    // The outermost scope holds definitions made outside any captured scope. It reaches to the
    // largest offset and is never popped, so `scopes.back()` is valid throughout.
    std::vector<LocalScope> scopes{{false, std::numeric_limits<std::size_t>::max(), {}}};

    std::size_t events = 0;
    while (true) {
        // A pass over a big tree takes seconds; a worker told to stop (the window closing) ends it.
        if (++events % 4096 == 0 && stop.stop_requested()) break;
        const CaptureEvent* upcoming = stream.peek();
        if (!upcoming) break;
        const std::size_t range_start = ts_node_start_byte(upcoming->node);
        const std::size_t range_end = ts_node_end_byte(upcoming->node);
        // Close every highlight that ends before this node starts.
        if (!end_stack.empty() && end_stack.back() <= range_start) {
            // Closes one highlight per turn. The upcoming capture is still only peeked at, so the
            // loop comes back to it until no earlier end is left.
            writer.end(end_stack.back());
            end_stack.pop_back();
            continue;
        }
        CaptureEvent event = *stream.next();

        if (event.pattern_index < config.locals_pattern_index) {
            // An injection: compiled, never followed.
            stream.remove_match(event.match_id);
            continue;
        }

        while (scopes.size() > 1 && range_start > scopes.back().end) scopes.pop_back();

        // The two levels differ: the outer one is empty when no definition was found, the inner
        // one when a definition was found that has no highlight. In the second case the node's own
        // highlight is used.
        std::optional<std::optional<HighlightKind>> reference_highlight;  // set when a definition was found
        // Indexes rather than a pointer, because both vectors may move their elements as they
        // grow.
        std::optional<std::pair<std::size_t, std::size_t>> definition_slot;
        bool handled_as_local_only = false;
        // Handles the locals captures of this node before its highlights. It relies on captures of
        // one node arriving in pattern order, where locals come first. Leaving through the loop
        // condition means that `event` now is a highlights capture of the same node.
        while (event.pattern_index < config.highlights_pattern_index) {
            if (config.local_scope_capture && event.capture_id == *config.local_scope_capture) {
                definition_slot.reset();
                // Pushed before later captures of the same node are read, so a definition on the
                // scope's own node lands inside the scope.
                scopes.push_back({config.patterns[event.pattern_index].scope_inherits, range_end, {}});
            } else if (config.local_def_capture && event.capture_id == *config.local_def_capture) {
                // A node that defines a name is not also treated as a reference to an older
                // definition of it.
                reference_highlight.reset();
                std::size_t value_end = 0;
                for (const auto& c : event.match_captures)
                    if (config.local_def_value_capture && c.index == *config.local_def_value_capture)
                        value_end = ts_node_end_byte(c.node);
                auto& scope = scopes.back();
                std::string_view name = node_text(text, event.node, copy);
                // Equal data pointers show that the name was joined in `copy`, which the next
                // lookup overwrites. A deque keeps its existing strings in place when one is
                // added, so the views in earlier definitions stay valid; a vector could move them.
                if (!name.empty() && name.data() == copy.data()) name = joined_names.emplace_back(std::move(copy));
                scope.definitions.push_back({name, value_end, std::nullopt});
                definition_slot = std::pair{scopes.size() - 1, scope.definitions.size() - 1};
            } else if (config.local_ref_capture && event.capture_id == *config.local_ref_capture && !definition_slot) {
                const std::string_view name = node_text(text, event.node, copy);
                // Searches from the innermost scope outwards and, within a scope, from the newest
                // definition back, so the nearest one wins. With a value ending at byte 20, a
                // reference at 15 passes the definition over and one at 20 takes it.
                for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
                    const auto found = std::find_if(
                        scope->definitions.rbegin(), scope->definitions.rend(),
                        [&](const LocalDefinition& d) { return d.name == name && range_start >= d.value_end; });
                    if (found != scope->definitions.rend()) {
                        // The search ends here even if the definition has no highlight: it still
                        // hides those of the same name further out.
                        reference_highlight = found->highlight;
                        break;
                    }
                    if (!scope->inherits) break;
                }
            }
            // Further captures of the same node continue here; anything else ends this node.
            const CaptureEvent* following = stream.peek();
            if (following && ts_node_eq(following->node, event.node)) {
                event = *stream.next();
                continue;
            }
            // The next capture is on another node, so this one had locals captures only and there
            // is nothing to colour.
            handled_as_local_only = true;
            break;
        }
        if (handled_as_local_only) continue;

        // The last highlights capture of a node decides; patterns marked `#is-not? local` are passed
        // over for local variables.
        const bool is_local = definition_slot.has_value() || (reference_highlight && reference_highlight->has_value());
        while (const CaptureEvent* following = stream.peek()) {
            if (!ts_node_eq(following->node, event.node)) break;
            CaptureEvent next = *stream.next();
            // Passing over the capture keeps the earlier choice in `event`, so a rule meant for
            // non-local names cannot replace it.
            if (is_local && config.patterns[next.pattern_index].non_local) continue;
            // The earlier capture has been outdone. Its match is removed so that its remaining
            // captures do not appear on later nodes.
            stream.remove_match(event.match_id);
            event = std::move(next);
        }

        const std::optional<HighlightKind> current = config.capture_kinds[event.capture_id];
        // Stored for the references that follow, which look it up by name. It has to wait until
        // here because the last highlights capture has only now been settled.
        if (definition_slot) scopes[definition_slot->first].definitions[definition_slot->second].highlight = current;

        // A reference takes the highlight of its definition: if a name was defined with kind A and
        // its use is captured as kind B, the use is shown as A.
        const std::optional<HighlightKind> chosen =
            (reference_highlight && reference_highlight->has_value()) ? *reference_highlight : current;
        // Without a kind nothing is opened, and text under this node keeps the highlight around
        // it.
        if (chosen) {
            end_stack.push_back(range_end);
            writer.start(range_start, *chosen);
        }
    }
    // Closes what is still open, innermost first, so the last spans reach their ends. This also
    // runs after a stop request, and the spans then cover only the part that was walked.
    while (!end_stack.empty()) {
        writer.end(end_stack.back());
        end_stack.pop_back();
    }
}

}  // namespace quillmark::syntax_detail
