// Replaying a macro of 10000 "text:" steps against typing the same characters straight into
// the editor, and the longest slice playback takes out of one event-loop turn: in wall time, and
// in the thread's processor time, which leaves out the turns a loaded machine gives to others.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "quillmark/tools/macro_playback.hpp"

namespace {

using namespace quillmark;

// An editor buffer that takes typed text at its caret.
class BufferEditor : public EditorOps {
public:
    BufferEditor() = default;
    explicit BufferEditor(Duration key_cost) : key_cost_(key_cost) {}
    bool insert_macro_text(std::string_view text) override {
        insert(text);
        return true;
    }
    // A key press that costs the given time, as one that moves through a large document may.
    bool run_macro_key(const MacroReplayKey&) override {
        const auto until = std::chrono::steady_clock::now() + key_cost_;
        while (std::chrono::steady_clock::now() < until) {
        }
        return true;
    }
    bool run_macro_command(MacroCommand) override { return false; }
    std::optional<CursorLines> cursor_line_and_last_line() override { return CursorLines{0, 0}; }

    void insert(std::string_view text) {
        buffer.insert(caret, text);
        caret += text.size();
    }

    std::string buffer;
    std::size_t caret = 0;

private:
    Duration key_cost_{};
};

Duration thread_time() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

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

void play_in_slices(benchmark::State& state, const std::vector<MacroStep>& steps, Duration key_cost) {
    Duration longest{};
    Duration longest_processor{};
    std::size_t slices = 0;
    for (auto _ : state) {
        // The caller's owned copy of the steps is taken before playback starts; not timed here.
        state.PauseTiming();
        MacroPlayRequest request{"bench", steps};
        BufferEditor editor(key_cost);
        MacroState macros;
        state.ResumeTiming();
        auto player = MacroPlayer::begin(macros, editor, std::move(request));
        for (;;) {
            const Instant start = system_clock().now();
            const Duration processor_start = thread_time();
            const auto slice = (*player)->run_slice(editor, system_clock());
            longest = std::max<Duration>(longest, system_clock().now() - start);
            longest_processor = std::max<Duration>(longest_processor, thread_time() - processor_start);
            ++slices;
            if (slice.finished) break;
        }
        benchmark::DoNotOptimize(editor.buffer.data());
    }
    state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["longest_slice_cpu_ms"] = std::chrono::duration<double, std::milli>(longest_processor).count();
    state.counters["slice_budget_ms"] = std::chrono::duration<double, std::milli>(macro_slice_budget).count();
    state.counters["slices_per_replay"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
}

void replay_in_slices(benchmark::State& state) { play_in_slices(state, typed_steps(), {}); }
BENCHMARK(replay_in_slices)->Unit(benchmark::kMicrosecond);

// Half typed characters, then half key presses of 20 microseconds each: the slice that meets the
// slow keys after a run of fast text must still end near its budget.
void replay_typing_then_slow_keys(benchmark::State& state) {
    auto steps = typed_steps();
    std::fill(steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end(),
              MacroStep{MacroKeyStep{"key:Right"}});
    play_in_slices(state, steps, std::chrono::microseconds(20));
}
BENCHMARK(replay_typing_then_slow_keys)->Unit(benchmark::kMillisecond);

}  // namespace
