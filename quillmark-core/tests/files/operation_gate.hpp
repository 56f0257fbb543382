// Holds a worker's job until the test opens the gate, and lets the test wait until a given number
// of jobs are held, so tests see a hanging operation without sleeping.
#pragma once

#include <condition_variable>
#include <mutex>

namespace quillmark::testing {

struct OperationGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    void wait() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void wait_for_waiting(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting >= count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace quillmark::testing
