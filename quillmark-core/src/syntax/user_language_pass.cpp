/*
 * Analyses text in a user-defined language and returns highlights, folds, an outline and warnings.
 * The highlighter's spans come first, because fold-keyword styling reads the comment and string
 * spans among them; default-style filling, sorting, folding by lines and the function list follow.
 * The function list compiles its expressions, matches them outside comments, narrows each match to
 * a name and adds line numbers at the end. One run state passes through that part, carrying its
 * deadline, counters, warnings and stop flag. Work that hits a limit keeps what it has found so
 * far and leaves a warning.
 */
#include "quillmark/syntax/user_language_pass.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/syntax/user_language_highlight.hpp"

namespace quillmark {

namespace {

// One budget shared by highlighting, fold-keyword styling and folding. The function list gets its
// own budget below, counted from when it starts, so the two add up to about 600 ms. Both are
// tested between steps, so a single long step can overrun them.
constexpr auto pass_time_limit = std::chrono::milliseconds(500);
constexpr auto function_list_time_limit = std::chrono::milliseconds(100);
// Caps the matches asked for per keyword and also the matches handled over all keywords together.
constexpr std::size_t fold_keyword_match_limit = 16'384;
constexpr std::size_t fold_region_limit = 10'000;
constexpr std::size_t fold_keyword_bytes = 256;

constexpr std::string_view deadline_message = "custom Function List analysis deadline reached";
constexpr std::string_view highlight_limit_message = "custom language highlight work limit reached";

// A run without a clock has no deadline.
bool deadline_passed(const FunctionListRunState& run) {
    return run.clock != nullptr && run.clock->now() >= run.deadline;
}

void stop_with(FunctionListRunState& run, std::string_view message) {
    run.stop = true;
    run.warnings.emplace(message);
}

// Tests whole decoded characters, not bytes. An empty word gives true, but the caller skips empty
// keywords before asking.
bool only_word_chars(std::string_view word) {
    for (std::size_t pos = 0; pos < word.size();) {
        const Utf8Scalar c = decode_utf8_at(word, pos);
        if (!is_word_char(c.value)) return false;
        pos += c.length;
    }
    return true;
}

// Whether [start, end) lies inside one of the sorted ranges, which do not overlap.
bool inside_one(const std::vector<ByteRange>& ranges, std::size_t start, std::size_t end) {
    // SIZE_MAX as the end makes the probe sort after a range with the same start, so stepping back
    // lands on that range. With {2,5} and {8,12}, asking for 8 to 10 probes {8,SIZE_MAX}, steps
    // back to {8,12} and gives true.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), ByteRange{start, SIZE_MAX});
    if (it == ranges.begin()) return false;
    --it;
    return it->first <= start && it->second >= end;
}

// Needs merged ranges: only then does the last range before end also reach furthest, so that one
// check is enough. Touching is not overlapping: with {2,5} and {8,12}, asking for 5 to 8 steps
// back to {2,5}, and 5 > 5 is false.
bool overlaps_merged(const std::vector<ByteRange>& ranges, std::size_t start, std::size_t end) {
    // The first range that starts at or after end cannot overlap; the one before it may.
    auto it = std::lower_bound(ranges.begin(), ranges.end(), ByteRange{end, 0});
    if (it == ranges.begin()) return false;
    --it;
    return it->second > start;
}

// Spans without a style take the default; the others take what their own style leaves unset.
void inherit_default(std::vector<HighlightSpan>& spans, std::vector<SyntaxTextStyle>& styles,
                     const SyntaxTextStyle& base) {
    // Styles are completed in place, so the style indexes already stored in the spans stay valid.
    for (SyntaxTextStyle& style : styles) {
        if (!style.font_family) style.font_family = base.font_family;
        if (!style.foreground) style.foreground = base.foreground;
        if (!style.background) style.background = base.background;
        if (!style.font_size) style.font_size = base.font_size;
    }
    const std::uint16_t default_index = intern_span_style(styles, base);
    for (HighlightSpan& span : spans) {
        if (span.style == no_span_style) span.style = default_index;
    }
}

// Restyles or adds the fold keywords; false when a bound stopped the step early.
bool style_fold_keywords(const UserLanguage& language, std::string_view text, std::vector<HighlightSpan>& spans,
                         std::vector<SyntaxTextStyle>& styles, const Clock& clock, Instant deadline) {
    // Both masks are taken before any keyword is styled, so restyling or adding spans below does
    // not change where later keywords may count.
    std::vector<ByteRange> any;
    std::vector<ByteRange> comments;
    for (const HighlightSpan& span : spans) {
        if (span.kind == HighlightKind::comment) comments.emplace_back(span.start, span.end);
        if (span.kind == HighlightKind::comment || span.kind == HighlightKind::string)
            any.emplace_back(span.start, span.end);
    }
    // The range helpers use binary search and look at a single neighbour, so they need sorted,
    // merged input.
    any = merge_byte_ranges(std::move(any));
    comments = merge_byte_ranges(std::move(comments));
    std::map<ByteRange, std::size_t> index;
    // If two spans cover the same range, emplace keeps the first, and that is the one a keyword
    // restyles.
    for (std::size_t i = 0; i < spans.size(); ++i) index.emplace(ByteRange{spans[i].start, spans[i].end}, i);
    std::size_t processed = 0;
    // The span test is the same as size >= udl_span_limit. It runs before each match, so there is
    // always room for the one span a match can add.
    auto exhausted = [&] { return clock.now() >= deadline || spans.size() > udl_span_limit - 1; };
    for (const FoldPair& pair : language.folds) {
        static constexpr std::array<std::string_view, 3> groups = {"FOLDER IN CODE1", "FOLDER IN CODE2",
                                                                   "FOLDER IN COMMENT"};
        // Groups count from 1 while the array counts from 0; other values would index outside it.
        if (pair.style_group < 1 || pair.style_group > 3) continue;
        const auto found_style = lookup_udl_style(language.styles, groups[pair.style_group - 1]);
        // Without a style there is nothing to paint, but the pair still folds, since
        // fold_by_keywords does not look at styles.
        if (!found_style) continue;
        const std::uint16_t style = intern_span_style(styles, found_style);
        const bool in_comment = pair.style_group == 3;
        for (const auto* list : {&pair.open, &pair.middle, &pair.close}) {
            for (const std::string& keyword : *list) {
                if (keyword.empty() || keyword.size() > fold_keyword_bytes) continue;
                if (exhausted()) return false;
                const auto found = find_literal_occurrences(text, keyword, language.case_insensitive,
                                                            only_word_chars(keyword), fold_keyword_match_limit);
                for (const auto& [start, end] : found) {
                    if (exhausted()) return false;
                    // A group 3 keyword must lie wholly inside a comment. Keywords of groups 1 and
                    // 2 must not overlap a comment or a string, not even partly.
                    const bool counts =
                        in_comment ? inside_one(comments, start, end) : !overlaps_merged(any, start, end);
                    if (counts) {
                        // Only an exact range match reuses a span; otherwise a new one is added,
                        // even if it overlaps another. Added spans are indexed too, so when two
                        // keywords hit the same range, the later one sets the style.
                        if (auto it = index.find({start, end}); it != index.end()) {
                            spans[it->second].style = style;
                            spans[it->second].kind = HighlightKind::keyword;
                        } else {
                            // The index entry must come before push_back, because spans.size() is
                            // then still the position the new span will get.
                            index.emplace(ByteRange{start, end}, spans.size());
                            // Span offsets are 32 bits wide, so the text has to be small enough to
                            // fit them; the pass turns away text above udl_scan_limit first.
                            spans.push_back(HighlightSpan{static_cast<std::uint32_t>(start),
                                                          static_cast<std::uint32_t>(end), style,
                                                          HighlightKind::keyword});
                        }
                    }
                    // Rejected matches count as well, so a keyword found mostly in strings still
                    // uses up the budget.
                    if (++processed >= fold_keyword_match_limit) return false;
                }
            }
        }
    }
    return true;
}

// A plain substring test: "end" also counts inside "append". Empty words are skipped because find
// would report them on every line.
bool line_has_any(std::string_view line, const std::vector<std::string>& words) {
    return std::ranges::any_of(
        words, [&](const std::string& word) { return !word.empty() && line.find(word) != std::string_view::npos; });
}

// Folds by whole lines; false when the deadline or the region bound stopped it early.
bool fold_by_keywords(const UserLanguage& language, std::string_view text, std::vector<FoldRegion>& regions,
                      const Clock& clock, Instant deadline) {
    // Byte offsets of the line starts. For "a\nb\n" the loop gives 0, 2 and 4; 4 equals the text
    // size, so it is dropped and two lines remain. Empty text keeps its single start at 0.
    std::vector<std::size_t> starts{0};
    for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1))
        starts.push_back(pos + 1);
    if (starts.size() > 1 && starts.back() == text.size()) starts.pop_back();
    const bool lower = language.case_insensitive;
    auto lowered = [&](const std::vector<std::string>& words) {
        std::vector<std::string> out;
        for (const std::string& word : words) out.push_back(lower ? unicode_lower(word) : word);
        return out;
    };
    for (const FoldPair& pair : language.folds) {
        const auto opens = lowered(pair.open);
        const auto closes = lowered(pair.close);
        // Each pair has its own stack, so regions of different pairs do not close one another.
        // Openers still on the stack at the end of the text give no region.
        std::vector<std::pair<std::size_t, std::size_t>> stack;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // Checked once per line, and a line adds at most one region per pair, so the region
            // limit is not exceeded.
            if (clock.now() >= deadline || regions.size() >= fold_region_limit) return false;
            const std::size_t next = i + 1 < starts.size() ? starts[i + 1] : text.size();
            const std::string_view raw = text.substr(starts[i], next - starts[i]);
            std::string owned;
            std::string_view line = raw;
            // Lowering can change the byte length, so the lowered copy only answers whether a word
            // occurs; every offset comes from the raw text.
            if (lower) {
                owned = unicode_lower(raw);
                line = owned;
            }
            // Closing comes before opening so that a line can do both. With "{" and "}", the lines
            // "if {", "} else {", "}" give regions 0 to 1 and 1 to 2. A line closes and opens at
            // most one region per pair, however many keywords it holds.
            if (line_has_any(line, closes) && !stack.empty()) {
                const auto [open_line, open_start] = stack.back();
                stack.pop_back();
                // The region runs from the start of the opening line to the end of the closing
                // one, including its newline.
                if (open_line < i) regions.push_back(FoldRegion{open_start, next, open_line, i});
            }
            if (line_has_any(line, opens)) stack.emplace_back(i, starts[i]);
        }
    }
    // Regions were added as they closed, inner before outer and pair after pair; this puts them in
    // order of their start line, shorter ones first.
    std::ranges::stable_sort(regions, [](const FoldRegion& a, const FoldRegion& b) {
        return std::tie(a.start_line, a.end_line) < std::tie(b.start_line, b.end_line);
    });
    return true;
}

