/*
 * Turns a thread start into one of two outcomes: a long-lived worker either runs or the whole
 * process exits with status 1, while a short job hands a refusal back to its caller as text.
 */
#include "window_core/worker_start.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark::app {

void start_worker_or_exit(ThreadGroup& threads, std::string thread_name, std::string_view what,
                          std::function<void(std::stop_token)> body) {
    auto started = threads.start(std::move(thread_name), std::move(body));
    if (!started) {
        const std::string message = "failed to start " + std::string(what) + ": " + started.error();
        std::fprintf(stderr, "Quillmark: %s\n", message.c_str());
        std::exit(1);
    }
}

std::expected<void, std::string> start_job(LingeringThreads& owner, std::string thread_name,
                                           std::function<void()> body) {
    owner.join_ended();
    // The body takes no stop token, so a stop request can't cut a job short.
    auto started = spawn_tracked_thread(std::move(thread_name), [body = std::move(body)](std::stop_token) { body(); });
    if (!started) return std::unexpected(started.error());
    owner.add(std::move(*started));
    return {};
}

}  // namespace quillmark::app
