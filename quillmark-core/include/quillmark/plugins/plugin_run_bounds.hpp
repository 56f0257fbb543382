// What ends a plugin run besides its fuel, memory and stack: a wall-clock limit read from the
// given clock, an optional earlier deadline that several runs share (the exit's shutdown
// handlers), and a stop request from the thread's owner. Both are looked at between the
// interpreter's fuel slices, so a run ends within one slice of either. The time a host function
// spends waiting on the model service, which has time-outs of its own, does not count.
// Kept to what C++17 has: the interpreter's unit includes it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark {

inline constexpr std::chrono::seconds plugin_run_time_limit{5};

struct PluginRunBounds {
    const Clock* clock = &system_clock();
    // The run ends by then at the latest, whatever is left of its own limit.
    std::optional<Instant> deadline;
    // Read from the running thread; true ends the run.
    std::function<bool()> stop_requested;
};

}  // namespace quillmark
