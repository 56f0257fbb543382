// Status cells per caret move: the main cell of a caret in the middle of a document with a short
// selection, for a 1 KiB and a 100 MiB document. The cells read the rope's line index and the
// caret's line only, so the two should cost about the same (goal: at most twice).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "quillmark/text/rope.hpp"
#include "quillmark/ui/status_texts.hpp"

namespace {

using namespace quillmark;

Rope document_of(std::size_t bytes) {
    const std::string line = "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 0123456789.\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return Rope(text);
}

void BM_StatusCellPerCaretMove(benchmark::State& state) {
    const Rope text = document_of(static_cast<std::size_t>(state.range(0)));
    const std::size_t middle_line = text.line_count() / 2;
    std::size_t caret = text.line_start(middle_line) + 20;
    StatusCellInputs inputs;
    inputs.language = "Plain text";
    inputs.encoding = "UTF-8";
    inputs.open_documents = 3;
    const std::array<std::size_t, 3> bookmarks{0, text.size() / 2, text.size()};
    for (auto _ : state) {
        // One caret move to the right, as an arrow key gives it, with a two-character selection.
        caret = caret + 1 < text.size() ? caret + 1 : 0;
        const std::array<SelectionRange, 1> selection{{{caret, std::min(caret + 2, text.size())}}};
        inputs.status = compute_document_status(text, caret, selection);
        inputs.bookmark_lines = bookmark_line_count(text, bookmarks);
        benchmark::DoNotOptimize(status_main_cell(&inputs, "Ready"));
    }
}

BENCHMARK(BM_StatusCellPerCaretMove)->Arg(1024)->Arg(100 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