void add_outline_symbol(std::string_view text, ByteRange name, OutlineSymbolKind kind,
                        std::vector<OutlineSymbol>& symbols, FunctionListRunState& run) {
    // Counts symbols over the whole run, before duplicates are removed.
    if (run.symbols >= function_list_symbol_limit) {
        stop_with(run, "custom Function List symbol limit reached");
        return;
    }
    // Line and column stay 0 here; run_function_list fills them in once the symbols are sorted.
    symbols.push_back(OutlineSymbol{std::string(text.substr(name.first, name.second - name.first)), name.first,
                                    name.second, 0, 0, kind});
    ++run.symbols;
}

void run_function_list_rule(const CompiledFunctionRule& rule, std::string_view text, std::size_t start, std::size_t end,
                            OutlineSymbolKind kind, const std::vector<ByteRange>& comments,
                            std::vector<OutlineSymbol>& symbols, FunctionListRunState& run) {
    // The expression sees only this slice, which for methods is the text of one class match.
    // Passing start as the base turns the results back into offsets in the whole text.
    const auto matches = find_expression_ranges(*rule.main_expression, text.substr(start, end - start), start, run);
    for (const auto& [match_start, match_end] : matches) {
        if (deadline_passed(run)) {
            stop_with(run, deadline_message);
            return;
        }
        // A match that only partly overlaps a comment is still used.
        if (inside_one(comments, match_start, match_end)) continue;
        if (const auto name = extract_symbol_name(text, match_start, match_end, rule.name_expressions))
            add_outline_symbol(text, *name, kind, symbols, run);
        if (run.stop) return;
    }
}

