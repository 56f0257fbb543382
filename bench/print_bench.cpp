// Printing: the page grid alone, the whole PDF with the embedded font and with the standard
// Courier, and the floor — a bare cairo loop that shows the same rows with the same face and no
// work of ours — for documents of 10k and 100k lines (wrapped, numbered, every tenth line with
// CJK). Pages per second, the PDF's size and the process's peak memory are reported as counters.
// The peer, in the same run: `enscript -p - | ps2pdf` on the same text (numbered, wrapped) for
// 10k, 100k and 1M lines, with the ratio of our time to its.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include <sys/resource.h>
#include FT_FREETYPE_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_inputs.hpp"
#include "quillmark/printing/print_pdf.hpp"

namespace {

using namespace quillmark;

// Builds a synthetic text whose line count is the benchmark's argument and times different
// stretches of the printing path on it: layout alone, a complete PDF, bare cairo output, and a
// complete PDF next to an external pipeline. Text, rope and source are prepared ahead of the timed
// loop, so the loop pays only for the stage under test. Each loop remembers the page count of its
// last iteration and hands it to report, which adds the common counters. PDFs go to fixed names in
// the bench folder, and each iteration writes to the same name again.
const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string document(std::size_t lines) {
    bench::Random random;
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i) + "\t" + std::string(random.next() % 140, 'x');
        if (i % 10 == 0) text += "\xE4\xB8\xAD\xE6\x96\x87";
        text += '\n';
    }
    return text;
}

PrintPreferences numbered() {
    PrintPreferences preferences;
    preferences.line_numbers = true;
    return preferences;
}

// Expects pages to be the count of one iteration: the invariant rate multiplies it by the
// iterations before dividing by the time. For example, 200 pages over 5 iterations in 2 s give 500
// pages per second.
void report(benchmark::State& state, std::size_t pages, const std::filesystem::path& pdf) {
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
    // An empty path means the benchmark wrote no file; file_size would throw on it.
    if (!pdf.empty()) state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in KiB and is the high-water mark of the whole process. It never falls, so
    // a benchmark that runs after a hungrier one reports the earlier peak; run one alone to get
    // its own figure.
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

void BM_PrintLayout(benchmark::State& state) {
    const std::string text = document(static_cast<std::size_t>(state.range(0)));
    const Rope rope(text);
    const PrintDocumentSource source{"bench.txt", TextSource(rope), std::nullopt};
    // Fixed date texts keep the input the same whatever day the benchmark runs.
    const PrintDateTexts dates{"Tuesday, March  5, 2024", "2024-03-05", "09:07"};
    std::size_t pages = 0;
    for (auto _ : state) {
        const PrintLayout layout = layout_print_document(source, numbered(), dates);
        pages = layout.pages.size();
        // Only the page count is used later, so this keeps the compiler from dropping the work on
        // the rows.
        benchmark::DoNotOptimize(layout.rows.data());
    }
    report(state, pages, {});
}

// Shared body of the two PDF benchmarks, which differ only in the font list: one path for the
// embedded face, an empty list for Courier. The list is moved into the environment once, before
// timing starts.
void render(benchmark::State& state, std::vector<std::filesystem::path> fonts) {
    const std::string text = document(static_cast<std::size_t>(state.range(0)));
    const Rope rope(text);
    const PrintDocumentSource source{"bench.txt", TextSource(rope), std::nullopt};
    std::filesystem::create_directories(bench::bench_dir());
    const auto out = bench::bench_dir() / "print_bench.pdf";
    const PrintRenderEnvironment environment{LocalTime{}, std::nullopt, std::move(fonts)};
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto summary = render_document_pdf(out, source, numbered(), environment);
        if (!summary) {
            // Leaving here also skips report, which would otherwise ask for the size of a PDF that
            // may not exist.
            state.SkipWithError(summary.error().c_str());
            return;
        }
        pages = summary->pages;
    }
    report(state, pages, out);
}

void BM_PrintPdfEmbedded(benchmark::State& state) { render(state, {dejavu}); }
void BM_PrintPdfCourier(benchmark::State& state) { render(state, {}); }

