// The dependency graph under signals, triggers and effects, and the batching and tracking
// controls that act on it. Single-threaded: every node belongs to the thread that created it
// (the window thread) and debug builds assert that it is only touched there. Sources and
// effects unlink themselves on destruction, so either side may die first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmark {

namespace reactive_detail {

class EffectNode;

// Debug-build record of the thread that owns a node; empty in release builds.
class ThreadOwner {
public:
#ifndef NDEBUG
    ThreadOwner() : owner_(std::this_thread::get_id()) {}
    void assert_owner() const;

private:
    std::thread::id owner_;
#else
    void assert_owner() const {}
#endif
};

// Something effects can read: the cell of a signal or a trigger.
class SourceNode : public ThreadOwner {
public:
    SourceNode() = default;
    SourceNode(const SourceNode&) = delete;
    SourceNode& operator=(const SourceNode&) = delete;
    ~SourceNode();

    // Subscribes the effect now running, if any.
    void track();
    // Schedules every subscribed effect (except the one now writing) and runs them unless a
    // batch or an effect run is in progress.
    void notify();

private:
    friend class EffectNode;
    std::vector<EffectNode*> observers_;
};

// The state of one effect: its function and what it read on its last run.
class EffectNode : public ThreadOwner {
public:
    explicit EffectNode(std::function<void()> fn);
    EffectNode(const EffectNode&) = delete;
    EffectNode& operator=(const EffectNode&) = delete;
    ~EffectNode();

    void run();
    // A run from the pending queue; skipped past `max_runs` runs within one flush.
    void run_scheduled(std::uint64_t epoch, unsigned max_runs);
    // Called by Effect's destructor: unlinks now, frees now or after the current run ends.
    static void dispose(std::unique_ptr<EffectNode> node);

private:
    friend class SourceNode;
    void subscribe(SourceNode& source);
    void unlink_sources();

    std::function<void()> fn_;
    std::vector<SourceNode*> sources_;
    std::uint64_t order_;  // creation order: pending effects run oldest first
    bool running_ = false;
    bool disposed_ = false;
    std::uint64_t flush_epoch_ = 0;
    unsigned runs_in_flush_ = 0;
};

void begin_batch();
void end_batch();
void begin_untracked(EffectNode*& saved);
void end_untracked(EffectNode* saved);

}  // namespace reactive_detail

// Runs `fn`; effects scheduled meanwhile run once, after the outermost batch ends.
template <class F>
decltype(auto) batch(F&& fn) {
    struct Guard {
        Guard() { reactive_detail::begin_batch(); }
        ~Guard() { reactive_detail::end_batch(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    } guard;
    return std::invoke(std::forward<F>(fn));
}

// Runs `fn` without subscribing the running effect to anything `fn` reads.
template <class F>
decltype(auto) untrack(F&& fn) {
    struct Guard {
        Guard() { reactive_detail::begin_untracked(saved); }
        ~Guard() { reactive_detail::end_untracked(saved); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        reactive_detail::EffectNode* saved = nullptr;
    } guard;
    return std::invoke(std::forward<F>(fn));
}

}  // namespace quillmark