// Gives nullopt as soon as one expression fails. An empty list is valid and gives an empty vector,
// which makes the whole trimmed match the name.
std::optional<std::vector<std::shared_ptr<const FunctionListPattern>>> compile_names(
    const std::vector<std::string>& expressions, std::string_view label, FunctionListRunState& run) {
    std::vector<std::shared_ptr<const FunctionListPattern>> compiled;
    for (const std::string& expression : expressions) {
        auto pattern = compile_function_list_expression(expression, label, run);
        if (!pattern) return std::nullopt;
        compiled.push_back(std::move(pattern));
    }
    return compiled;
}

// A rule is used whole or not at all: a bad name expression drops it too, while the other rules
// carry on.
std::optional<CompiledFunctionRule> compile_function_list_rule(const FunctionListRule& rule,
                                                               FunctionListRunState& run) {
    auto main = compile_function_list_expression(rule.main_expression, "function main", run);
    if (!main) return std::nullopt;
    auto names = compile_names(rule.name_expressions, "function name", run);
    if (!names) return std::nullopt;
    return CompiledFunctionRule{std::move(main), std::move(*names)};
}

}  // namespace

std::shared_ptr<const FunctionListPattern> compile_function_list_expression(std::string_view text,
                                                                            std::string_view label,
                                                                            FunctionListRunState& run) {
    // Hitting this limit stops the run, while a bad expression below only adds a warning. The
    // caller gets null in both cases.
    if (run.compiled >= function_list_expression_limit) {
        stop_with(run, "custom Function List compiled-expression limit reached");
        return nullptr;
    }
    // Counted before the checks, so rejected expressions use up the limit too.
    ++run.compiled;
    if (text.empty() || text.size() > 4096) {
        run.warnings.insert("custom Function List " + std::string(label) + " expression exceeds its bound");
        return nullptr;
    }
    std::shared_ptr<const FunctionListPattern> pattern = FunctionListPattern::compile(text);
    if (!pattern)
        run.warnings.insert("custom Function List " + std::string(label) + " expression is malformed or unsupported");
    return pattern;
}