// cairo puts the surface into an error state if a write callback fails, so success is returned for
// every block. The floor thus pays for producing the PDF bytes but not for storing them.
cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// The same rows shown by cairo straight from the face, into a stream that drops the bytes.
void BM_PrintCairoFloor(benchmark::State& state) {
    const std::string text = document(static_cast<std::size_t>(state.range(0)));
    const PrintDocumentSource source{"bench.txt", TextSource(text), std::nullopt};
    const PrintLayout layout = layout_print_document(source, numbered(), {});
    std::vector<std::string> rows;
    // The texts are extracted before timing and keep the order of layout.rows, so page.first_row +
    // k is a valid index into both.
    for (const PrintRow& row : layout.rows) rows.push_back(printed_row_text(layout, row));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, dejavu.c_str(), 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans Mono");
        return;
    }
    // Created once, so opening the font is not timed. cairo only borrows the FreeType face, which
    // must therefore stay open for as long as cairo_face is in use.
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
    const PrintGeometry& g = layout.geometry;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&discard, nullptr, g.page_width, g.page_height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_font_face(cr, cairo_face);
        cairo_set_font_size(cr, g.font_size);
        for (const PrintPage& page : layout.pages) {
            for (std::size_t k = 0; k < page.row_count; ++k) {
                // cairo places text by its baseline, hence k + 1: with a top margin of 50 and a
                // line height of 10, the first rows sit at 60 and 70. Using k would push the first
                // row's glyphs up into the margin.
                cairo_move_to(cr, g.margin_left, g.margin_top + g.line_height * static_cast<float>(k + 1));
                cairo_show_text(cr, rows[page.first_row + k].c_str());
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing writes what cairo holds back until the end, such as the fonts and the trailer,
        // so it has to stay inside the timed loop.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    cairo_font_face_destroy(cairo_face);
    report(state, layout.pages.size(), {});
}

// Ours (the embedded font) and `enscript -C -p - FILE | ps2pdf - OUT` on the same text, one after
// the other in each iteration.
void BM_PrintPdfVsEnscriptPs2pdf(benchmark::State& state) {
    const std::string text = document(static_cast<std::size_t>(state.range(0)));
    std::filesystem::create_directories(bench::bench_dir());
    const auto input = bench::bench_dir() / "print_bench_input.txt";
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before enscript opens it.
    std::ofstream(input, std::ios::binary) << text;
    const auto ours_pdf = bench::bench_dir() / "print_bench_ours.pdf";
    const auto peer_pdf = bench::bench_dir() / "print_bench_enscript.pdf";
    const Rope rope(text);
    const PrintDocumentSource source{"bench.txt", TextSource(rope), std::nullopt};
    const PrintRenderEnvironment environment{LocalTime{}, std::nullopt, {dejavu}};
    double ours = 0, peer = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto summary = render_document_pdf(ours_pdf, source, numbered(), environment);
        // Both sides run within one iteration, so the benchmark's own timer cannot tell them
        // apart; each side's seconds are summed separately.
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!summary) {
            state.SkipWithError(summary.error().c_str());
            return;
        }
        pages = summary->pages;
        // The shell takes the two arguments after the script as $0 and $1, here the input and the
        // output PDF. Passing them this way keeps spaces or quotes in a path from being parsed as
        // shell code.
        const bench::ProcessRun run = bench::run_process(
            {"/bin/sh", "-c", "enscript -q -C -p - \"$0\" | ps2pdf - \"$1\"", input.string(), peer_pdf.string()});
        if (run.seconds < 0 || run.status != 0) {
            state.SkipWithError("enscript | ps2pdf failed (scripts/setup installs enscript and ghostscript)");
            return;
        }
        peer += run.seconds;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["enscript_ps2pdf_s"] = peer / n;
    // Below 1 means ours took less time. Wall-clock sums are used here and in the next counter,
    // whereas pages_per_s from report uses the benchmark's own timing.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    state.counters["ours_pages_per_s"] = ours > 0 ? static_cast<double>(pages) * n / ours : 0;
    state.counters["peer_pdf_bytes"] = static_cast<double>(std::filesystem::file_size(peer_pdf));
    report(state, pages, ours_pdf);
}

BENCHMARK(BM_PrintLayout)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPdfEmbedded)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPdfCourier)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintCairoFloor)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// A single iteration keeps the 1M-line run affordable, so the averages above are then simply that
// one run's times.
BENCHMARK(BM_PrintPdfVsEnscriptPs2pdf)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
