// Analysis throughput on generated 100 KiB, 1 MiB and 10 MiB sources: the bare tree-sitter parse
// (the floor) and the full analysis of a string and of a rope snapshot, whose counters give the
// highlight, fold and outline phases as ratios to its own parse; and the worker's analysis after one small edit, which
// reparses the document's cached tree and mends the previous analysis around the change, with its phases in
// milliseconds, against the bare reparse of the same edit, with and without a syntax error in the text; a comment
// opener typed at the top of a 10 MiB C and a 20 MiB XML file, without its closer and with one some 45 lines
// below, analysed and split over lines, against the bare reparse of that edit and the bare parse of the edited
// text, with the moment its shown lines went out (`shown_x_bare_reparse`). Generated 28.5 MB
// JSON, 20 MiB XML and 10 MiB C files go the whole way a large document goes, each in a forked child whose RSS
// gives its memory against the bare parse's (see BM_LargeText). Texts of many syntax errors (504 KB of C,
// 136 KB of TOML) are analysed whole and after an edit against the bare parse and reparse (see BM_BrokenText),
// and a small document requested during the C one's analysis gets its result meanwhile (BM_SlicedBeside);
// BM_HighlightPieces says whether highlighting in pieces pays on the processors given; BM_ReplaceAllCpu
// gives the processor time of a Replace All's job against the same text analysed from scratch and
// against tree-sitter's bare reparse of the batch and bare parse of the result.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "once_per_process.hpp"
#include "quillmark/concurrency/processors.hpp"
#include "quillmark/syntax/document_syntax_state.hpp"
#include "quillmark/syntax/raku_syntax.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/syntax_worker.hpp"
#include "syntax_inputs.hpp"

extern "C" const TSLanguage* tree_sitter_c(void);
extern "C" const TSLanguage* tree_sitter_python(void);
extern "C" const TSLanguage* tree_sitter_javascript(void);

namespace {

using quillmark::LanguageId;

// The parse cache of a document being edited, whose trees stay through a Replace All too, so that
// every edit measured reparses them.
std::shared_ptr<quillmark::SyntaxParseCache> edited_document_cache() {
    auto cache = std::make_shared<quillmark::SyntaxParseCache>();
    cache->idle_trees_dropped_from = std::numeric_limits<std::size_t>::max();
    return cache;
}

std::string source_of(LanguageId language, std::size_t size) {
    std::string unit;
    switch (language) {
        case LanguageId::c:
            unit =
                "/* add two */\nstatic int add_%(int a, int b) {\n    if (a > b) { return a - b; }\n    return a + b; "
                "// sum\n}\nstruct point_% { int x; int y; };\n";
            break;
        case LanguageId::python:
            unit = "class Shape_%:\n    def area(self, n):\n        # area\n        return [n * 2, \"s\", 3.5]\n\n";
            break;
        case LanguageId::raku:
            unit = "sub greet_%($name) {\n    my $x = \"hi\" ~ $name; # greet\n    return 42;\n}\n";
            break;
        default:
            unit = "function add_%(a, b) {\n  // sum\n  const s = `t${a}`;\n  return [a + b, 'x', 1.5];\n}\n";
            break;
    }
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        std::string piece = unit;
        for (auto at = piece.find('%'); at != std::string::npos; at = piece.find('%'))
            piece.replace(at, 1, std::to_string(i));
        text += piece;
    }
    return text;
}

const TSLanguage* grammar_of(LanguageId language) {
    switch (language) {
        case LanguageId::c:
            return tree_sitter_c();
        case LanguageId::python:
            return tree_sitter_python();
        default:
            return tree_sitter_javascript();
    }
}

