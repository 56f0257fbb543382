/*
 * Keeps one single-shot timer aimed at the earliest pending step. Scheduling a step and running
 * the due ones both end in arm(), so the timer is set again whenever a step is added or has run.
 */
#include "window_core/deferred_timer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillmark::app {

DeferredTimer::DeferredTimer(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock), actions_(clock) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { run_due(); });
}

std::uint64_t DeferredTimer::schedule(DeferredKind kind, std::function<void()> action) {
    const std::uint64_t generation = actions_.schedule(kind, std::move(action));
    arm();
    return generation;
}

void DeferredTimer::run_due() {
    actions_.run_due();
    arm();
}

void DeferredTimer::arm() {
    const auto due = actions_.next_due();
    if (!due) {
        timer_.stop();
        return;
    }
    // Rounded up: a timer that fires a little early would find nothing due and wait again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - clock_.now());
    // An overdue step gives a negative wait, raised here to 0: it runs on a later turn of the
    // event loop, not inside schedule().
    timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

}  // namespace quillmark::app
