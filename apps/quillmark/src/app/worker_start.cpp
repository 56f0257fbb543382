/*
 * Starts a named thread in the group, or reports the error on stderr and ends the program.
 */
#include "app/worker_start.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quillmark::app {

void start_worker_or_exit(ThreadGroup& threads, std::string thread_name, std::string_view what,
                          std::function<void(std::stop_token)> body) {
    auto started = threads.start(std::move(thread_name), std::move(body));
    if (!started) {
        const std::string message = "failed to start " + std::string(what) + ": " + started.error();
        std::fprintf(stderr, "Quillmark: %s\n", message.c_str());
        // std::exit does not unwind the stack, so destructors of the callers' locals do not run.
        std::exit(1);
    }
}

}  // namespace quillmark::app
