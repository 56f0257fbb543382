#include "quillmark/reactive/graph.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>

namespace quillmark::reactive_detail {

namespace {

// An effect that keeps re-scheduling itself through other effects is a bug; past this many runs
// in one update it is skipped so the window thread never spins forever.
constexpr unsigned max_runs_per_flush = 100;

struct Runtime {
    EffectNode* tracking = nullptr;  // the effect whose reads subscribe it, or none
    EffectNode* running = nullptr;   // the innermost effect whose function is executing
    unsigned run_depth = 0;
    unsigned batch_depth = 0;
    bool flushing = false;
    std::uint64_t next_order = 0;
    std::uint64_t flush_epoch = 0;
    std::map<std::uint64_t, EffectNode*> pending;        // by creation order
    std::vector<std::unique_ptr<EffectNode>> graveyard;  // destroyed while running

    void flush();
    void flush_if_idle() {
        if (batch_depth == 0 && run_depth == 0 && !flushing) flush();
    }
};

Runtime& runtime() {
    thread_local Runtime instance;
    return instance;
}

void Runtime::flush() {
    flushing = true;
    ++flush_epoch;
    struct Reset {
        Runtime& rt;
        ~Reset() { rt.flushing = false; }
    } reset{*this};
    while (!pending.empty()) {
        EffectNode* node = pending.begin()->second;
        pending.erase(pending.begin());
        node->run_scheduled(flush_epoch, max_runs_per_flush);
    }
}

template <class T>
void erase_one(std::vector<T*>& items, T* item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) {
        *it = items.back();
        items.pop_back();
    }
}

}  // namespace

#ifndef NDEBUG
void ThreadOwner::assert_owner() const {
    assert(owner_ == std::this_thread::get_id() && "reactive cells are used only on the thread that created them");
}
#endif

SourceNode::~SourceNode() {
    assert_owner();
    for (EffectNode* observer : observers_) erase_one(observer->sources_, this);
}

void SourceNode::track() {
    assert_owner();
    if (EffectNode* observer = runtime().tracking) observer->subscribe(*this);
}

void SourceNode::notify() {
    assert_owner();
    Runtime& rt = runtime();
    for (EffectNode* observer : observers_) {
        // An effect is never re-run by its own writes: it has already seen them.
        if (observer != rt.running) rt.pending.emplace(observer->order_, observer);
    }
    rt.flush_if_idle();
}

EffectNode::EffectNode(std::function<void()> fn) : fn_(std::move(fn)), order_(runtime().next_order++) {}

EffectNode::~EffectNode() {
    assert_owner();
    unlink_sources();
    Runtime& rt = runtime();
    if (auto it = rt.pending.find(order_); it != rt.pending.end() && it->second == this) rt.pending.erase(it);
}

void EffectNode::subscribe(SourceNode& source) {
    if (disposed_) return;
    if (std::find(sources_.begin(), sources_.end(), &source) != sources_.end()) return;
    sources_.push_back(&source);
    source.observers_.push_back(this);
}

void EffectNode::unlink_sources() {
    for (SourceNode* source : sources_) erase_one(source->observers_, this);
    sources_.clear();
}

void EffectNode::run_scheduled(std::uint64_t epoch, unsigned max_runs) {
    if (flush_epoch_ != epoch) {
        flush_epoch_ = epoch;
        runs_in_flush_ = 0;
    }
    if (++runs_in_flush_ > max_runs) {
#ifndef NDEBUG
        std::fputs("quillmark: an effect re-ran too often in one update (a cycle of effects); skipped\n", stderr);
#endif
        return;
    }
    run();
}

void EffectNode::run() {
    assert_owner();
    Runtime& rt = runtime();
    // Dependencies are found anew on every run: whatever the last run read is forgotten.
    unlink_sources();
    struct Scope {
        Runtime& rt;
        EffectNode* self;
        EffectNode* saved_tracking;
        EffectNode* saved_running;
        Scope(Runtime& r, EffectNode* n) : rt(r), self(n), saved_tracking(r.tracking), saved_running(r.running) {
            rt.tracking = self;
            rt.running = self;
            self->running_ = true;
            ++rt.run_depth;
        }
        ~Scope() {
            --rt.run_depth;
            rt.tracking = saved_tracking;
            rt.running = saved_running;
            self->running_ = false;
        }
    };
    {
        Scope scope(rt, this);
        fn_();
    }
    if (disposed_) {
        // The owner dropped this effect during its own run; free it now that the function returned.
        auto it =
            std::find_if(rt.graveyard.begin(), rt.graveyard.end(), [this](const auto& p) { return p.get() == this; });
        if (it != rt.graveyard.end()) rt.graveyard.erase(it);  // deletes this; nothing may follow
        return;
    }
    rt.flush_if_idle();
}

void EffectNode::dispose(std::unique_ptr<EffectNode> node) {
    if (!node) return;
    node->assert_owner();
    if (!node->running_) return;  // destroyed here, unlinking itself
    node->disposed_ = true;
    node->unlink_sources();
    Runtime& rt = runtime();
    if (auto it = rt.pending.find(node->order_); it != rt.pending.end()) rt.pending.erase(it);
    rt.graveyard.push_back(std::move(node));
}

void begin_batch() { ++runtime().batch_depth; }

void end_batch() {
    Runtime& rt = runtime();
    --rt.batch_depth;
    rt.flush_if_idle();
}

void begin_untracked(EffectNode*& saved) {
    Runtime& rt = runtime();
    saved = rt.tracking;
    rt.tracking = nullptr;
}

void end_untracked(EffectNode* saved) { runtime().tracking = saved; }

}  // namespace quillmark::reactive_detail
