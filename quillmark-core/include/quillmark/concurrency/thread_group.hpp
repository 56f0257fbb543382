// The long-lived threads of one owner (the window's workers and result-stream forwarders), started
// in order and ended in one place: `stop_and_join` asks the newest thread to stop, joins it, and goes
// on to the oldest, so a thread is always joined before the threads started ahead of it. Each body
// gets a stop token and must return promptly once asked (its blocking waits wake through stop
// callbacks: a closed channel or mailbox). One owning thread starts and stops them.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {

class ThreadGroup {
public:
    ThreadGroup() = default;
    ~ThreadGroup() { stop_and_join(); }
    ThreadGroup(ThreadGroup&&) noexcept = default;
    ThreadGroup& operator=(ThreadGroup&& other) noexcept;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts `body` on a thread named `name`; the system's reason when it refuses.
    [[nodiscard]] std::expected<void, std::string> start(std::string name, std::function<void(std::stop_token)> body);

    // Stops and joins every thread, newest first; the group is then empty.
    void stop_and_join();

    // The names of the running threads, in start order.
    [[nodiscard]] std::vector<std::string> names() const;
    [[nodiscard]] std::size_t size() const { return members_.size(); }

private:
    struct Member {
        std::string name;
        std::jthread thread;
    };
    std::vector<Member> members_;
};

}  // namespace quillmark