std::vector<CompiledFunctionRule> compiled_function_rules(const std::vector<FunctionListRule>& rules,
                                                          FunctionListRunState& run) {
    std::vector<CompiledFunctionRule> compiled;
    for (const FunctionListRule& rule : rules) {
        if (auto one = compile_function_list_rule(rule, run)) compiled.push_back(std::move(*one));
    }
    return compiled;
}

std::vector<CompiledClassRule> compiled_class_rules(const std::vector<FunctionListClassRule>& rules,
                                                    FunctionListRunState& run) {
    std::vector<CompiledClassRule> compiled;
    for (const FunctionListClassRule& rule : rules) {
        auto main = compile_function_list_expression(rule.main_expression, "class main", run);
        if (!main) continue;
        auto names = compile_names(rule.name_expressions, "class name", run);
        if (!names) continue;
        // A class rule stays even if all its function rules were dropped; it then yields classes
        // without methods.
        compiled.push_back(
            CompiledClassRule{std::move(main), std::move(*names), compiled_function_rules(rule.functions, run)});
    }
    return compiled;
}

// Returns ranges in offsets of the whole text: with base 100, a match at 4 to 9 becomes 104 to
// 109. If the run stops midway, the ranges found so far are still returned.
std::vector<ByteRange> find_expression_ranges(const FunctionListPattern& pattern, std::string_view slice,
                                              std::size_t base, FunctionListRunState& run) {
    std::vector<ByteRange> kept;
    const auto end = pattern.for_each_match(slice, [&](std::size_t start, std::size_t stop) {
        if (deadline_passed(run)) {
            stop_with(run, deadline_message);
            return false;
        }
        if (run.matches >= function_list_match_limit) {
            stop_with(run, "custom Function List match limit reached");
            return false;
        }
        // Empty matches are counted but not kept, so an expression that matches nothing at every
        // position still runs into the limit.
        ++run.matches;
        if (stop > start) kept.emplace_back(start + base, stop + base);
        return true;
    });
    // The engine gave up on its own work limits: the rule would hold the worker, so the run ends.
    if (end == FunctionListPattern::SearchEnd::limit_reached) stop_with(run, deadline_message);
    return kept;
}

