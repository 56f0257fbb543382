// Replaying a macro of 10000 "text:" steps against typing the same characters straight into
// the editor, and the longest slice playback takes out of one event-loop turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "quillmark/tools/macro_playback.hpp"

namespace {

using namespace quillmark;

// An editor buffer that takes typed text at its caret.
class BufferEditor : public EditorOps {
public:
    bool insert_macro_text(std::string_view text) override {
        insert(text);
        return true;
    }
    bool run_macro_key(const MacroReplayKey&) override { return false; }
    bool run_macro_command(MacroCommand) override { return false; }
    std::optional<CursorLines> cursor_line_and_last_line() override { return CursorLines{0, 0}; }

    void insert(std::string_view text) {
        buffer.insert(caret, text);
        caret += text.size();
    }

    std::string buffer;
    std::size_t caret = 0;
};

std::vector<MacroStep> typed_steps() {
    std::vector<MacroStep> steps;
    for (std::size_t i = 0; i < max_macro_steps; ++i)
        steps.emplace_back(MacroKeyStep{"text:" + std::string(1, static_cast<char>('a' + i % 26))});
    return steps;
}

void direct_insertion(benchmark::State& state) {
    const auto steps = typed_steps();
    for (auto _ : state) {
        state.PauseTiming();
        BufferEditor editor;
        state.ResumeTiming();
        for (const auto& step : steps) editor.insert(std::string_view(std::get<MacroKeyStep>(step).value).substr(5));
        benchmark::DoNotOptimize(editor.buffer.data());
    }
}
BENCHMARK(direct_insertion)->Unit(benchmark::kMicrosecond);

void replay_in_slices(benchmark::State& state) {
    const auto steps = typed_steps();
    Duration longest{};
    std::size_t slices = 0;
    for (auto _ : state) {
        // The caller's owned copy of the steps is taken before playback starts; not timed here.
        state.PauseTiming();
        MacroPlayRequest request{"bench", steps};
        BufferEditor editor;
        MacroState macros;
        state.ResumeTiming();
        auto player = MacroPlayer::begin(macros, editor, std::move(request));
        for (;;) {
            const Instant start = system_clock().now();
            const auto slice = (*player)->run_slice(editor, system_clock());
            longest = std::max<Duration>(longest, system_clock().now() - start);
            ++slices;
            if (slice.finished) break;
        }
        benchmark::DoNotOptimize(editor.buffer.data());
    }
    state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["slice_budget_ms"] = std::chrono::duration<double, std::milli>(macro_slice_budget).count();
    state.counters["slices_per_replay"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
}
BENCHMARK(replay_in_slices)->Unit(benchmark::kMicrosecond);

}  // namespace
