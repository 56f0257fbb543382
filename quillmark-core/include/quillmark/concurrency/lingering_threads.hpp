// Threads that were told to stop but may not have ended yet: job threads whose waits were
// abandoned (a read past its time limit), and at shutdown any still held inside a system call that
// nothing but the end of the process interrupts (a read from an unreachable network path). Each
// stays owned and joinable here until it has ended and is joined; none is let go unjoined. The
// program's own set outlives the window: at its end the program joins what has ended and, when a
// thread is still held, ends the process without unwinding, which ends that thread with it.
// Safe to use from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark {

class LingeringThreads {
public:
    LingeringThreads() = default;
    // Joins every thread, waiting for those still running: empty the set first where that matters.
    ~LingeringThreads();
    LingeringThreads(const LingeringThreads&) = delete;
    LingeringThreads& operator=(const LingeringThreads&) = delete;

    // Asks the thread to stop (if nobody has yet) and keeps it until it has ended.
    void add(TrackedThread thread);
    // Moves every thread of `other` here.
    void take_all(LingeringThreads& other);
    // Joins every thread that has ended; true when none is left.
    bool join_ended();
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<TrackedThread> threads_;
};

}  // namespace quillmark