// Each expression searches only what the one before it left. For the match "void run()", \w+\(
// narrows 0 to 10 down to 5 to 9, "run(", and then \w+ gives 5 to 8, "run". If one of them finds
// nothing, there is no name.
std::optional<ByteRange> extract_symbol_name(std::string_view text, std::size_t start, std::size_t end,
                                             const std::vector<std::shared_ptr<const FunctionListPattern>>& names) {
    for (const auto& pattern : names) {
        const auto found = pattern->first_match(text.substr(start, end - start));
        if (!found) return std::nullopt;
        // Both offsets count from the old start, so end must be set first. With start 10 and a
        // find at 2 to 6, end is 16 and start 12; the other way round, end would be 18.
        end = start + found->second;
        start = start + found->first;
    }
    while (start < end) {
        const Utf8Scalar c = decode_utf8_at(text, start);
        if (!is_unicode_white_space(c.value)) break;
        start += c.length;
    }
    while (end > start) {
        const Utf8Scalar c = decode_utf8_before(text, end);
        if (!is_unicode_white_space(c.value)) break;
        end -= c.length;
    }
    // A name that is blank or too long is dropped, not shortened.
    if (end == start || end - start > function_list_name_limit) return std::nullopt;
    return ByteRange{start, end};
}

std::vector<OutlineSymbol> run_function_list(const FunctionListDefinition& definition, std::string_view text,
                                             FunctionListRunState& run) {
    std::vector<OutlineSymbol> symbols;
    // The comment ranges come first, before any rule is compiled; a rule match inside one is no symbol.
    std::vector<ByteRange> comments;
    if (definition.comment_expression) {
        const auto comment = compile_function_list_expression(*definition.comment_expression, "comment", run);
        // Without its comment ranges the definition could report symbols from inside comments, so
        // it yields none at all.
        if (!comment) return symbols;
        comments = find_expression_ranges(*comment, text, 0, run);  // in order, never overlapping
    }
    // All rules are compiled before the first one runs, and that time counts towards the same
    // deadline.
    const auto functions = compiled_function_rules(definition.functions, run);
    const auto classes = compiled_class_rules(definition.classes, run);
    for (const CompiledFunctionRule& rule : functions) {
        if (run.stop) break;
        run_function_list_rule(rule, text, 0, text.size(), OutlineSymbolKind::function, comments, symbols, run);
    }
    for (const CompiledClassRule& rule : classes) {
        if (run.stop) break;
        for (const auto& [start, end] : find_expression_ranges(*rule.main_expression, text, 0, run)) {
            if (deadline_passed(run)) {
                stop_with(run, deadline_message);
                break;
            }
            if (inside_one(comments, start, end)) continue;
            if (const auto name = extract_symbol_name(text, start, end, rule.name_expressions))
                add_outline_symbol(text, *name, OutlineSymbolKind::class_, symbols, run);
            // Methods are searched even when the class itself gave no usable name.
            for (const CompiledFunctionRule& method : rule.functions) {
                if (run.stop) break;
                run_function_list_rule(method, text, start, end, OutlineSymbolKind::method, comments, symbols, run);
            }
            if (run.stop) break;
        }
    }
    // Sorting brings equal symbols next to each other, which std::unique needs, and puts starts in
    // rising order for the line count below. Line and column are still 0 in every symbol, so they
    // cannot make duplicates differ.
    std::ranges::stable_sort(symbols, [](const OutlineSymbol& a, const OutlineSymbol& b) {
        return std::tuple(a.start, a.end, outline_symbol_kind_label(a.kind)) <
               std::tuple(b.start, b.end, outline_symbol_kind_label(b.kind));
    });
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    std::size_t line = 0;
    std::size_t line_start = 0;
    std::size_t scanned = 0;
    for (OutlineSymbol& symbol : symbols) {
        for (; scanned < symbol.start; ++scanned) {
            if (text[scanned] == '\n') {
                ++line;
                line_start = scanned + 1;
            }
        }
        symbol.line = line;
        symbol.column = symbol.start - line_start;
    }
    return symbols;
}