void BM_BareParse(benchmark::State& state, LanguageId language) {
    const std::string text = source_of(language, static_cast<std::size_t>(state.range(0)));
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, grammar_of(language));
    for (auto _ : state) {
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
        benchmark::DoNotOptimize(tree);
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The text as the syntax worker receives it: a contiguous string, or a document's rope snapshot.
enum class Held { string, rope };

void BM_FullAnalysis(benchmark::State& state, LanguageId language, Held held) {
    const std::string flat = source_of(language, static_cast<std::size_t>(state.range(0)));
    const quillmark::Rope rope(held == Held::rope ? flat : std::string());
    const quillmark::TextSource text = held == Held::rope ? quillmark::TextSource(rope) : quillmark::TextSource(flat);
    quillmark::SyntaxEngine engine;
    double parse = 0, highlight = 0, folds = 0, outline = 0;
    for (auto _ : state) {
        auto analysis = quillmark::run_syntax_analysis(engine, language, text);
        benchmark::DoNotOptimize(analysis);
        const auto& times = engine.last_phase_times();
        parse += static_cast<double>(times.parse.count());
        highlight += static_cast<double>(times.highlight.count() + times.split.count());
        folds += static_cast<double>(times.folds.count());
        outline += static_cast<double>(times.outline.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // Each phase as a ratio to the parse of the same input, the floor of the analysis.
    if (parse > 0) {
        state.counters["highlight/parse"] = highlight / parse;
        state.counters["folds/parse"] = folds / parse;
        state.counters["outline/parse"] = outline / parse;
        state.counters["total/parse"] = (parse + highlight + folds + outline) / parse;
    }
}

// Inside a function name near the middle, where a typed letter keeps the text free of errors and a
// typed bracket makes one.
std::size_t typing_point(const std::string& text) { return text.find("add_", text.size() / 2) + 4; }

// The floor of the incremental case: tree-sitter alone reparsing after one typed character.
void BM_BareReparse(benchmark::State& state, LanguageId language) {
    std::string text = source_of(language, static_cast<std::size_t>(state.range(0)));
    const auto at = static_cast<uint32_t>(typing_point(text));
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, grammar_of(language));
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    bool typed = false;
    for (auto _ : state) {
        const TSPoint point = ts_node_start_point(ts_node_descendant_for_byte_range(ts_tree_root_node(tree), at, at));
        TSInputEdit edit{at, at, at + 1, point, point, {point.row, point.column + 1}};
        if (typed) {
            text.erase(at, 1);
            edit = TSInputEdit{at, at + 1, at, point, {point.row, point.column + 1}, point};
        } else {
            text.insert(at, "x");
        }
        typed = !typed;
        ts_tree_edit(tree, &edit);
        TSTree* next = ts_parser_parse_string(parser, tree, text.data(), static_cast<uint32_t>(text.size()));
        ts_tree_delete(tree);
        tree = next;
    }
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// One character typed into a function name in the middle of the text, then taken back, alternately:
// each job carries the one edit since the previous job, as an edit request does.
// With typed = "(", every other text has a syntax error, around which the reparse reads the text afresh.
void BM_IncrementalAnalysis(benchmark::State& state, LanguageId language, const char* typed_text) {
    quillmark::Rope text(source_of(language, static_cast<std::size_t>(state.range(0))));
    const std::size_t at = typing_point(text.to_string());
    quillmark::SyntaxEngine engine;
    quillmark::SyntaxJob job;
    job.language = language;
    job.parse_cache = edited_document_cache();
    job.text = text;
    (void)quillmark::analyse_syntax_for_job(engine, job);
    double parse = 0, highlight = 0, folds = 0, outline = 0;
    bool typed = false;
    for (auto _ : state) {
        quillmark::TextDelta delta{text.size(), at, typed ? 1u : 0u, typed ? "" : typed_text};
        text.replace(delta.start, delta.removed, delta.inserted);
        typed = !typed;
        job.text = text;
        job.edits = std::vector<quillmark::TextDelta>{std::move(delta)};
        auto analysis = quillmark::analyse_syntax_for_job(engine, job);
        benchmark::DoNotOptimize(analysis);
        const auto& times = engine.last_phase_times();
        parse += static_cast<double>(times.parse.count());
        highlight += static_cast<double>(times.highlight.count());
        folds += static_cast<double>(times.folds.count());
        outline += static_cast<double>(times.outline.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    const double runs = static_cast<double>(state.iterations()) * 1e6;
    state.counters["parse_ms"] = parse / runs;
    state.counters["highlight_ms"] = highlight / runs;
    state.counters["folds_ms"] = folds / runs;
    state.counters["outline_ms"] = outline / runs;
}

// A comment opener typed at the start of the second line of a large file and taken back, in turns,
// with its closer already at the start of the line the second argument gives (1-based; none for 0):
// the worker's analysis of each edit with its spans split over the lines (what a result carries to
// the window), timed when the opener goes in, against tree-sitter's bare reparse of the same edit
// in rounds that alternate with it (`x_bare_reparse`, of the medians) and against a bare parse of
// the edited text from scratch (`x_bare_parse`), with the phases in milliseconds. A bare reparse
// is given up after `bare_reparse_cap` (`bare_reparse_cut`, the share of rounds, which then count
// the cap, so `x_bare_reparse` is an upper bound and the label says so), and so is the bare parse
// (`bare_parse_cut`: its error recovery after the XML opener runs for many minutes); `reparse_cut`
// is the share of rounds whose reparse ran out of its budget and parsed from scratch, and
// `comment_shown` of those whose result shows the comment's colour on the closer's line (or the
// line after the opener without one). Before the rounds, the same opener is the first edit of the file just opened,
// with the parse cache a document has (`first_shown_ms` until its shown lines go out, `first_edit_ms` until its whole
// result, `first_x_bare_reparse` of the shown lines against the rounds' floor).
constexpr auto bare_reparse_cap = std::chrono::seconds(30);

void BM_OpenerAtTop(benchmark::State& state, LanguageId language) {
    const bool xml = language == LanguageId::xml;
    std::string flat = xml ? quillmark::bench::xml_source(static_cast<std::size_t>(state.range(0)))
                           : quillmark::bench::c_source(static_cast<std::size_t>(state.range(0)));
    const std::string opener = xml ? "<!--" : "/*";
    const auto closer_line = static_cast<std::size_t>(state.range(1));
    const std::size_t at = flat.find('\n') + 1;
    std::size_t closer_at = at;
    for (std::size_t line = 2; line < std::max<std::size_t>(closer_line, 3); ++line)
        closer_at = flat.find('\n', closer_at) + 1;
    if (closer_line > 0) {
        // The closer is the first after the opener: the C source's block comments above it become
        // line comments.
        for (std::size_t pos = flat.find("/*", at); !xml && pos < closer_at; pos = flat.find("/*", pos)) {
            flat.replace(pos, 2, "//");
            const std::size_t end = flat.find("*/", pos);
            if (end != std::string::npos) flat.replace(end, 2, "  ");
        }
        flat.insert(closer_at, xml ? "-->" : "*/");
    }
    const TSLanguage* grammar = xml ? quillmark::bench::xml_grammar() : quillmark::bench::c_grammar();
    quillmark::bench::BareReparse bare(grammar, flat, at, opener, bare_reparse_cap);
    bool bare_parse_cut = false;
    std::string edited = flat;
    edited.insert(at, opener);
    const double bare_parse = quillmark::bench::capped_parse_seconds(grammar, edited, bare_reparse_cap, bare_parse_cut);
    edited = {};
    quillmark::Rope text(flat);
    quillmark::SyntaxEngine engine;
    quillmark::SyntaxJob job;
    job.language = language;
    job.text = text;
    // A view shows the first 60 lines: their spans go out as soon as the edit is parsed.
    job.shown_lines = {{0, 60}};
    // An analysis that sends no shown lines first (one that gave up) shows nothing before its end.
    std::optional<std::chrono::steady_clock::time_point> shown_at;
    const auto shown = [&](const quillmark::SplitSyntaxSpans&, bool) { shown_at = std::chrono::steady_clock::now(); };
    const auto shown_seconds = [&](std::chrono::steady_clock::time_point start, double whole) {
        return shown_at ? std::chrono::duration<double>(*shown_at - start).count() : whole;
    };
    double first_shown = 0, first_edit = 0;
    {
        quillmark::SyntaxJob opened = job;
        opened.parse_cache = std::make_shared<quillmark::SyntaxParseCache>();
        (void)quillmark::analyse_and_split_for_job(engine, opened);
        opened.text = quillmark::Rope(flat);
        opened.text.replace(at, 0, opener);
        opened.edits = std::vector<quillmark::TextDelta>{{flat.size(), at, 0, opener}};
        shown_at.reset();
        const auto start = std::chrono::steady_clock::now();
        auto analysed = quillmark::analyse_and_split_for_job(engine, opened, shown);
        first_edit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        first_shown = shown_seconds(start, first_edit);
        benchmark::DoNotOptimize(analysed);
    }
    job.parse_cache = edited_document_cache();
    (void)quillmark::analyse_and_split_for_job(engine, job);
    const auto edit = [&](std::size_t removed, const std::string& inserted) {
        quillmark::TextDelta delta{text.size(), at, removed, inserted};
        text.replace(delta.start, delta.removed, delta.inserted);
        job.text = text;
        job.edits = std::vector<quillmark::TextDelta>{std::move(delta)};
        return quillmark::analyse_and_split_for_job(engine, job, shown);
    };
    // The line whose colour says whether the comment reached the view: the closer's, or the one
    // after the opener's.
    const std::size_t probe_line = closer_line > 0 ? closer_line - 1 : 2;
    std::vector<double> ours, shown_times, bare_times;
    double parse = 0, highlight = 0, folds = 0, outline = 0, bare_cuts = 0, cuts = 0, comments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare_times.push_back(bare.seconds());
        bare_cuts += bare.last_cut() ? 1 : 0;
        state.ResumeTiming();
        shown_at.reset();
        const auto start = std::chrono::steady_clock::now();
        auto analysed = edit(0, opener);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        shown_times.push_back(shown_seconds(start, ours.back()));
        const auto& times = engine.last_phase_times();
        parse += static_cast<double>(times.parse.count());
        highlight += static_cast<double>(times.highlight.count());
        folds += static_cast<double>(times.folds.count());
        outline += static_cast<double>(times.outline.count());
        cuts += times.reparse_cut ? 1 : 0;
        state.PauseTiming();
        if (analysed.split) {
            const auto spans = analysed.split->lines.line(probe_line);
            comments += std::ranges::any_of(spans, [](const quillmark::SyntaxLineSpan& span) {
                return span.has_kind && span.kind == quillmark::HighlightKind::comment;
            });
        }
        benchmark::DoNotOptimize(analysed);
        (void)edit(opener.size(), "");
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double floor = quillmark::bench::median_of(bare_times);
    state.counters["bare_reparse_ms"] = floor * 1e3;
    state.counters["bare_parse_ms"] = bare_parse * 1e3;
    state.counters["x_bare_reparse"] = quillmark::bench::median_of(ours) / floor;
    state.counters["x_bare_parse"] = quillmark::bench::median_of(ours) / bare_parse;
    state.counters["shown_x_bare_reparse"] = quillmark::bench::median_of(shown_times) / floor;
    state.counters["parse_ms"] = parse / runs / 1e6;
    state.counters["highlight_ms"] = highlight / runs / 1e6;
    state.counters["folds_ms"] = folds / runs / 1e6;
    state.counters["outline_ms"] = outline / runs / 1e6;
    state.counters["bare_reparse_cut"] = bare_cuts / runs;
    state.counters["bare_parse_cut"] = bare_parse_cut ? 1 : 0;
    state.counters["reparse_cut"] = cuts / runs;
    state.counters["comment_shown"] = comments / runs;
    state.counters["first_shown_ms"] = first_shown * 1e3;
    state.counters["first_edit_ms"] = first_edit * 1e3;
    state.counters["first_x_bare_reparse"] = first_shown / floor;
    // A floor given up at the cap is at least the cap: the ratios against it are upper bounds.
    std::string label;
    if (bare_cuts == runs) label = "bare reparse cut: x_bare_reparse, first_x_bare_reparse upper bounds";
    if (bare_parse_cut) label += std::string(label.empty() ? "" : "; ") + "bare parse cut: x_bare_parse upper bound";
    if (!label.empty()) state.SetLabel(label + " (cap " + std::to_string(bare_reparse_cap.count()) + " s)");
}

// A text of many syntax errors: the whole analysis against the bare parse of the same text, and
// the analysis after a character typed in the middle (the reparse reads the old errors afresh)
// against the bare reparse of that edit, in rounds that alternate with their floors.
void BM_BrokenText(benchmark::State& state, LanguageId language) {
    const bool toml = language == LanguageId::toml;
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string flat =
        toml ? quillmark::bench::broken_toml_source(size) : quillmark::bench::broken_c_source(size);
    const TSLanguage* grammar = toml ? quillmark::bench::toml_grammar() : quillmark::bench::c_grammar();
    const std::size_t at = flat.find('\n', flat.size() / 2);
    quillmark::bench::BareReparse bare_reparse(grammar, flat, at, "x");
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, grammar);
    quillmark::SyntaxEngine engine;
    quillmark::Rope text(flat);
    quillmark::SyntaxJob job;
    job.language = language;
    job.parse_cache = edited_document_cache();
    job.text = text;
    const auto edit = [&](std::size_t removed, const std::string& inserted) {
        quillmark::TextDelta delta{text.size(), at, removed, inserted};
        text.replace(delta.start, delta.removed, delta.inserted);
        job.text = text;
        job.edits = std::vector<quillmark::TextDelta>{std::move(delta)};
        return quillmark::analyse_and_split_for_job(engine, job);
    };
    (void)quillmark::analyse_and_split_for_job(engine, job);
    std::vector<double> ours, bare, edited, bare_edited;
    quillmark::SyntaxPhaseTimes phases;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TSTree* tree = ts_parser_parse_string(parser, nullptr, flat.data(), static_cast<uint32_t>(flat.size()));
        bare.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ts_tree_delete(tree);
        start = std::chrono::steady_clock::now();
        auto analysis = quillmark::run_syntax_analysis(engine, language, quillmark::TextSource(flat));
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(analysis);
        const quillmark::SyntaxPhaseTimes& times = engine.last_phase_times();
        phases.parse += times.parse;
        phases.highlight += times.highlight;
        phases.split += times.split;
        phases.folds += times.folds;
        phases.outline += times.outline;
        bare_edited.push_back(bare_reparse.seconds());
        start = std::chrono::steady_clock::now();
        auto mended = edit(0, "x");
        edited.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(mended);
        (void)edit(1, "");
    }
    ts_parser_delete(parser);
    const double floor = quillmark::bench::median_of(bare);
    const double edit_floor = quillmark::bench::median_of(bare_edited);
    state.counters["bare_parse_ms"] = floor * 1e3;
    state.counters["x_bare_parse"] = quillmark::bench::median_of(ours) / floor;
    state.counters["bare_reparse_ms"] = edit_floor * 1e3;
    state.counters["edit_x_bare_reparse"] = quillmark::bench::median_of(edited) / edit_floor;
    // The whole analysis's phases, each against the bare parse: the parse with its recovery walk,
    // the highlighting, the split over lines, and the walk for folds and outline.
    const double runs = static_cast<double>(ours.size()) * floor * 1e9;
    state.counters["parse_x_bare"] = static_cast<double>(phases.parse.count()) / runs;
    state.counters["highlight_x_bare"] = static_cast<double>(phases.highlight.count()) / runs;
    state.counters["split_x_bare"] = static_cast<double>(phases.split.count()) / runs;
    state.counters["structure_x_bare"] = static_cast<double>((phases.folds + phases.outline).count()) / runs;
}

// The syntax worker's slices: a small TOML document requested while 504 KB of broken C is being
// analysed, 20 ms into it, through a real mailbox. `small_ms` is the time from the small job falling
// due to its result (the first colours of a document opened meanwhile), `small_alone_ms` its own
// analysis; `big_x_alone` the big document's whole job through the slices, the mailbox asked at
// every pause, against the same job run alone.
void BM_SlicedBeside(benchmark::State& state) {
    using Steady = std::chrono::steady_clock;
    const quillmark::Rope big(quillmark::bench::broken_c_source(504'000));
    const quillmark::Rope small("[server]\nhost = \"a\"\nports = [1, 2]\n");
    const auto job_of = [](quillmark::DocumentId document, const quillmark::Rope& text, LanguageId language) {
        quillmark::SyntaxJob job;
        job.document = document;
        job.language = language;
        job.text = text;
        job.link_cache = std::make_shared<quillmark::LinkScanCache>();
        return job;
    };
    std::vector<double> latency, small_alone, sliced, alone;
    quillmark::SyntaxEngine engine;
    for (auto _ : state) {
        auto start = Steady::now();
        (void)quillmark::process_syntax_job(engine, job_of(1, big, LanguageId::c));
        alone.push_back(std::chrono::duration<double>(Steady::now() - start).count());
        start = Steady::now();
        (void)quillmark::process_syntax_job(engine, job_of(2, small, LanguageId::toml));
        small_alone.push_back(std::chrono::duration<double>(Steady::now() - start).count());

        auto [mailbox, taker] = quillmark::make_request_mailbox<quillmark::DocumentId, quillmark::SyntaxJob>();
        std::optional<Steady::time_point> due_at, small_done, big_done;
        quillmark::SyntaxJobSlices slices(quillmark::system_clock(), {}, [&](quillmark::SyntaxResult result) {
            (result.document == 2 ? small_done : big_done) = Steady::now();
        });
        start = Steady::now();
        slices.run({job_of(1, big, LanguageId::c)}, [&] {
            if (!due_at && Steady::now() - start >= std::chrono::milliseconds(20)) {
                mailbox.post(2, job_of(2, small, LanguageId::toml), quillmark::system_clock().now());
                due_at = Steady::now();
            }
            std::vector<quillmark::SyntaxJob> jobs;
            for (auto& taken : taker.take_due(quillmark::system_clock().now()).taken)
                jobs.push_back(std::move(taken.request));
            return jobs;
        });
        if (due_at && small_done) latency.push_back(std::chrono::duration<double>(*small_done - *due_at).count());
        if (big_done) sliced.push_back(std::chrono::duration<double>(*big_done - start).count());
    }
    state.counters["small_ms"] = latency.empty() ? -1 : quillmark::bench::median_of(latency) * 1e3;
    state.counters["small_alone_ms"] = quillmark::bench::median_of(small_alone) * 1e3;
    state.counters["big_alone_ms"] = quillmark::bench::median_of(alone) * 1e3;
    state.counters["big_x_alone"] = quillmark::bench::median_of(sliced) / quillmark::bench::median_of(alone);
}

// Replace All of up to 100,000 matches of `find` in `flat`: the text after, and the deltas as the
// window hands them to the worker, front to back, each in the text the ones before it made.
struct ReplaceAllInput {
    std::string replaced;
    std::vector<quillmark::TextDelta> deltas;
};

ReplaceAllInput replace_all_input(const std::string& flat, const std::string& find, const std::string& with) {
    ReplaceAllInput input;
    input.replaced.reserve(flat.size());
    std::size_t copied = 0;
    std::size_t length = flat.size();
    for (std::size_t at = flat.find(find); at != std::string::npos && input.deltas.size() < 100'000;
         at = flat.find(find, at + find.size())) {
        input.replaced.append(flat, copied, at - copied);
        input.deltas.push_back({length, input.replaced.size(), find.size(), with});
        length = length - find.size() + with.size();
        copied = at + find.size();
        input.replaced += with;
    }
    input.replaced.append(flat, copied);
    return input;
}

// Replace All of 100,000 matches in 20 MiB of XML, as the window hands it to the worker: one job
// with every replacement, front to back, each in the text the ones before it made, and the view's
// first 60 lines handed over first. The worker's analysis until its result is split against
// tree-sitter's bare reparse of the same batch (the tree told of every replacement, then reparsed),
// in rounds that alternate with it, with its phases in milliseconds (of the medians).
void BM_ReplaceAllBatch(benchmark::State& state) {
    const std::string flat = quillmark::bench::xml_source(20 << 20);
    const std::string find = "Bracket";
    const std::string with = "Clamp";
    const auto [replaced, deltas] = replace_all_input(flat, find, with);
    std::vector<double> ours, bare, parse, shown, highlight, structure;
    for (auto _ : state) {
        state.PauseTiming();
        quillmark::SyntaxEngine engine;
        quillmark::SyntaxJob job;
        job.language = LanguageId::xml;
        job.parse_cache = edited_document_cache();
        job.text = quillmark::Rope(flat);
        (void)quillmark::analyse_and_split_for_job(engine, job);
        job.text = quillmark::Rope(replaced);
        job.edits = deltas;
        // A view shows the first 60 lines, as in a window.
        job.shown_lines = {{0, 60}};
        // The floor: the same tree told of the same edits and reparsed.
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, quillmark::bench::xml_grammar());
        TSTree* tree = ts_parser_parse_string(parser, nullptr, flat.data(), static_cast<uint32_t>(flat.size()));
        const auto bare_start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < deltas.size(); ++i) {
            const TSPoint point = ts_node_start_point(
                ts_node_descendant_for_byte_range(ts_tree_root_node(tree), static_cast<uint32_t>(deltas[i].start),
                                                  static_cast<uint32_t>(deltas[i].start)));
            const auto start = static_cast<uint32_t>(deltas[i].start);
            const TSInputEdit edit{start,
                                   start + static_cast<uint32_t>(find.size()),
                                   start + static_cast<uint32_t>(with.size()),
                                   point,
                                   {point.row, point.column + static_cast<uint32_t>(find.size())},
                                   {point.row, point.column + static_cast<uint32_t>(with.size())}};
            ts_tree_edit(tree, &edit);
        }
        TSTree* next = ts_parser_parse_string(parser, tree, replaced.data(), static_cast<uint32_t>(replaced.size()));
        bare.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - bare_start).count());
        ts_tree_delete(next);
        ts_tree_delete(tree);
        ts_parser_delete(parser);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto analysed =
            quillmark::analyse_and_split_for_job(engine, job, [](const quillmark::SplitSyntaxSpans&, bool) {});
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(analysed);
        const auto& times = engine.last_phase_times();
        shown.push_back(static_cast<double>(times.shown.count()) / 1e6);
        parse.push_back(static_cast<double>(times.parse.count()) / 1e6);
        highlight.push_back(static_cast<double>(times.highlight.count()) / 1e6);
        structure.push_back(static_cast<double>(times.folds.count() + times.outline.count()) / 1e6);
    }
    state.counters["matches"] = static_cast<double>(deltas.size());
    // The rest is telling the kept trees of the edits.
    state.counters["parse_ms"] = quillmark::bench::median_of(parse);
    state.counters["shown_ms"] = quillmark::bench::median_of(shown);
    state.counters["highlight_ms"] = quillmark::bench::median_of(highlight);
    state.counters["folds_outline_ms"] = quillmark::bench::median_of(structure);
    state.counters["bare_reparse_ms"] = quillmark::bench::median_of(bare) * 1e3;
    state.counters["x_bare_reparse"] = quillmark::bench::median_of(ours) / quillmark::bench::median_of(bare);
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Each delta of a Replace All within one line, as tree-sitter is told of it: a delta's place is in
// the text the ones before it made, which from there on is the text after them all.
std::vector<TSInputEdit> tree_edits_of(const std::string& replaced, const std::vector<quillmark::TextDelta>& deltas) {
    std::vector<TSInputEdit> edits;
    edits.reserve(deltas.size());
    uint32_t row = 0;
    std::size_t line_start = 0, scanned = 0;
    for (const quillmark::TextDelta& delta : deltas) {
        for (; scanned < delta.start; ++scanned) {
            if (replaced[scanned] == '\n') {
                ++row;
                line_start = scanned + 1;
            }
        }
        const auto start = static_cast<uint32_t>(delta.start);
        const auto removed = static_cast<uint32_t>(delta.removed);
        const auto inserted = static_cast<uint32_t>(delta.inserted.size());
        const TSPoint point{row, static_cast<uint32_t>(delta.start - line_start)};
        edits.push_back({start,
                         start + removed,
                         start + inserted,
                         point,
                         {row, point.column + removed},
                         {row, point.column + inserted}});
    }
    return edits;
}

// The processor time of the whole process (every helper thread of the analysis) for the job of a
// Replace All of 100,000 matches in 20 MiB of XML, through to its engine's end, against the same
// text analysed once from scratch in the same run (`cpu_x_scratch`), with wall times; and against
// the floors of tree-sitter alone, on one thread: the tree of the text before told of every
// replacement and reparsed (`bare_reparse_cpu_s`), and the text after parsed from scratch
// (`bare_parse_cpu_s`), neither tree freed in the time.
void BM_ReplaceAllCpu(benchmark::State& state) {
    const std::string flat = quillmark::bench::xml_source(20 << 20);
    const auto [replaced, deltas] = replace_all_input(flat, "Bracket", "Clamp");
    const std::vector<TSInputEdit> tree_edits = tree_edits_of(replaced, deltas);
    const quillmark::Rope before(flat), after(replaced);
    const auto job_of = [](const quillmark::Rope& text) {
        quillmark::SyntaxJob job;
        job.document = 1;
        job.language = LanguageId::xml;
        job.text = text;
        job.link_cache = std::make_shared<quillmark::LinkScanCache>();
        job.parse_cache = std::make_shared<quillmark::SyntaxParseCache>();
        job.shown_lines = {{0, 60}};
        return job;
    };
    std::vector<double> batch_cpu, scratch_cpu, batch_wall, scratch_wall, bare_reparse_cpu, bare_parse_cpu;
    for (auto _ : state) {
        {
            TSParser* parser = ts_parser_new();
            ts_parser_set_language(parser, quillmark::bench::xml_grammar());
            TSTree* tree = ts_parser_parse_string(parser, nullptr, flat.data(), static_cast<uint32_t>(flat.size()));
            double cpu = process_cpu_seconds();
            for (const TSInputEdit& edit : tree_edits) ts_tree_edit(tree, &edit);
            TSTree* next =
                ts_parser_parse_string(parser, tree, replaced.data(), static_cast<uint32_t>(replaced.size()));
            bare_reparse_cpu.push_back(process_cpu_seconds() - cpu);
            ts_tree_delete(next);
            ts_tree_delete(tree);
            cpu = process_cpu_seconds();
            next = ts_parser_parse_string(parser, nullptr, replaced.data(), static_cast<uint32_t>(replaced.size()));
            bare_parse_cpu.push_back(process_cpu_seconds() - cpu);
            ts_tree_delete(next);
            ts_parser_delete(parser);
        }
        {
            auto engine = std::make_unique<quillmark::SyntaxEngine>();
            quillmark::SyntaxJob job = job_of(before);
            (void)quillmark::process_syntax_job(*engine, job);
            job.text = after;
            job.edits = deltas;
            const double cpu = process_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(quillmark::process_syntax_job(*engine, job));
            engine.reset();
            batch_wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            batch_cpu.push_back(process_cpu_seconds() - cpu);
        }
        auto engine = std::make_unique<quillmark::SyntaxEngine>();
        // The grammar's queries compiled, as the batch's engine had them from its first job.
        (void)quillmark::process_syntax_job(*engine, job_of(quillmark::Rope("<a/>\n")));
        const double cpu = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(quillmark::process_syntax_job(*engine, job_of(after)));
        engine.reset();
        scratch_wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        scratch_cpu.push_back(process_cpu_seconds() - cpu);
    }
    using quillmark::bench::median_of;
    state.counters["matches"] = static_cast<double>(deltas.size());
    state.counters["cpu_s"] = median_of(batch_cpu);
    state.counters["wall_s"] = median_of(batch_wall);
    state.counters["scratch_cpu_s"] = median_of(scratch_cpu);
    state.counters["scratch_wall_s"] = median_of(scratch_wall);
    state.counters["cpu_x_scratch"] = median_of(batch_cpu) / median_of(scratch_cpu);
    state.counters["bare_reparse_cpu_s"] = median_of(bare_reparse_cpu);
    state.counters["bare_parse_cpu_s"] = median_of(bare_parse_cpu);
    state.counters["cpu_x_bare_reparse"] = median_of(batch_cpu) / median_of(bare_reparse_cpu);
    state.counters["cpu_x_bare_parse"] = median_of(batch_cpu) / median_of(bare_parse_cpu);
    state.counters["wall_x_bare_reparse"] = median_of(batch_wall) / median_of(bare_reparse_cpu);
    state.counters["wall_x_bare_parse"] = median_of(batch_wall) / median_of(bare_parse_cpu);
}

void BM_Raku(benchmark::State& state) {
    const std::string text = source_of(LanguageId::raku, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quillmark::highlight_raku(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

long status_kib(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

struct LargeTextFigures {
    double seconds = 0;        // analysis, split and apply
    double parse_seconds = 0;  // the bare parse of the same text
    double text_bytes = 0;
    double peak_bytes = 0;        // high-water RSS above the child's RSS before the text was built
    double spans_peak_bytes = 0;  // the same from the end of the analysis on
    double held_bytes = 0;        // RSS above it once the analysis is applied: the kept tree, spans, folds, outline
    double parse_peak_bytes = 0;  // the same for the bare parse alone, its tree still held
    // Heap bytes each piece holds once the analysis is applied, freed one after the other: the
    // kept trees (with the folds and outline kept beside them for mending), the outline the
    // window keeps, and the document's syntax state (line spans and folds).
    double trees_bytes = 0;
    double outline_bytes = 0;
    double state_bytes = 0;
    double span_count = 0;
};

// Heap bytes in use, the mapped large blocks included.
double heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Lowers the high-water mark to the present RSS, once the memory freed so far went back to the system.
void reset_peak() {
    malloc_trim(0);
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

const TSLanguage* large_grammar(LanguageId language) {
    switch (language) {
        case LanguageId::json:
            return quillmark::bench::json_grammar();
        case LanguageId::xml:
            return quillmark::bench::xml_grammar();
        default:
            return quillmark::bench::c_grammar();
    }
}

std::string large_source(LanguageId language, std::size_t size) {
    switch (language) {
        case LanguageId::json:
            return quillmark::bench::json_source(size);
        case LanguageId::xml:
            return quillmark::bench::xml_source(size);
        default:
            return quillmark::bench::c_source(size);
    }
}

// Runs in a forked child, so that its high-water mark holds this work alone. The child first hands
// back the free memory it inherited, which would otherwise take the new allocations unseen.
LargeTextFigures large_text_figures(LanguageId language, std::size_t size) {
    LargeTextFigures figures;
    reset_peak();
    const long base = status_kib("VmRSS:");
    const std::string text = large_source(language, size);
    figures.text_bytes = static_cast<double>(text.size());
    {
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, large_grammar(language));
        const auto start = std::chrono::steady_clock::now();
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
        figures.parse_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.parse_peak_bytes = static_cast<double>(status_kib("VmHWM:") - base) * 1024.0;
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    reset_peak();
    const auto start = std::chrono::steady_clock::now();
    const quillmark::TextSource source(text);
    quillmark::SyntaxEngine engine;
    quillmark::SyntaxTrees trees;
    auto analysis = quillmark::run_syntax_analysis(engine, language, source, trees);
    if (!analysis || trees.split() == nullptr) return figures;
    figures.peak_bytes = static_cast<double>(status_kib("VmHWM:") - base) * 1024.0;
    reset_peak();
    // The worker's result takes the split the kept trees hold, as a document's does.
    quillmark::SplitSyntaxSpans split = *trees.split();
    std::vector<quillmark::HighlightSpan>().swap(analysis->highlights);
    quillmark::DocumentSyntaxState state;
    (void)state.apply_syntax_results(std::move(*analysis), std::move(split), {});
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(state);
    figures.spans_peak_bytes = static_cast<double>(status_kib("VmHWM:") - base) * 1024.0;
    figures.peak_bytes = std::max(figures.peak_bytes, figures.spans_peak_bytes);
    malloc_trim(0);
    figures.held_bytes = static_cast<double>(status_kib("VmRSS:") - base) * 1024.0;
    figures.span_count = static_cast<double>(state.line_spans().span_count());
    // The outline the window takes out of the result before the rest goes to the syntax state.
    std::vector<quillmark::OutlineSymbol> outline = std::move(analysis->outline);
    const auto freed = [](auto&& release) {
        const double before = heap_in_use();
        release();
        return before - heap_in_use();
    };
    figures.trees_bytes = freed([&] { trees.clear(); });
    figures.outline_bytes = freed([&] { std::vector<quillmark::OutlineSymbol>().swap(outline); });
    figures.state_bytes = freed([&] { state = quillmark::DocumentSyntaxState{}; });
    return figures;
}

// A generated large file goes the whole way a large document goes: analysis, split into lines and
// kept by the document's syntax state, with the trees kept for the next edit, in a forked child
// whose RSS gives the peak and what stays held as ratios to the text (the peak over the whole run,
// and from the end of the analysis on), the bare parse's own peak with its tree held (the floor of
// any analysis that keeps the whole tree), the time against the bare parse of the same text, and
// the heap each piece holds per megabyte of text (trees, outline, the syntax state's spans and folds).
void BM_LargeText(benchmark::State& state, LanguageId language) {
    LargeTextFigures total;
    for (auto _ : state) {
        const std::optional<LargeTextFigures> reported = quillmark::bench::result_in_fresh_process(
            [&] { return large_text_figures(language, static_cast<std::size_t>(state.range(0))); });
        if (!reported || reported->seconds == 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        const LargeTextFigures& figures = *reported;
        state.SetIterationTime(figures.seconds);
        total.seconds += figures.seconds;
        total.parse_seconds += figures.parse_seconds;
        total.text_bytes = figures.text_bytes;
        total.peak_bytes = std::max(total.peak_bytes, figures.peak_bytes);
        total.spans_peak_bytes = std::max(total.spans_peak_bytes, figures.spans_peak_bytes);
        total.held_bytes = std::max(total.held_bytes, figures.held_bytes);
        total.parse_peak_bytes = std::max(total.parse_peak_bytes, figures.parse_peak_bytes);
        total.trees_bytes = std::max(total.trees_bytes, figures.trees_bytes);
        total.outline_bytes = std::max(total.outline_bytes, figures.outline_bytes);
        total.state_bytes = std::max(total.state_bytes, figures.state_bytes);
        total.span_count = figures.span_count;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total.text_bytes));
    state.counters["text_MB"] = total.text_bytes / 1e6;
    state.counters["peak_MB"] = total.peak_bytes / 1e6;
    state.counters["held_MB"] = total.held_bytes / 1e6;
    state.counters["peak/text"] = total.peak_bytes / total.text_bytes;
    state.counters["spans_peak/text"] = total.spans_peak_bytes / total.text_bytes;
    state.counters["held/text"] = total.held_bytes / total.text_bytes;
    state.counters["parse_peak/text"] = total.parse_peak_bytes / total.text_bytes;
    state.counters["held/parse_peak"] = total.held_bytes / total.parse_peak_bytes;
    state.counters["total/parse"] = total.seconds / total.parse_seconds;
    // Bytes per megabyte of text of each piece, and what a document only opened keeps (no trees)
    // against its text: the floor of the syntax side beside the editor component's own text and
    // style bytes (two per text byte).
    const double megabytes = total.text_bytes / 1e6;
    state.counters["trees_B/MB"] = total.trees_bytes / megabytes;
    state.counters["outline_B/MB"] = total.outline_bytes / megabytes;
    state.counters["state_B/MB"] = total.state_bytes / megabytes;
    state.counters["spans/MB"] = total.span_count / megabytes;
    state.counters["opened/text"] = (total.outline_bytes + total.state_bytes) / total.text_bytes;
}

// A whole analysis whose highlighting is shared out among as many threads as the second argument
// says, one meaning none: 2 MiB of C (pieces from a mebibyte on) and 136 KB of broken TOML (a large
// tree for its size), with the highlighting phase and the whole in milliseconds. Run under
// `taskset -c 2,3` it says whether pieces pay on two processors.
void BM_HighlightPieces(benchmark::State& state, LanguageId language) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string text =
        language == LanguageId::toml ? quillmark::bench::broken_toml_source(size) : quillmark::bench::c_source(size);
    quillmark::SyntaxEngine engine;
    engine.set_highlight_pieces(quillmark::SyntaxEngine::default_highlight_piece_bytes,
                                static_cast<unsigned>(state.range(1)));
    double highlight = 0;
    for (auto _ : state) {
        auto analysis = quillmark::run_syntax_analysis(engine, language, quillmark::TextSource(text));
        benchmark::DoNotOptimize(analysis);
        highlight += static_cast<double>(engine.last_phase_times().highlight.count());
    }
    state.counters["highlight_ms"] = highlight / static_cast<double>(state.iterations()) / 1e6;
    state.counters["usable_processors"] = quillmark::usable_processors();
}

constexpr int64_t kib100 = 100 << 10;
constexpr int64_t mib1 = 1 << 20;
constexpr int64_t mib10 = 10 << 20;

BENCHMARK_CAPTURE(BM_BareParse, c, LanguageId::c)->Arg(kib100)->Arg(mib1)->Arg(mib10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullAnalysis, c, LanguageId::c, Held::string)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Arg(mib10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullAnalysis, c_rope, LanguageId::c, Held::rope)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Arg(mib10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareReparse, c, LanguageId::c)->Arg(kib100)->Arg(mib1)->Arg(mib10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncrementalAnalysis, c, LanguageId::c, "x")
    ->Arg(kib100)
    ->Arg(mib1)
    ->Arg(mib10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IncrementalAnalysis, c_error, LanguageId::c, "(")
    ->Arg(kib100)
    ->Arg(mib1)
    ->Arg(mib10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareParse, python, LanguageId::python)->Arg(kib100)->Arg(mib1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullAnalysis, python, LanguageId::python, Held::string)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullAnalysis, python_rope, LanguageId::python, Held::rope)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareParse, javascript, LanguageId::java_script)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullAnalysis, javascript, LanguageId::java_script, Held::string)
    ->Arg(kib100)
    ->Arg(mib1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenerAtTop, c, LanguageId::c)
    ->Args({mib10, 0})
    ->Args({mib10, 45})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
// One round: the bare reparse of the XML opener with its closer below runs to its cap.
BENCHMARK_CAPTURE(BM_OpenerAtTop, xml, LanguageId::xml)
    ->Args({20 << 20, 0})
    ->Args({20 << 20, 52})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeText, json, LanguageId::json)
    ->Arg(28'500'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeText, xml, LanguageId::xml)
    ->Arg(20 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeText, c, LanguageId::c)
    ->Arg(mib10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrokenText, c, LanguageId::c)->Arg(504'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrokenText, toml, LanguageId::toml)->Arg(136'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlicedBeside)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllBatch)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllCpu)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightPieces, c, LanguageId::c)
    ->Args({2 << 20, 1})
    ->Args({2 << 20, 2})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightPieces, broken_toml, LanguageId::toml)
    ->Args({136'000, 1})
    ->Args({136'000, 2})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raku)->Arg(kib100)->Arg(mib1)->Unit(benchmark::kMillisecond);

}  // namespace
