/*
 * Starts threads that give themselves a name before running their body, and turns a failure to
 * start into an error text instead of an exception. The tracked form adds a flag that tells when
 * the body has returned, so an owner can check before joining.
 */
#include "quillmark/concurrency/named_thread.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace quillmark {

namespace {

// Longer names are cut rather than refused: the thread matters more than its label.
void name_this_thread(const std::string& name) { ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace

// The caller must join or detach the result, since destroying a joinable std::thread ends the
// program.
std::expected<std::thread, std::string> spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            // Runs inside the new thread. The name is cut to 15 bytes because pthread_setname_np
            // on Linux rejects longer ones.
            name_this_thread(name);
            body();
        });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

// Destroying the returned jthread requests a stop and joins.
std::expected<std::jthread, std::string> spawn_named_worker(std::string name,
                                                            std::function<void(std::stop_token)> body) {
    try {
        return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) {
            name_this_thread(name);
            body(std::move(stop));
        });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

std::expected<TrackedThread, std::string> spawn_tracked_thread(std::string name,
                                                               std::function<void(std::stop_token)> body) {
    // Shared by the thread and its owner, so the flag lives as long as either needs it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto thread = spawn_named_worker(std::move(name), [ended, body = std::move(body)](std::stop_token stop) {
        body(std::move(stop));
        ended->store(true, std::memory_order_release);
    });
    if (!thread) return std::unexpected(thread.error());
    return TrackedThread{std::move(*thread), std::move(ended)};
}

}  // namespace quillmark