// The result still carries the default style, so the text can be drawn in it, but has no
// highlights, folds or outline.
SyntaxAnalysis skipped_user_language_analysis(const UserLanguage& language) {
    SyntaxAnalysis analysis;
    analysis.language = LanguageId::user_defined;
    analysis.default_style = lookup_udl_style(language.styles, "DEFAULT");
    analysis.warnings.emplace_back("custom language analysis skipped because the document exceeds the scan limit");
    return analysis;
}

SyntaxAnalysis run_user_language_pass(const UserLanguage& language, std::string_view text, const Clock& clock) {
    if (text.size() > udl_scan_limit) return skipped_user_language_analysis(language);
    SyntaxAnalysis analysis;
    analysis.language = LanguageId::user_defined;
    analysis.default_style = lookup_udl_style(language.styles, "DEFAULT");
    const Instant deadline = clock.now() + std::chrono::duration_cast<Duration>(pass_time_limit);
    // A set, so a message raised twice is reported once.
    std::set<std::string> messages;
    bool truncated = false;
    highlight_user_language(language, text, 0, text.size(), udl_all_classes, 0, analysis.highlights, analysis.styles,
                            clock, deadline, truncated);
    const bool keywords_done =
        style_fold_keywords(language, text, analysis.highlights, analysis.styles, clock, deadline);
    if (truncated || !keywords_done) messages.emplace(highlight_limit_message);
    // Runs after the fold keywords so that the styles they brought in are completed as well.
    if (analysis.default_style) inherit_default(analysis.highlights, analysis.styles, *analysis.default_style);
    // Fold keywords were appended at the end. The stable sort moves them into place, behind
    // highlighter spans with the same start.
    std::ranges::stable_sort(analysis.highlights, {}, &HighlightSpan::start);
    // Uses what is left of the first deadline. If that has already passed, folding gives up at the
    // first line of the first pair; with no pairs it succeeds.
    if (!fold_by_keywords(language, text, analysis.folds, clock, deadline))
        messages.emplace("custom language fold work limit reached");
    // A definition that holds only a comment expression cannot yield symbols, so it is not run.
    if (language.function_list &&
        (!language.function_list->functions.empty() || !language.function_list->classes.empty())) {
        FunctionListRunState run;
        run.clock = &clock;
        // Counted from now, so slow highlighting does not eat into the outline's time.
        run.deadline = clock.now() + std::chrono::duration_cast<Duration>(function_list_time_limit);
        analysis.outline = run_function_list(*language.function_list, text, run);
        messages.insert(run.warnings.begin(), run.warnings.end());
    }
    std::string joined;
    // The messages become a single warning, in the set's alphabetical order and not in the order
    // they were raised.
    for (const std::string& message : messages) {
        if (!joined.empty()) joined += "; ";
        joined += message;
    }
    if (!joined.empty()) analysis.warnings.push_back(std::move(joined));
    return analysis;
}

}  // namespace quillmark
