/*
 * Owns a set of named worker threads and ends them in reverse order of their start. A failed start
 * leaves the group as it was.
 */
#include "quillmark/concurrency/thread_group.hpp"

#include <utility>

#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark {

// The threads already held are stopped and joined before they are replaced, so this can block.
ThreadGroup& ThreadGroup::operator=(ThreadGroup&& other) noexcept {
    if (this != &other) {
        stop_and_join();
        members_ = std::move(other.members_);
        other.members_.clear();
    }
    return *this;
}

std::expected<void, std::string> ThreadGroup::start(std::string name, std::function<void(std::stop_token)> body) {
    // The name is copied here because the member entry needs it afterwards.
    auto thread = spawn_named_worker(name, std::move(body));
    if (!thread) return std::unexpected(thread.error());
    members_.push_back({std::move(name), std::move(*thread)});
    return {};
}

// Each thread is joined before the next is asked to stop, so those started earlier keep running
// while later ones finish.
void ThreadGroup::stop_and_join() {
    while (!members_.empty()) {
        std::jthread& thread = members_.back().thread;
        thread.request_stop();
        if (thread.joinable()) thread.join();
        members_.pop_back();
    }
}

std::vector<std::string> ThreadGroup::names() const {
    std::vector<std::string> names;
    names.reserve(members_.size());
    for (const Member& member : members_) names.push_back(member.name);
    return names;
}

}  // namespace quillmark
