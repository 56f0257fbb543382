// Helpers of the worker tests: a gate that holds a worker's job until the test opens it (and lets
// the test wait until a given number of jobs are held), and the wait for a worker's next reply,
// so tests see hanging operations and timeouts without sleeping.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/files/take_once.hpp"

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

// The next reply; with a step, the clock moves by it until the reply is there (for jobs that must
// be abandoned), else the wait is for a reply that needs no time to pass.
template <class Reply>
Reply next_worker_reply(Receiver<std::shared_ptr<TakeOnce<Reply>>>& replies, ManualClock& clock,
                        std::optional<Duration> step) {
    for (;;) {
        auto got = step ? replies.try_recv() : replies.recv_for(std::chrono::hours(1));
        if (got) {
            auto reply = (*got)->take();
            EXPECT_TRUE(reply.has_value());
            EXPECT_FALSE((*got)->take().has_value()) << "a reply cell hands its reply out once";
            return std::move(*reply);
        }
        EXPECT_NE(got.error(), RecvError::closed);
        if (step) clock.advance(*step);
        std::this_thread::yield();
    }
}

}  // namespace quillmark::testing
